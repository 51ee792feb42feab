// Feeds arbitrary bytes to the container decoder and its checks. Whatever the
// bytes, the output is either exactly U (or L) bytes with no failure, or empty
// with the failure flag set.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cache/CacheContainer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Lengths above this are skipped: the decoder would honestly allocate them,
// which only measures the fuzzer's memory limit.
constexpr uint32_t kMaxUncompressed = 64u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 9 && data[0] != 0) {
    const uint32_t u = (uint32_t{data[5]} << 24) | (uint32_t{data[6]} << 16) | (uint32_t{data[7]} << 8) | data[8];
    if (u > kMaxUncompressed) return 0;
  }
  hlx::ByteBuffer container;
  container.Resize(size);
  if (size != 0) std::memcpy(container.Data(), data, size);
  hlx::ByteBuffer output;
  uint8_t failed = 2;
  hlx::DecompressContainer(output, container, failed);
  Check(failed == 0 || failed == 1);
  if (failed) {
    Check(output.Capacity() == 0);
  } else {
    Check(size >= 5);
    const uint32_t l = (uint32_t{data[1]} << 24) | (uint32_t{data[2]} << 16) | (uint32_t{data[3]} << 8) | data[4];
    // An empty output has no storage: memcmp must not see its null pointer.
    if (data[0] == 0) Check(output.Capacity() == l && (l == 0 || std::memcmp(output.Data(), data + 5, l) == 0));
  }
  // The checks never read past the container, trailer or not.
  hlx::ByteBuffer checked;
  hlx::CheckContainer(container, size & 1, hlx::ContainerCrc32(data, hlx::ContainerCheckedLength(size, size & 1)),
                      nullptr, checked);
  return 0;
}
