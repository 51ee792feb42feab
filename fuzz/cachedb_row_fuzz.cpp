// Feeds arbitrary bytes to the cache store's row decoder as a stored DATA
// blob: it must answer true with exactly the length the row announces, or
// false with nothing, and never read or write out of bounds.
#include <cstdint>
#include <cstdlib>

#include "cache/CacheStore.h"

namespace {

// No reference table is loaded, so rows kept as containers fail.
class NoContainers : public hlx::CacheStoreHost {
 public:
  int32_t HighestArchiveId() override { return -1; }
  bool DescribeArchive(int32_t, hlx::CacheStoreArchive&) override { return false; }
  bool CopyCurrentTable(int32_t, hlx::CacheTableView&) override { return false; }
  bool IsArchiveReady(int32_t) override { return false; }
  bool RequestCoreIndex(int32_t) override { return false; }
  bool GroupFileCount(int32_t, int32_t, uint32_t&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoContainers host;
  static hlx::SqlCacheStore store(host, hlx::CacheStoreOptions{"/nonexistent", "cache", false, {}});
  hlx::CacheRequest request;
  request.mode = 1;
  hlx::ByteBuffer out;
  bool ok = store.DecodeRow(data, size, request, out);
  if (ok) {
    if (size < 8) {
      std::abort();
    }
    uint64_t announced = (uint64_t(data[4]) << 24) | (uint64_t(data[5]) << 16) | (uint64_t(data[6]) << 8) | data[7];
    if (out.Capacity() != announced) {
      std::abort();
    }
    if (announced != 0) {
      volatile uint8_t last = out.Data()[announced - 1];
      (void)last;
    }
  } else if (out.Capacity() != 0) {
    std::abort();
  }
  return 0;
}
