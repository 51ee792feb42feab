// Feeds arbitrary bytes to the master index decoder as the update server's
// container, checked with the local update server's key. Whatever the bytes,
// the decode stays inside them, an index that fails verification has no
// entries, and a verified one has at most the client's archive slots, each
// entry read from its 80 bytes.
#include <cstdint>
#include <cstdlib>

#include "cache/Vs5MasterIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const hlx::Vs5PublicKey key = hlx::Vs5PublicKey::Default();
  hlx::MasterIndex index;
  const bool verified = hlx::MasterIndex::Decode(index, key, data, size);
  if (verified != index.Verified()) std::abort();
  if (!verified && !index.Entries().empty()) std::abort();
  if (index.Entries().size() > static_cast<size_t>(hlx::kVs5ArchiveSlots)) std::abort();
  for (const hlx::MasterIndex::Entry& entry : index.Entries()) {
    if (entry.Digest.size() != 64) std::abort();
  }
  return 0;
}
