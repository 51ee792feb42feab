// Feeds arbitrary bytes to the uncompressed texture decoder (kind 0 or 1 by the first byte's low bit, the file after it): it must answer true with a record
// whose pixels it owns in full, or false leaving the record as it was, and
// never read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/texfiles/TextureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kSkip = 1;
  if (size < kSkip) return 0;
  hlx::ByteBuffer file;
  file.Resize(size - kSkip);
  if (size > kSkip) std::memcpy(file.Data(), data + kSkip, size - kSkip);
  hlx::TextureFileLimits limits;
  limits.maxTextureSize = 4096;
  hlx::TextureData out;
  out.width = 12345;
  const bool ok = hlx::DecodeUncompressedTexture(file, hlx::kTextureKinds[data[0] % 2 ? 1 : 0], limits, out);
  if (ok) {
    if (out.byteSize != out.pixels.count() || out.width > 4096 || out.height > 4096) std::abort();
    // Touch the last byte so a short allocation shows up under the sanitizer.
    if (out.byteSize != 0) {
      volatile uint8_t last = out.pixels.data()[out.byteSize - 1];
      (void)last;
    }
  } else if (out.width != 12345) {
    std::abort();
  }
  return 0;
}
