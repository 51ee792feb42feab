// The global entry points and the size-class heap behind their fast path
// (see SizeClassHeap.h); both live here so that the fast path reads the
// thread's lists directly.
#include "core/memory/Allocator.h"

#include "core/memory/AllocatorStack.h"
#include "core/memory/ProcessStart.h"
#include "core/memory/SanitizerBuild.h"
#include "core/memory/SizeClassHeap.h"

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
  constexpr ClassLookup() : classOf(), batch(), limit() {
    uint32_t c = 0;
    for (uint64_t i = 0; i < kLookupEntries; ++i) {
      const uint64_t size = i == 0 ? 1 : i * kLookupGranule;
      while (kClassBytes[c] < size) ++c;
      classOf[i] = static_cast<uint8_t>(c);
    }
    for (uint32_t k = 0; k < kSizeClassCount; ++k) {
      const uint64_t n = (kPageBytes * 2) / kClassBytes[k];
      batch[k] = static_cast<uint32_t>(n < 4 ? 4 : (n > 128 ? 128 : n));
      const uint64_t keep = kKeepBytes / kClassBytes[k];
      const uint64_t bounded = keep > 256 ? 256 : keep;
      limit[k] = static_cast<uint32_t>(bounded > 2 * batch[k] ? bounded : 2 * batch[k]);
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

struct Central {
  std::mutex lock;
  FreeBlock* lists[kSizeClassCount] = {};
  uint64_t counts[kSizeClassCount] = {};
  uint8_t* carve[kSizeClassCount] = {};     // next uncarved byte of the class's run
  uint8_t* carveEnd[kSizeClassCount] = {};
  uint64_t used = 0;       // bytes of the reserve handed to runs
  uint64_t committed = 0;  // bytes of the reserve made readable and writable
  bool reserveTried = false;
};

// Constant-initialised and never destroyed (every member is trivially
// destructible): blocks are freed until the very end of the process.
constinit Central gCentral;

Central& TheCentral() { return gCentral; }

enum class CacheState : uint8_t { kAbsent, kLive, kGone };

#define HLX_FAST_TLS __attribute__((tls_model("initial-exec")))
HLX_FAST_TLS thread_local FreeBlock* tLists[kSizeClassCount];
HLX_FAST_TLS thread_local uint32_t tCounts[kSizeClassCount];
HLX_FAST_TLS thread_local CacheState tState = CacheState::kAbsent;

bool ReserveLocked(Central& central) {
  if (central.reserveTried) return gBase != nullptr;
  central.reserveTried = true;
  void* region = mmap(nullptr, kReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return false;
  gBase = static_cast<uint8_t*>(region);
  gReserved = kReserveBytes;
  return true;
}

// A new run for `sizeClass`, carved from the reserve; false when it is used up.
bool NewRunLocked(Central& central, uint32_t sizeClass) {
  if (!ReserveLocked(central)) return false;
  const uint64_t blockBytes = kClassBytes[sizeClass];
  uint64_t runBytes = blockBytes * 8 > kPageBytes ? blockBytes * 8 : kPageBytes;
  runBytes = (runBytes + kPageBytes - 1) & ~(kPageBytes - 1);
  if (runBytes > gReserved - central.used) return false;
  const uint64_t start = central.used;
  const uint64_t end = start + runBytes;
  if (end > central.committed) {
    const uint64_t commitEnd = (end + kCommitBytes - 1) & ~(kCommitBytes - 1);
    if (mprotect(gBase + central.committed, commitEnd - central.committed, PROT_READ | PROT_WRITE) != 0) return false;
    central.committed = commitEnd;
  }
  for (uint64_t page = start >> kPageShift; page < end >> kPageShift; ++page) {
    gPageClass[page] = static_cast<uint8_t>(sizeClass);
  }
  central.used = end;
  central.carve[sizeClass] = gBase + start;
  central.carveEnd[sizeClass] = gBase + end;
  HLX_POISON(gBase + start, runBytes);
  return true;
}

// Up to `want` blocks of the class linked into a list (its length in *got).
FreeBlock* TakeBatchLocked(Central& central, uint32_t sizeClass, uint32_t want, uint32_t* got) {
  FreeBlock* head = nullptr;
  uint32_t n = 0;
  while (n < want && central.lists[sizeClass] != nullptr) {
    FreeBlock* block = central.lists[sizeClass];
    central.lists[sizeClass] = NextOf(block);
    --central.counts[sizeClass];
    SetNext(block, head);
    head = block;
    ++n;
  }
  const uint64_t blockBytes = kClassBytes[sizeClass];
  while (n < want) {
    if (central.carve[sizeClass] == nullptr ||
        static_cast<uint64_t>(central.carveEnd[sizeClass] - central.carve[sizeClass]) < blockBytes) {
      if (!NewRunLocked(central, sizeClass)) break;
    }
    auto* block = reinterpret_cast<FreeBlock*>(central.carve[sizeClass]);
    central.carve[sizeClass] += blockBytes;
    SetNext(block, head);
    head = block;
    ++n;
  }
  *got = n;
  return head;
}

void GiveListLocked(Central& central, uint32_t sizeClass, FreeBlock* head, FreeBlock* tail, uint64_t count) {
  SetNext(tail, central.lists[sizeClass]);
  central.lists[sizeClass] = head;
  central.counts[sizeClass] += count;
}

// Gives every list of the ending thread back to the central lists.
struct ThreadCacheReaper {
  bool armed = false;
  ~ThreadCacheReaper() {
    Central& central = TheCentral();
    std::lock_guard<std::mutex> guard(central.lock);
    for (uint32_t c = 0; c < kSizeClassCount; ++c) {
      FreeBlock* head = tLists[c];
      if (head == nullptr) continue;
      FreeBlock* tail = head;
      for (FreeBlock* next; (next = NextOf(tail)) != nullptr;) tail = next;
      GiveListLocked(central, c, head, tail, tCounts[c]);
      tLists[c] = nullptr;
      tCounts[c] = 0;
    }
    tState = CacheState::kGone;
  }
};
thread_local ThreadCacheReaper tReaper;

// The slow half of an allocation: the thread's list of the class is empty.
__attribute__((noinline)) void* RefillAndAllocate(uint32_t sizeClass) {
  Central& central = TheCentral();
  if (tState == CacheState::kAbsent) {
    tReaper.armed = true;  // first use registers the thread-exit hand-back
    tState = CacheState::kLive;
  }
  std::lock_guard<std::mutex> guard(central.lock);
  const uint32_t want = tState == CacheState::kLive ? kLookup.batch[sizeClass] : 1;
  uint32_t got = 0;
  FreeBlock* head = TakeBatchLocked(central, sizeClass, want, &got);
  if (head == nullptr) return nullptr;
  FreeBlock* rest = NextOf(head);
  if (tState == CacheState::kLive) {
    tLists[sizeClass] = rest;
    tCounts[sizeClass] = got - 1;
  } else if (rest != nullptr) {
    FreeBlock* tail = rest;
    for (FreeBlock* next; (next = NextOf(tail)) != nullptr;) tail = next;
    GiveListLocked(central, sizeClass, rest, tail, got - 1);
  }
  HLX_UNPOISON(head, kClassBytes[sizeClass]);
  return head;
}

// The slow half of a free: the thread's list is over its bound, or the
// thread's lists are gone.
__attribute__((noinline)) void SpillOrFreeCentral(uint32_t sizeClass, FreeBlock* block) {
  Central& central = TheCentral();
  if (tState == CacheState::kAbsent) {
    tReaper.armed = true;  // a thread that only frees keeps a list too
    tState = CacheState::kLive;
  }
  std::lock_guard<std::mutex> guard(central.lock);
  if (tState != CacheState::kLive) {
    GiveListLocked(central, sizeClass, block, block, 1);
    return;
  }
  if (tCounts[sizeClass] < kLookup.limit[sizeClass]) {
    SetNext(block, tLists[sizeClass]);
    tLists[sizeClass] = block;
    ++tCounts[sizeClass];
    return;
  }
  // The block joins the thread's list; one batch from its front goes back.
  SetNext(block, tLists[sizeClass]);
  uint32_t n = kLookup.batch[sizeClass];
  FreeBlock* head = block;
  FreeBlock* tail = block;
  for (uint32_t i = 1; i < n; ++i) tail = NextOf(tail);
  tLists[sizeClass] = NextOf(tail);
  tCounts[sizeClass] = tCounts[sizeClass] + 1 - n;
  GiveListLocked(central, sizeClass, head, tail, n);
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
    tLists[sizeClass] = NextOf(block);
    --tCounts[sizeClass];
    HLX_UNPOISON(block, kClassBytes[sizeClass]);
    return block;
  }
  return RefillAndAllocate(sizeClass);
}

inline void SmallFree(void* address) {
  const uint32_t sizeClass = ClassOfOwned(address);
  auto* block = static_cast<FreeBlock*>(address);
  if (HLX_LIKELY(tCounts[sizeClass] < kLookup.limit[sizeClass] && tState == CacheState::kLive)) {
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

uint64_t SizeClassThreadListLength(uint32_t sizeClass) { return sizeClass < kSizeClassCount ? tCounts[sizeClass] : 0; }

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
