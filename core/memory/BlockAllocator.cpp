#include "core/memory/BlockAllocator.h"

#include "core/memory/Allocator.h"
#include "core/memory/ThreadState.h"

#include <atomic>
#include <mutex>
#include <new>

namespace hlx {
namespace {

constexpr uint64_t kFirstPoolBlockSize = 256;
constexpr uint64_t kSizeClasses = 256;
constexpr uint64_t kPoolAlignment = 16;
constexpr uint64_t kPageAlignment = 64;
constexpr uint64_t kThreadPagePools = 32;
constexpr uint64_t kMainPagePools = 256;
constexpr uint32_t kThreadPoolFlags = BlockPool::kRegistered;
constexpr uint32_t kSharedPoolFlags = BlockPool::kRegistered | BlockPool::kShared;
// Requests of 257 bytes to kLargeTableLimit find their pool in a table of
// 16-byte buckets; each bucket holds the best pool for its smallest size,
// which is also the best for every size of the bucket it can hold.
constexpr uint64_t kLargeTableLimit = 32768;
constexpr uint64_t kLargeGranule = 16;
constexpr uint64_t kLargeBuckets = (kLargeTableLimit - kSizeClasses) / kLargeGranule;
// A bucket's slot: the candidate's entry index, with kWholeBucket set when
// the candidate holds the bucket's largest size (so every size of the
// bucket: the allocation needs no check of the pool's size), or kNoEntry.
constexpr uint16_t kWholeBucket = 0x8000;
constexpr uint16_t kNoEntry = 0x7FFF;
constexpr uint16_t kEntryMask = 0x7FFF;

struct PagePoolList {
  explicit PagePoolList(uint64_t capacity) : capacity(capacity) {
    pools = static_cast<BlockPool*>(Allocate(capacity * sizeof(BlockPool)));
    for (uint64_t i = 0; i < capacity; ++i) new (&pools[i]) BlockPool();
  }
  ~PagePoolList() {
    for (uint64_t i = capacity; i-- > 0;) pools[i].~BlockPool();
    Free(pools);
  }
  BlockPool* pools;
  uint64_t count = 0;
  uint64_t capacity;
};

// A pool's region, kept sorted by address apart from the entries so that
// finding a block's pool reads a few compact lines instead of every entry.
struct RegionRange {
  uint8_t* start;
  uint8_t* end;
  uint64_t entry;
};

struct ThreadRegistry {
  BlockPoolEntry entries[kMaxPools];
  uint64_t count = 0;
  uint64_t table[kSizeClasses] = {};  // entry s-1: pool for requests of s bytes
  uint16_t large[kLargeBuckets];      // bucket (s-257)/16: candidate pool (| kWholeBucket), or kNoEntry
  RegionRange ranges[kMaxPools];      // by start address
  uint64_t rangeCount = 0;
  RegionRange lastFreed{nullptr, nullptr, 0};  // the region of the last BlockFree: frees come in runs
  PagePoolList pages{kThreadPagePools};

  ThreadRegistry() {
    for (uint16_t& slot : large) slot = kNoEntry;
  }

  ~ThreadRegistry() {
    for (uint64_t i = kMaxPools; i-- > 0;) entries[i].pool.Destroy();
  }
};

struct SharedRegistry {
  BlockPoolEntry entries[kMaxPools];
  std::atomic<uint64_t> count{0};
  std::atomic<uint64_t> table[kSizeClasses] = {};

  ~SharedRegistry() {
    for (uint64_t i = kMaxPools; i-- > 0;) entries[i].pool.Destroy();
  }
};

// Thread registry life: absent until the first registry operation, live until
// the thread ends (the main thread's: until the process exit handler), then
// gone; a thread whose registry is gone is served by the shared registry and
// the general allocator.
enum class RegistryState : uint8_t { kAbsent, kLive, kGone };

// Initial-exec: the core links only into executables, where this saves a
// resolver call on every access of the hot path.
#define HLX_FAST_TLS __attribute__((tls_model("initial-exec")))
HLX_FAST_TLS thread_local ThreadRegistry* tRegistry = nullptr;
HLX_FAST_TLS thread_local RegistryState tRegistryState = RegistryState::kAbsent;
ThreadRegistry* gMainRegistry = nullptr;  // kept alive past the main thread's thread-local teardown

// Thread-local destructors run in the reverse order of their registration;
// the reaper is armed before the thread's runtime state is set up (see
// ArmThreadBlockPoolTeardown), so thread-exit cleanups still find the pools.
struct ThreadRegistryReaper {
  bool armed = false;
  ~ThreadRegistryReaper() {
    if (tRegistry != nullptr && tRegistry == gMainRegistry) return;  // the exit handler's
    ThreadRegistry* registry = tRegistry;
    tRegistry = nullptr;
    tRegistryState = RegistryState::kGone;
    if (registry != nullptr) {
      registry->~ThreadRegistry();
      Free(registry);
    }
  }
};
thread_local ThreadRegistryReaper tReaper;

// Written by static initialisation and the main thread only; reached from all
// threads through the shared count, whose release-store publishes whole entries.
SharedRegistry* gShared = nullptr;
PagePoolList* gMainPages = nullptr;
std::mutex* gReportMutex = nullptr;

SharedRegistry* Shared() {
  if (gShared == nullptr) {
    // First reached during static initialisation or on the main thread,
    // before other threads exist.
    gShared = new (Allocate(sizeof(SharedRegistry))) SharedRegistry();
    gReportMutex = new (Allocate(sizeof(std::mutex))) std::mutex();
  }
  return gShared;
}

// Makes sure the shared registry exists before main, while the process is
// single-threaded.
[[maybe_unused]] const bool gSharedCreated = (Shared(), true);

ThreadRegistry* Registry() {
  ThreadRegistry* registry = tRegistry;
  if (registry != nullptr) return registry;
  if (tRegistryState == RegistryState::kAbsent) InitBlockPoolTables();
  return tRegistry;
}

void InitEntry(BlockPoolEntry& entry, uint64_t blockSize, uint64_t blockCount, uint32_t flags) {
  entry.pool.Init(blockCount, blockSize, flags, kPoolAlignment);
  entry.rangeStart = entry.pool.base();
  entry.rangeEnd = entry.pool.base() + blockCount * blockSize;
  entry.registeredBlockSize = blockSize;
}

// Files a thread registry's entry `index` (just initialised) in the large
// table and the sorted regions. A re-initialised entry leaves its old region.
void IndexThreadEntry(ThreadRegistry& registry, uint64_t index) {
  const BlockPoolEntry& entry = registry.entries[index];
  const uint64_t z = entry.registeredBlockSize;
  // The scan over entries keeps the older pool on equal sizes: so does the table.
  for (uint64_t b = 0; b < kLargeBuckets; ++b) {
    const uint64_t lowest = kSizeClasses + 1 + b * kLargeGranule;
    const uint16_t current = registry.large[b] & kEntryMask;
    if (z < lowest) {
      // A re-initialised entry that no longer fits keeps its slot (checked
      // per request, as before) but loses the whole-bucket mark.
      if (current == index) registry.large[b] = current;
      continue;
    }
    if (current == kNoEntry || current == index || z < registry.entries[current].registeredBlockSize) {
      const bool whole = z >= lowest + kLargeGranule - 1;
      registry.large[b] = static_cast<uint16_t>(index | (whole ? kWholeBucket : 0));
    }
  }
  uint64_t n = registry.rangeCount;
  for (uint64_t i = 0; i < n; ++i) {
    if (registry.ranges[i].entry == index) {
      for (uint64_t j = i + 1; j < n; ++j) registry.ranges[j - 1] = registry.ranges[j];
      --n;
      break;
    }
  }
  if (entry.rangeEnd > entry.rangeStart) {
    uint64_t at = n;
    while (at > 0 && registry.ranges[at - 1].start > entry.rangeStart) {
      registry.ranges[at] = registry.ranges[at - 1];
      --at;
    }
    registry.ranges[at] = RegionRange{entry.rangeStart, entry.rangeEnd, index};
    ++n;
  }
  registry.rangeCount = n;
  registry.lastFreed = RegionRange{nullptr, nullptr, 0};
}

// The thread registry's entry whose region holds `address`, or null.
BlockPoolEntry* FindThreadRegion(ThreadRegistry& registry, void* address) {
  const auto* p = static_cast<const uint8_t*>(address);
  uint64_t low = 0;
  uint64_t high = registry.rangeCount;
  while (low < high) {
    const uint64_t mid = (low + high) / 2;
    if (registry.ranges[mid].start <= p) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == 0) return nullptr;
  const RegionRange& range = registry.ranges[low - 1];
  if (p >= range.end) return nullptr;
  registry.lastFreed = range;
  return &registry.entries[range.entry];
}

// Index of the pool serving `size`, or kNoPool.
template <typename TableRead>
uint64_t ChoosePool(const BlockPoolEntry* entries, uint64_t count, uint64_t size, TableRead tableAt) {
  if (count == 0) return kNoPool;
  if (size <= kSizeClasses) return tableAt(size == 0 ? 0 : size - 1);
  uint64_t best = kNoPool;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t z = entries[i].registeredBlockSize;
    if (z >= size && (best == kNoPool || z < entries[best].registeredBlockSize)) best = i;
  }
  return best;
}

BlockHandle ServeFromGeneralAllocator(uint64_t size) {
  return BlockHandle{BlockHandle::kHeap, AllocateAligned(size, kPoolAlignment), 0, nullptr};
}

}  // namespace

void InitBlockPoolTables() {
  if (tRegistryState != RegistryState::kAbsent) return;
  void* memory = Allocate(sizeof(ThreadRegistry));
  if (memory == nullptr) return;
  tRegistry = new (memory) ThreadRegistry();
  tRegistryState = RegistryState::kLive;
  if (IsMainThread()) {
    gMainRegistry = tRegistry;
  } else {
    ArmThreadBlockPoolTeardown();
  }
}

void ArmThreadBlockPoolTeardown() { tReaper.armed = true; }  // first use registers it

BlockPoolEntry* FindBlockPool(BlockPoolEntry* entries, uint64_t count, void* address) {
  for (uint64_t i = 0; i < count; ++i) {
    BlockPoolEntry& entry = entries[i];
    if (entry.registeredBlockSize != 0 && entry.rangeStart <= address && address < entry.rangeEnd) return &entry;
  }
  for (uint64_t i = 0; i < count; ++i) {
    BlockPoolEntry& entry = entries[i];
    if (entry.registeredBlockSize != 0 && entry.pool.ContainsOverflow(address)) return &entry;
  }
  return nullptr;
}

// The calling thread's pool serving `size`, or null (no registry, or no
// suitable pool: the general allocator serves the request).
static inline BlockPool* ThreadPoolFor(uint64_t size) {
  ThreadRegistry* registry = Registry();
  if (registry == nullptr || registry->count == 0) return nullptr;
  uint64_t index = kNoPool;
  if (size <= kSizeClasses) {
    index = registry->table[size == 0 ? 0 : size - 1];
  } else if (size <= kLargeTableLimit) {
    const uint16_t slot = registry->large[(size - kSizeClasses - 1) / kLargeGranule];
    if (slot & kWholeBucket) {
      index = slot & kEntryMask;
    } else if (slot != kNoEntry && registry->entries[slot].registeredBlockSize >= size) {
      index = slot;
    }
  }
  if (index == kNoPool) {
    index = ChoosePool(registry->entries, registry->count, size, [&](uint64_t s) { return registry->table[s]; });
    if (index == kNoPool) return nullptr;
  }
  return &registry->entries[index].pool;
}

BlockHandle BlockAllocate(uint64_t size) {
  // One named result on every path, written in place: a handle built
  // elsewhere and copied out costs a stalled reload on this hot path.
  BlockHandle handle;
  BlockPool* pool = ThreadPoolFor(size);
  if (pool == nullptr) {
    handle.kind = BlockHandle::kHeap;
    handle.address = AllocateAligned(size, kPoolAlignment);
    return handle;
  }
  // Thread registries hold pools without a lock only: a recently freed block
  // is handed out here.
  if (pool->TakeReleased(handle)) return handle;
  handle = pool->AllocateLocked();
  handle.pool = pool;
  return handle;
}

// The same blocks as BlockAllocate, answered as a bare address (no handle in
// memory between the pool and the caller).
void* AllocateBlock(uint64_t size) {
  BlockPool* pool = ThreadPoolFor(size);
  if (pool == nullptr) return AllocateAligned(size, kPoolAlignment);
  if (uint8_t* block = pool->TakeReleasedBlock()) return block;
  return pool->AllocateLocked().address;
}

BlockHandle GlobalBlockAllocate(uint64_t size) {
  SharedRegistry* shared = Shared();
  const uint64_t count = shared->count.load(std::memory_order_acquire);
  const uint64_t index = ChoosePool(shared->entries, count, size,
                                    [&](uint64_t s) { return shared->table[s].load(std::memory_order_acquire); });
  if (index == kNoPool) return ServeFromGeneralAllocator(size);
  BlockPool* pool = &shared->entries[index].pool;
  BlockHandle handle = pool->AllocateLocked();
  handle.pool = pool;
  return handle;
}

void BlockFree(void* address) {
  if (address == nullptr) return;
  if (ThreadRegistry* registry = Registry()) {
    // Most frees land in the region of the one before: one compare finds
    // the block in it, and the region is the pool's whole region.
    const RegionRange& last = registry->lastFreed;
    const uint64_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(last.start);
    if (offset < static_cast<uint64_t>(last.end - last.start)) {
      registry->entries[last.entry].pool.ReleaseRegionOffset(offset);
      return;
    }
    if (BlockPoolEntry* entry = FindThreadRegion(*registry, address)) {
      entry->pool.ReleaseLocked(address);
      return;
    }
    if (BlockPoolEntry* entry = FindBlockPool(registry->entries, registry->count, address)) {
      entry->pool.ReleaseLocked(address);  // an overflow block
      return;
    }
  }
  SharedRegistry* shared = Shared();
  if (BlockPoolEntry* entry = FindBlockPool(shared->entries, shared->count.load(std::memory_order_acquire), address)) {
    entry->pool.ReleaseLocked(address);
    return;
  }
  Free(address);
}

void InitThreadBlockPools(uint64_t count, uint64_t sharedCount) {
  ThreadRegistry* registry = Registry();
  if (registry == nullptr) return;
  InitEntry(registry->entries[0], kFirstPoolBlockSize, count, kThreadPoolFlags);
  registry->count = 1;
  IndexThreadEntry(*registry, 0);
  if (IsMainThread()) {
    SharedRegistry* shared = Shared();
    InitEntry(shared->entries[0], kFirstPoolBlockSize, sharedCount, kSharedPoolFlags);
    shared->count.store(1, std::memory_order_release);
  }
}

uint64_t AddThreadBlockPool(uint64_t blockSize, uint64_t blockCount) {
  ThreadRegistry* registry = Registry();
  if (registry == nullptr || registry->count == kMaxPools) return kNoPool;
  const uint64_t index = registry->count;
  InitEntry(registry->entries[index], blockSize, blockCount, kThreadPoolFlags);
  registry->count = index + 1;
  IndexThreadEntry(*registry, index);
  // A newer pool takes over the sizes of an older pool of equal block size.
  for (uint64_t s = blockSize < kSizeClasses ? blockSize : 0; s >= 1; --s) {
    if (registry->entries[registry->table[s - 1]].registeredBlockSize < blockSize) break;
    registry->table[s - 1] = index;
  }
  return index;
}

uint64_t AddGlobalBlockPool(uint64_t blockSize, uint64_t blockCount) {
  SharedRegistry* shared = Shared();
  const uint64_t index = shared->count.load(std::memory_order_relaxed);
  if (index == kMaxPools) return kNoPool;
  InitEntry(shared->entries[index], blockSize, blockCount, kSharedPoolFlags);
  shared->count.store(index + 1, std::memory_order_release);
  for (uint64_t s = blockSize < kSizeClasses ? blockSize : 0; s >= 1; --s) {
    const uint64_t current = shared->table[s - 1].load(std::memory_order_relaxed);
    if (shared->entries[current].registeredBlockSize < blockSize) break;
    shared->table[s - 1].store(index, std::memory_order_release);
  }
  return index;
}

void ReportBlockPools() {
  Shared();
  std::lock_guard<std::mutex> guard(*gReportMutex);
  // A pass over the pools that records nothing yet: the place where a usage
  // report would be written.
  uint64_t blocksOut = 0;
  if (ThreadRegistry* registry = Registry()) {
    for (uint64_t i = 0; i < registry->count; ++i) blocksOut += registry->entries[i].pool.inUse();
  }
  if (IsMainThread()) {
    for (uint64_t i = 0; i < gShared->count.load(std::memory_order_acquire); ++i) {
      blocksOut += gShared->entries[i].pool.inUse();
    }
  }
  (void)blocksOut;
}

BlockPool* GetThreadPagePool() {
  PagePoolList* list = nullptr;
  if (IsMainThread()) {
    if (gMainPages == nullptr) gMainPages = new (Allocate(sizeof(PagePoolList))) PagePoolList(kMainPagePools);
    list = gMainPages;
  } else {
    ThreadRegistry* registry = Registry();
    if (registry == nullptr) return nullptr;
    list = &registry->pages;
  }
  for (uint64_t i = 0; i < list->count; ++i) {
    if (list->pools[i].blockSize() == kPageBlockSize) return &list->pools[i];
  }
  if (list->count == list->capacity) return nullptr;
  BlockPool* pool = &list->pools[list->count++];
  pool->Init(kPageBlockCount, kPageBlockSize, 0, kPageAlignment);
  return pool;
}

uint64_t ThreadBlockPoolCount() {
  ThreadRegistry* registry = Registry();
  return registry != nullptr ? registry->count : 0;
}

BlockPoolEntry* ThreadBlockPoolEntry(uint64_t index) {
  ThreadRegistry* registry = Registry();
  return registry != nullptr && index < registry->count ? &registry->entries[index] : nullptr;
}

uint64_t GlobalBlockPoolCount() { return Shared()->count.load(std::memory_order_acquire); }

BlockPoolEntry* GlobalBlockPoolEntry(uint64_t index) {
  return index < GlobalBlockPoolCount() ? &gShared->entries[index] : nullptr;
}

void DestroyProcessBlockPools() {
  if (gMainRegistry != nullptr) {
    if (tRegistry == gMainRegistry) {
      tRegistry = nullptr;
      tRegistryState = RegistryState::kGone;
    }
    gMainRegistry->~ThreadRegistry();
    Free(gMainRegistry);
    gMainRegistry = nullptr;
  }
  if (gMainPages != nullptr) {
    gMainPages->~PagePoolList();
    Free(gMainPages);
    gMainPages = nullptr;
  }
  if (gShared != nullptr) {
    gShared->~SharedRegistry();
    Free(gShared);
    gShared = nullptr;
  }
  if (gReportMutex != nullptr) {
    gReportMutex->~mutex();
    Free(gReportMutex);
    gReportMutex = nullptr;
  }
}

}  // namespace hlx
