// The global entry points and the size-class heap behind their fast path
// (see SizeClassHeap.h); both live here so that the fast path reads the
// thread's lists directly.
#include "core/memory/Allocator.h"

#include "core/memory/AllocatorStack.h"
#include "core/memory/ProcessStart.h"
#include "core/memory/SanitizerBuild.h"
#include "core/memory/SizeClassHeap.h"
#include "core/threads/SpinMutex.h"

#include <sys/mman.h>

#include <malloc.h>
#include <cstdlib>
#include <mutex>

#if HLX_ASAN
#include <sanitizer/asan_interface.h>
#define HLX_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define HLX_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define HLX_POISON(address, size) ((void)(address), (void)(size))
#define HLX_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

#define HLX_LIKELY(x) __builtin_expect(!!(x), 1)
#define HLX_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace hlx {
namespace {

// Address space reserved once; pages are committed as runs are carved.
constexpr uint64_t kReserveBytes = uint64_t{16} << 30;
constexpr uint64_t kPageShift = 16;  // 64 KiB: the unit of the class map
constexpr uint64_t kPageBytes = uint64_t{1} << kPageShift;
constexpr uint64_t kCommitBytes = uint64_t{1} << 20;
constexpr uint64_t kKeepBytes = uint64_t{512} << 10;  // a thread's list of a larger class, at most
constexpr uint64_t kLookupGranule = 16;
constexpr uint64_t kLookupEntries = kMaxSmallSize / kLookupGranule + 1;

// 16 to 128 in steps of 16, then four classes per doubling up to 32 KiB.
constexpr uint64_t kClassBytes[kSizeClassCount] = {
    16,    32,    48,    64,    80,    96,    112,   128,   160,   192,   224,   256,   320,   384,
    448,   512,   640,   768,   896,   1024,  1280,  1536,  1792,  2048,  2560,  3072,  3584,  4096,
    5120,  6144,  7168,  8192,  10240, 12288, 14336, 16384, 20480, 24576, 28672, 32768};

struct ClassLookup {
  uint8_t classOf[kLookupEntries];  // entry (size + 15) / 16
  // Blocks moved between thread and central lists at once: about 128 KiB,
  // 4 to 128 blocks.
  uint32_t batch[kSizeClassCount];
  // Blocks a thread keeps on its list of a class before it gives a batch
  // back: two batches, and for the larger classes up to 512 KiB (at most
  // 256 blocks). A burst of 64 blocks of 4 KiB then stays on its thread;
  // with 32 KiB batches and two of them kept it spilled halfway and took the
  // blocks back, passing them from thread to thread under the central mutex
  // (8 threads at 0.2-0.45 of malloc's speed). A thread keeps only blocks it
  // freed.
  uint32_t limit[kSizeClassCount];
  // Blocks a thread's list of a class takes from frees before further frees
  // gather into the batch that goes back: limit - batch, so that the list
  // and the batch being gathered stay under the limit together.
  uint32_t keep[kSizeClassCount];
  constexpr ClassLookup() : classOf(), batch(), limit(), keep() {
    uint32_t c = 0;
    for (uint64_t i = 0; i < kLookupEntries; ++i) {
      const uint64_t size = i == 0 ? 1 : i * kLookupGranule;
      while (kClassBytes[c] < size) ++c;
      classOf[i] = static_cast<uint8_t>(c);
    }
    for (uint32_t k = 0; k < kSizeClassCount; ++k) {
      const uint64_t n = (kPageBytes * 2) / kClassBytes[k];
      batch[k] = static_cast<uint32_t>(n < 4 ? 4 : (n > 128 ? 128 : n));
      const uint64_t kept = kKeepBytes / kClassBytes[k];
      const uint64_t bounded = kept > 256 ? 256 : kept;
      limit[k] = static_cast<uint32_t>(bounded > 2 * batch[k] ? bounded : 2 * batch[k]);
      keep[k] = limit[k] - batch[k];
    }
  }
};
constexpr ClassLookup kLookup;

struct FreeBlock {
  FreeBlock* next;
};

// The link word of a poisoned block is opened only while it is read or written.
inline FreeBlock* NextOf(FreeBlock* block) {
  HLX_UNPOISON(block, sizeof(FreeBlock));
  FreeBlock* next = block->next;
  HLX_POISON(block, sizeof(FreeBlock));
  return next;
}
inline void SetNext(FreeBlock* block, FreeBlock* next) {
  HLX_UNPOISON(block, sizeof(FreeBlock));
  block->next = next;
  HLX_POISON(block, sizeof(FreeBlock));
}

// Set once by the reservation, before any block exists, and never changed.
uint8_t* gBase = nullptr;
uint64_t gReserved = 0;
uint8_t gPageClass[kReserveBytes >> kPageShift];

#if HLX_ASAN
bool gEnabled = false;
#else
bool gEnabled = true;
#endif

// The reserve: runs are handed to the classes from here. Taken only when a
// class's run is used up (once per 64 KiB or more), always after the class's
// own lock, never before it.
struct HeapRegion {
  std::mutex lock;
  uint64_t used = 0;       // bytes of the reserve handed to runs
  uint64_t committed = 0;  // bytes of the reserve made readable and writable
  bool reserveTried = false;
};

// One class's central lists, each behind a lock of its own on its own cache
// line, so that threads refilling different classes never meet. Blocks move
// between threads and the centre as whole batches: a spilled batch is pushed
// and a refill pops one, each in a few stores under the lock, however many
// blocks the batch holds (walking a batch of blocks another thread freed,
// one cache miss per block, under a lock shared by every class, was where
// the workers of the asset pool waited). A batch is a list of kLookup.batch
// blocks linked through their first word; the second word of its first block
// links the batches. `loose` takes what is not a whole batch: the remainder
// of an ending thread's lists and blocks freed after a thread's lists are gone.
struct alignas(64) ClassCentral {
  SpinMutex lock;  // a few stores per hold, except when a new run is mapped
  FreeBlock* batches = nullptr;  // stack of whole batches
  uint64_t batchCount = 0;
  FreeBlock* loose = nullptr;
  uint64_t looseCount = 0;
  uint8_t* carve = nullptr;  // next uncarved byte of the class's run
  uint8_t* carveEnd = nullptr;
};

// Constant-initialised and never destroyed (every member is trivially
// destructible): blocks are freed until the very end of the process.
constinit HeapRegion gRegion;
constinit ClassCentral gClassCentral[kSizeClassCount];

enum class CacheState : uint8_t { kAbsent, kLive, kGone };

#define HLX_FAST_TLS __attribute__((tls_model("initial-exec")))
HLX_FAST_TLS thread_local FreeBlock* tLists[kSizeClassCount];
HLX_FAST_TLS thread_local uint32_t tCounts[kSizeClassCount];
HLX_FAST_TLS thread_local CacheState tCacheState = CacheState::kAbsent;
// Frees past a list's `keep` gather here, newest first, the first one's link
// null; a whole batch goes to the centre as it is, without walking it.
HLX_FAST_TLS thread_local FreeBlock* tSpills[kSizeClassCount];
HLX_FAST_TLS thread_local uint32_t tSpillCounts[kSizeClassCount];

// The batch link: the second word of a batch's first block.
inline FreeBlock* NextBatchOf(FreeBlock* head) {
  FreeBlock** word = reinterpret_cast<FreeBlock**>(head) + 1;
  HLX_UNPOISON(word, sizeof(FreeBlock*));
  FreeBlock* next = *word;
  HLX_POISON(word, sizeof(FreeBlock*));
  return next;
}
inline void SetNextBatch(FreeBlock* head, FreeBlock* next) {
  FreeBlock** word = reinterpret_cast<FreeBlock**>(head) + 1;
  HLX_UNPOISON(word, sizeof(FreeBlock*));
  *word = next;
  HLX_POISON(word, sizeof(FreeBlock*));
}

// The last block of a list of `count` (>= 1) blocks.
FreeBlock* TailOf(FreeBlock* head, uint64_t count) {
  FreeBlock* tail = head;
  for (uint64_t i = 1; i < count; ++i) tail = NextOf(tail);
  return tail;
}

bool ReserveLocked(HeapRegion& region) {
  if (region.reserveTried) return gBase != nullptr;
  region.reserveTried = true;
  void* reserved = mmap(nullptr, kReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return false;
  gBase = static_cast<uint8_t*>(reserved);
  gReserved = kReserveBytes;
  return true;
}

// A new run for `sizeClass`, carved from the reserve; false when it is used
// up. The caller holds the class's lock.
bool NewRunLocked(ClassCentral& central, uint32_t sizeClass) {
  HeapRegion& region = gRegion;
  std::lock_guard<std::mutex> guard(region.lock);
  if (!ReserveLocked(region)) return false;
  const uint64_t blockBytes = kClassBytes[sizeClass];
  uint64_t runBytes = blockBytes * 8 > kPageBytes ? blockBytes * 8 : kPageBytes;
  runBytes = (runBytes + kPageBytes - 1) & ~(kPageBytes - 1);
  if (runBytes > gReserved - region.used) return false;
  const uint64_t start = region.used;
  const uint64_t end = start + runBytes;
  if (end > region.committed) {
    const uint64_t commitEnd = (end + kCommitBytes - 1) & ~(kCommitBytes - 1);
    if (mprotect(gBase + region.committed, commitEnd - region.committed, PROT_READ | PROT_WRITE) != 0) return false;
    region.committed = commitEnd;
  }
  for (uint64_t page = start >> kPageShift; page < end >> kPageShift; ++page) {
    gPageClass[page] = static_cast<uint8_t>(sizeClass);
  }
  region.used = end;
  central.carve = gBase + start;
  central.carveEnd = gBase + end;
  HLX_POISON(gBase + start, runBytes);
  return true;
}

// Up to `want` blocks of the class linked into a list, its length in *got
// (at least 1 unless the reserve is used up). A whole batch, or the loose
// blocks, leave the centre as they are; new blocks are only counted out of
// the class's run under the lock and linked after it.
FreeBlock* TakeBlocks(uint32_t sizeClass, uint32_t want, uint32_t* got) {
  ClassCentral& central = gClassCentral[sizeClass];
  const uint64_t blockBytes = kClassBytes[sizeClass];
  uint8_t* first = nullptr;
  uint64_t carved = 0;
  {
    std::lock_guard<SpinMutex> guard(central.lock);
    if (want == kLookup.batch[sizeClass] && central.batches != nullptr) {
      FreeBlock* head = central.batches;
      central.batches = NextBatchOf(head);
      --central.batchCount;
      *got = want;
      return head;
    }
    if (central.loose != nullptr) {
      FreeBlock* head = central.loose;
      FreeBlock* tail = head;
      uint32_t n = 1;
      for (FreeBlock* next; n < want && (next = NextOf(tail)) != nullptr; ++n) tail = next;
      central.loose = NextOf(tail);
      central.looseCount -= n;
      SetNext(tail, nullptr);
      *got = n;
      return head;
    }
    if (central.batches != nullptr) {
      // A single block asked for (a thread whose lists are gone): one batch
      // becomes loose blocks.
      FreeBlock* head = central.batches;
      central.batches = NextBatchOf(head);
      --central.batchCount;
      central.loose = NextOf(head);
      central.looseCount = kLookup.batch[sizeClass] - 1;
      SetNext(head, nullptr);
      *got = 1;
      return head;
    }
    if (central.carve == nullptr || static_cast<uint64_t>(central.carveEnd - central.carve) < blockBytes) {
      if (!NewRunLocked(central, sizeClass)) {
        *got = 0;
        return nullptr;
      }
    }
    const uint64_t left = static_cast<uint64_t>(central.carveEnd - central.carve) / blockBytes;
    carved = left < want ? left : want;
    first = central.carve;
    central.carve += carved * blockBytes;
  }
  // The carved blocks are this thread's alone: they are linked without the lock.
  FreeBlock* head = nullptr;
  for (uint64_t i = carved; i-- > 0;) {
    auto* block = reinterpret_cast<FreeBlock*>(first + i * blockBytes);
    SetNext(block, head);
    head = block;
  }
  *got = static_cast<uint32_t>(carved);
  return head;
}

// A whole batch (kLookup.batch blocks from `head`, linked) back to the centre.
void GiveBatch(uint32_t sizeClass, FreeBlock* head) {
  ClassCentral& central = gClassCentral[sizeClass];
  std::lock_guard<SpinMutex> guard(central.lock);
  SetNextBatch(head, central.batches);
  central.batches = head;
  ++central.batchCount;
}

// Fewer blocks than a batch (from `head` to `tail`, linked) back to the centre.
void GiveLoose(uint32_t sizeClass, FreeBlock* head, FreeBlock* tail, uint64_t count) {
  ClassCentral& central = gClassCentral[sizeClass];
  std::lock_guard<SpinMutex> guard(central.lock);
  SetNext(tail, central.loose);
  central.loose = head;
  central.looseCount += count;
}

// Gives every list of the ending thread back to the centre: whole batches
// as batches, the remainder as loose blocks.
struct ThreadCacheReaper {
  bool armed = false;
  ~ThreadCacheReaper() {
    tCacheState = CacheState::kGone;
    for (uint32_t c = 0; c < kSizeClassCount; ++c) {
      FreeBlock* head = tLists[c];
      uint64_t count = tCounts[c];
      tLists[c] = nullptr;
      tCounts[c] = 0;
      if (tSpills[c] != nullptr) {
        GiveLoose(c, tSpills[c], TailOf(tSpills[c], tSpillCounts[c]), tSpillCounts[c]);
        tSpills[c] = nullptr;
        tSpillCounts[c] = 0;
      }
      const uint32_t batch = kLookup.batch[c];
      while (count >= batch) {
        FreeBlock* tail = TailOf(head, batch);
        FreeBlock* rest = NextOf(tail);
        SetNext(tail, nullptr);
        GiveBatch(c, head);
        head = rest;
        count -= batch;
      }
      if (count > 0) GiveLoose(c, head, TailOf(head, count), count);
    }
  }
};
thread_local ThreadCacheReaper tReaper;

// The slow half of an allocation: the thread's list of the class is empty.
__attribute__((noinline)) void* RefillAndAllocate(uint32_t sizeClass) {
  if (tCacheState == CacheState::kAbsent) {
    tReaper.armed = true;  // first use registers the thread-exit hand-back
    tCacheState = CacheState::kLive;
  }
  const bool live = tCacheState == CacheState::kLive;
  if (live && tSpills[sizeClass] != nullptr) {
    // The blocks gathering to go back serve this thread instead.
    FreeBlock* head = tSpills[sizeClass];
    tLists[sizeClass] = NextOf(head);
    tCounts[sizeClass] = tSpillCounts[sizeClass] - 1;
    tSpills[sizeClass] = nullptr;
    tSpillCounts[sizeClass] = 0;
    HLX_UNPOISON(head, kClassBytes[sizeClass]);
    return head;
  }
  uint32_t got = 0;
  FreeBlock* head = TakeBlocks(sizeClass, live ? kLookup.batch[sizeClass] : 1, &got);
  if (head == nullptr) return nullptr;
  // Without lists (after the thread's exit hand-back) only one block was taken.
  if (live) {
    tLists[sizeClass] = NextOf(head);
    tCounts[sizeClass] = got - 1;
  }
  HLX_UNPOISON(head, kClassBytes[sizeClass]);
  return head;
}

// The slow half of a free: the thread's list is over its bound, or the
// thread's lists are gone.
__attribute__((noinline)) void SpillOrFreeCentral(uint32_t sizeClass, FreeBlock* block) {
  if (tCacheState == CacheState::kAbsent) {
    tReaper.armed = true;  // a thread that only frees keeps a list too
    tCacheState = CacheState::kLive;
  }
  if (tCacheState != CacheState::kLive) {
    SetNext(block, nullptr);
    GiveLoose(sizeClass, block, block, 1);
    return;
  }
  if (tCounts[sizeClass] < kLookup.keep[sizeClass]) {
    SetNext(block, tLists[sizeClass]);
    tLists[sizeClass] = block;
    ++tCounts[sizeClass];
    return;
  }
  // The list is full: the block joins the batch being gathered, which goes
  // back whole once complete (only its push is made under the lock).
  SetNext(block, tSpills[sizeClass]);
  tSpills[sizeClass] = block;
  if (++tSpillCounts[sizeClass] < kLookup.batch[sizeClass]) return;
  tSpills[sizeClass] = nullptr;
  tSpillCounts[sizeClass] = 0;
  GiveBatch(sizeClass, block);
}

inline bool Owns(const void* address) {
  return static_cast<uint64_t>(static_cast<const uint8_t*>(address) - gBase) < gReserved;
}

inline uint32_t ClassOfOwned(const void* address) {
  return gPageClass[static_cast<uint64_t>(static_cast<const uint8_t*>(address) - gBase) >> kPageShift];
}

inline void* SmallAllocate(uint64_t size) {
  const uint32_t sizeClass = kLookup.classOf[(size + kLookupGranule - 1) / kLookupGranule];
  FreeBlock* block = tLists[sizeClass];
  if (HLX_LIKELY(block != nullptr)) {
    FreeBlock* next = NextOf(block);
    tLists[sizeClass] = next;
    // The next request of the class reads that block's link: blocks that
    // another thread freed are not in this core's cache, so it is fetched now.
    __builtin_prefetch(next, 1, 3);
    --tCounts[sizeClass];
    HLX_UNPOISON(block, kClassBytes[sizeClass]);
    return block;
  }
  return RefillAndAllocate(sizeClass);
}

inline void SmallFree(void* address) {
  const uint32_t sizeClass = ClassOfOwned(address);
  auto* block = static_cast<FreeBlock*>(address);
  if (HLX_LIKELY(tCounts[sizeClass] < kLookup.keep[sizeClass] && tCacheState == CacheState::kLive)) {
    block->next = tLists[sizeClass];
    HLX_POISON(block, kClassBytes[sizeClass]);
    tLists[sizeClass] = block;
    ++tCounts[sizeClass];
    return;
  }
  HLX_POISON(block, kClassBytes[sizeClass]);
  SpillOrFreeCentral(sizeClass, block);
}

// The default allocator answers when it is the current one: the global
// entry points then skip its virtual calls.
inline bool FastPathOpen() { return gEnabled && AllocatorStack::DefaultIsCurrent(); }

}  // namespace

uint64_t SizeClassBytes(uint32_t sizeClass) { return sizeClass < kSizeClassCount ? kClassBytes[sizeClass] : 0; }

uint32_t SizeClassOf(uint64_t size) { return kLookup.classOf[(size + kLookupGranule - 1) / kLookupGranule]; }

void* SizeClassAllocate(uint64_t size) { return size <= kMaxSmallSize ? SmallAllocate(size) : nullptr; }

void SizeClassFree(void* address) { SmallFree(address); }

uint64_t SizeClassBlockBytes(const void* address) { return Owns(address) ? kClassBytes[ClassOfOwned(address)] : 0; }

bool SizeClassOwns(const void* address) { return Owns(address); }

bool SizeClassHeapEnabled() { return gEnabled; }

void SetSizeClassHeapEnabled(bool enabled) { gEnabled = enabled; }

uint64_t SizeClassThreadListLength(uint32_t sizeClass) {
  return sizeClass < kSizeClassCount ? uint64_t{tCounts[sizeClass]} + tSpillCounts[sizeClass] : 0;
}

// With no context (before the first static initialiser, after the exit
// handler) every path ends in the C library, so memory from any phase of the
// process can be freed in any other.

namespace {

__attribute__((noinline)) void* AllocateThroughContext(uint64_t size, uint64_t alignment) {
  AllocatorStack* context = AllocatorStack::Current();
  // glibc's malloc answers 16-byte aligned memory, and faster than memalign.
  if (context == nullptr) return alignment <= 16 ? std::malloc(size) : memalign(alignment, size);
  return context->Allocate(size, alignment);
}

}  // namespace

void KeepLargeBlocksForReuse() {
  mallopt(M_MMAP_THRESHOLD, kLargeMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void* Allocate(uint64_t size) {
  if (HLX_LIKELY(size <= kMaxSmallSize && FastPathOpen())) {
    if (void* block = SmallAllocate(size)) return block;
  }
  return AllocateThroughContext(size, 16);
}

void* Allocate8(uint64_t size) {
  if (HLX_LIKELY(size <= kMaxSmallSize && FastPathOpen())) {
    if (void* block = SmallAllocate(size)) return block;
  }
  return AllocateThroughContext(size, 8);
}

void* AllocateAligned(uint64_t size, uint64_t alignment) {
  if (alignment <= 16 && size <= kMaxSmallSize && FastPathOpen()) {
    if (void* block = SmallAllocate(size)) return block;
  }
  return AllocateThroughContext(size, alignment);
}

void Free(void* address) {
  if (address == nullptr) return;
  if (HLX_LIKELY(Owns(address))) {
    SmallFree(address);
    return;
  }
  AllocatorStack* context = AllocatorStack::Current();
  if (context == nullptr) {
    std::free(address);
    return;
  }
  context->Free(address);
}

}  // namespace hlx
