// Feeds arbitrary bytes to the preload list's record reader: it must append
// at most its storage's worth of entries, or ignore the value, and never read
// past it.
#include <cstdint>
#include <cstdlib>

#include "assets/preload/AssetPreloadList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hlx::AssetPreloadList list;
  const bool ok = list.OnRecordLoaded(data, size);
  if (!ok && !list.entries.empty()) std::abort();
  if (list.entries.size() > hlx::AssetPreloadList::kInlineCapacity) std::abort();
  return 0;
}
