#include "core/containers/HashTable.h"

#include "core/memory/BlockAllocator.h"

namespace hlx {

void** SharedEmptyBuckets() {
  // Only ever read: the insertion that would write into it grows the table first.
  static void* buckets[2] = {nullptr, HashEndMarker()};
  return buckets;
}

void* BlockHashAlloc::AllocateBlockStorage(uint64_t size) { return GlobalBlockAllocate(size).address; }

void BlockHashAlloc::FreeBlockStorage(void* address) { BlockFree(address); }

}  // namespace hlx
