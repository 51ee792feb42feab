// The global entry points and the size-class heap behind their fast path
// (see SizeClassHeap.h); both live here so that the fast path reads the
// thread's stacks directly.
#include "core/memory/Allocator.h"

#include "core/memory/AllocatorStack.h"
#include "core/memory/Prefetch.h"
#include "core/memory/ProcessStart.h"
#include "core/memory/SanitizerBuild.h"
#include "core/memory/SizeClassHeap.h"
#include "core/threads/SpinMutex.h"

#include <sys/mman.h>

#include <malloc.h>
#include <cstdlib>
#include <cstring>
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
constexpr uint64_t kKeepBytes = uint64_t{512} << 10;  // a thread's stack of a larger class, at most
constexpr uint64_t kLookupGranule = 16;
constexpr uint64_t kLookupEntries = kMaxSmallSize / kLookupGranule + 1;

// 16 to 128 in steps of 16, then four classes per doubling up to 32 KiB.
constexpr uint64_t kClassBytes[kSizeClassCount] = {
    16,    32,    48,    64,    80,    96,    112,   128,   160,   192,   224,   256,   320,   384,
    448,   512,   640,   768,   896,   1024,  1280,  1536,  1792,  2048,  2560,  3072,  3584,  4096,
    5120,  6144,  7168,  8192,  10240, 12288, 14336, 16384, 20480, 24576, 28672, 32768};

struct ClassLookup {
  uint8_t classOf[kLookupEntries];  // entry (size + 15) / 16
  // Blocks moved between a thread and the centre at once: about 128 KiB,
  // 4 to 128 blocks.
  uint32_t batch[kSizeClassCount];
  // Blocks a thread keeps on its stack of a class before it gives a batch
  // back: two batches, and for the larger classes up to 512 KiB (at most
  // 256 blocks). A burst of 64 blocks of 4 KiB then stays on its thread;
  // with 32 KiB batches and two of them kept it spilled halfway and took the
  // blocks back, passing them from thread to thread under the central mutex
  // (8 threads at 0.2-0.45 of malloc's speed). A thread keeps only blocks it
  // freed.
  uint32_t limit[kSizeClassCount];
  // Blocks a thread's stack of a class keeps when a full stack gives its
  // newest batch back: limit - batch, so that a thread freeing and
  // allocating around that point gives back and takes a batch at most once
  // per batch of requests.
  uint32_t keep[kSizeClassCount];
  // Where the class's stack starts in a thread's array of free blocks, and
  // the array's length: a stack of `limit` addresses per class.
  uint32_t offset[kSizeClassCount];
  uint32_t slots;
  constexpr ClassLookup() : classOf(), batch(), limit(), keep(), offset(), slots(0) {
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
      offset[k] = slots;
      slots += limit[k];
    }
  }
};
constexpr ClassLookup kLookup;

// Free blocks are known by their addresses alone, kept in arrays outside the
// blocks: a thread's stacks, and the records that carry batches between
// threads. Neither an allocation nor a free reads or writes a free block, so
// a block that another thread last wrote (the main thread freeing what the
// asset workers built, and the workers taking those blocks again) costs no
// cache miss until its new owner writes it; with the address in the block's
// first word, every pop waited on that line and every free wrote it.
constexpr uint32_t kRecordCapacity = 128;  // the largest batch

constexpr bool BatchesFitRecords() {
  for (uint32_t k = 0; k < kSizeClassCount; ++k) {
    if (kLookup.batch[k] > kRecordCapacity || kLookup.batch[k] * 2 > kLookup.limit[k]) return false;
  }
  return true;
}
static_assert(BatchesFitRecords(), "a record holds any batch, and a thread's stack two of them");

// A batch, or loose blocks, on their way between threads. Records are the
// allocator's own memory, of any class, and recycled: the thread that empties
// one leaves it to the class for the next batch given back.
struct BatchRecord {
  BatchRecord* next;
  uint32_t count;
  void* blocks[kRecordCapacity];
};

// Where records come from: chunks mapped when none is left to reuse, never
// unmapped, and the records that ending threads gave back. Taken under a
// class's lock (loose blocks given back may need a record) or under none,
// never before a class's lock.
struct RecordStore {
  std::mutex lock;
  BatchRecord* free = nullptr;  // given back by ending threads
  uint8_t* carve = nullptr;     // next unused byte of the newest chunk
  uint8_t* carveEnd = nullptr;
};
constexpr uint64_t kRecordChunkBytes = uint64_t{256} << 10;

// A thread's stacks, one mapping made at the thread's first use of the heap
// and released when it ends (as static thread-local storage it would come out
// of every thread's stack, used or not).
constexpr uint64_t kThreadArrayBytes = (uint64_t{kLookup.slots} * sizeof(void*) + 4095) & ~uint64_t{4095};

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
// between threads and the centre as whole batches: a spilled batch's record
// is pushed and a refill pops one, each in a few stores under the lock,
// however many blocks the batch holds (walking blocks another thread freed,
// one cache miss per block, under a lock shared by every class, was where
// the workers of the asset pool waited); the addresses are copied into or
// out of the record outside the lock. `loose` takes what is not a whole
// batch: the remainder of an ending thread's stacks and blocks freed after a
// thread's stacks are gone; only its first record has room.
struct alignas(64) ClassCentral {
  SpinMutex lock;  // a few stores per hold, except when a new run or record chunk is mapped
  BatchRecord* batches = nullptr;  // stack of whole batches, kLookup.batch blocks each
  uint64_t batchCount = 0;
  BatchRecord* loose = nullptr;
  uint64_t looseCount = 0;
  BatchRecord* spares = nullptr;  // emptied records, for the next batches given back
  uint8_t* carve = nullptr;       // next uncarved byte of the class's run
  uint8_t* carveEnd = nullptr;
};

// Constant-initialised and never destroyed (every member is trivially
// destructible): blocks are freed until the very end of the process.
constinit HeapRegion gRegion;
constinit RecordStore gRecords;
constinit ClassCentral gClassCentral[kSizeClassCount];

enum class CacheState : uint8_t { kAbsent, kLive, kGone };

#define HLX_FAST_TLS __attribute__((tls_model("initial-exec")))
// The thread's stacks (null before its first use and after its exit
// hand-back); the stack of class c starts at kLookup.offset[c] and holds
// tCounts[c] addresses, newest last.
HLX_FAST_TLS thread_local void** tSlots = nullptr;
HLX_FAST_TLS thread_local uint32_t tCounts[kSizeClassCount];
HLX_FAST_TLS thread_local CacheState tCacheState = CacheState::kAbsent;
// An empty record the thread holds for its next batch given back: a refill
// keeps the record it emptied, a batch given back takes one of the class's
// spares, so that records go round without a lock of their own.
HLX_FAST_TLS thread_local BatchRecord* tHeld = nullptr;

BatchRecord* NewRecord() {
  RecordStore& store = gRecords;
  std::lock_guard<std::mutex> guard(store.lock);
  if (store.free != nullptr) {
    BatchRecord* record = store.free;
    store.free = record->next;
    return record;
  }
  if (store.carve == nullptr || static_cast<uint64_t>(store.carveEnd - store.carve) < sizeof(BatchRecord)) {
    void* chunk = mmap(nullptr, kRecordChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (chunk == MAP_FAILED) return nullptr;
    store.carve = static_cast<uint8_t*>(chunk);
    store.carveEnd = store.carve + kRecordChunkBytes;
  }
  auto* record = reinterpret_cast<BatchRecord*>(store.carve);
  store.carve += sizeof(BatchRecord);
  return record;
}

void ReleaseRecord(BatchRecord* record) {
  RecordStore& store = gRecords;
  std::lock_guard<std::mutex> guard(store.lock);
  record->next = store.free;
  store.free = record;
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

// Up to `want` blocks of the class written to `out`, newest last; answers how
// many (at least 1 unless the reserve is used up). A whole batch leaves the
// centre as its record and is copied out after the lock: the record then
// becomes `*held`, and the record held before goes to the class's spares.
// Loose blocks are copied under the lock; new blocks are counted out of the
// class's run under it and listed after it. `held` is null for a thread whose
// stacks are gone, which asks for one block at a time.
uint32_t TakeBlocks(uint32_t sizeClass, uint32_t want, void** out, BatchRecord** held) {
  ClassCentral& central = gClassCentral[sizeClass];
  const uint64_t blockBytes = kClassBytes[sizeClass];
  BatchRecord* whole = nullptr;
  uint8_t* first = nullptr;
  uint64_t carved = 0;
  {
    std::lock_guard<SpinMutex> guard(central.lock);
    if (want == kLookup.batch[sizeClass] && central.batches != nullptr) {
      whole = central.batches;
      central.batches = whole->next;
      --central.batchCount;
      if (held != nullptr && *held != nullptr) {
        (*held)->next = central.spares;
        central.spares = *held;
        *held = nullptr;
      }
    } else {
      if (central.loose == nullptr && central.batches != nullptr) {
        // Fewer blocks than a batch asked for (a thread whose stacks are
        // gone): a batch's record becomes loose blocks.
        BatchRecord* record = central.batches;
        central.batches = record->next;
        --central.batchCount;
        record->next = nullptr;
        central.loose = record;
        central.looseCount = record->count;
      }
      if (central.loose != nullptr) {
        BatchRecord* top = central.loose;
        const uint32_t n = top->count < want ? top->count : want;
        top->count -= n;
        std::memcpy(out, top->blocks + top->count, n * sizeof(void*));
        central.looseCount -= n;
        if (top->count == 0) {
          central.loose = top->next;
          top->next = central.spares;
          central.spares = top;
        }
        return n;
      }
      if (central.carve == nullptr || static_cast<uint64_t>(central.carveEnd - central.carve) < blockBytes) {
        if (!NewRunLocked(central, sizeClass)) return 0;
      }
      const uint64_t left = static_cast<uint64_t>(central.carveEnd - central.carve) / blockBytes;
      carved = left < want ? left : want;
      first = central.carve;
      central.carve += carved * blockBytes;
    }
  }
  if (whole != nullptr) {
    // The record is this thread's alone now: one contiguous copy.
    std::memcpy(out, whole->blocks, want * sizeof(void*));
    if (held != nullptr) {
      *held = whole;
    } else {
      ReleaseRecord(whole);
    }
    return want;
  }
  // The carved blocks are this thread's alone: they are listed without the
  // lock, the lowest address on top.
  for (uint64_t i = 0; i < carved; ++i) out[i] = first + (carved - 1 - i) * blockBytes;
  return static_cast<uint32_t>(carved);
}

// A whole batch, written in `record`, back to the centre; answers one of the
// class's spare records for the next batch, or null.
BatchRecord* GiveBatch(uint32_t sizeClass, BatchRecord* record) {
  ClassCentral& central = gClassCentral[sizeClass];
  std::lock_guard<SpinMutex> guard(central.lock);
  record->next = central.batches;
  central.batches = record;
  ++central.batchCount;
  BatchRecord* spare = central.spares;
  if (spare != nullptr) central.spares = spare->next;
  return spare;
}

BatchRecord* TakeSpare(uint32_t sizeClass) {
  ClassCentral& central = gClassCentral[sizeClass];
  std::lock_guard<SpinMutex> guard(central.lock);
  BatchRecord* spare = central.spares;
  if (spare != nullptr) central.spares = spare->next;
  return spare;
}

// The batch of the class at `blocks` (kLookup.batch addresses) back to the
// centre, copied into the thread's held record (or a spare, or a new one).
// False, with nothing given, when no record can be had: out of memory for
// one, the caller keeps the blocks out of use rather than lose track of them.
bool GiveBatchFrom(uint32_t sizeClass, void* const* blocks) {
  BatchRecord* record = tHeld;
  tHeld = nullptr;
  if (record == nullptr) record = TakeSpare(sizeClass);
  if (record == nullptr) record = NewRecord();
  if (record == nullptr) return false;
  record->count = kLookup.batch[sizeClass];
  std::memcpy(record->blocks, blocks, record->count * sizeof(void*));
  tHeld = GiveBatch(sizeClass, record);
  return true;
}

// Fewer blocks than a batch (`count` addresses at `blocks`) back to the
// centre, copied under the lock into the loose records.
void GiveLoose(uint32_t sizeClass, void* const* blocks, uint64_t count) {
  ClassCentral& central = gClassCentral[sizeClass];
  std::lock_guard<SpinMutex> guard(central.lock);
  while (count > 0) {
    BatchRecord* top = central.loose;
    if (top == nullptr || top->count == kRecordCapacity) {
      BatchRecord* fresh = central.spares;
      if (fresh != nullptr) {
        central.spares = fresh->next;
      } else {
        fresh = NewRecord();
        // Out of memory for a record: the blocks stay out of use.
        if (fresh == nullptr) return;
      }
      fresh->count = 0;
      fresh->next = top;
      central.loose = fresh;
      top = fresh;
    }
    const uint64_t room = kRecordCapacity - top->count;
    const uint64_t n = room < count ? room : count;
    std::memcpy(top->blocks + top->count, blocks, n * sizeof(void*));
    top->count += static_cast<uint32_t>(n);
    central.looseCount += n;
    blocks += n;
    count -= n;
  }
}

// Gives every stack of the ending thread back to the centre (whole batches
// as batches, the remainder as loose blocks), then its mapping and its held
// record.
struct ThreadCacheReaper {
  bool armed = false;
  ~ThreadCacheReaper() {
    uint32_t counts[kSizeClassCount];
    for (uint32_t c = 0; c < kSizeClassCount; ++c) {
      counts[c] = tCounts[c];
      tCounts[c] = 0;
    }
    void** slots = tSlots;
    tSlots = nullptr;  // frees from here on go to the centre
    tCacheState = CacheState::kGone;
    if (slots != nullptr) {
      for (uint32_t c = 0; c < kSizeClassCount; ++c) {
        void** stack = slots + kLookup.offset[c];
        const uint32_t batch = kLookup.batch[c];
        uint32_t given = 0;
        while (counts[c] - given >= batch && GiveBatchFrom(c, stack + given)) given += batch;
        if (counts[c] > given) GiveLoose(c, stack + given, counts[c] - given);
      }
      munmap(slots, kThreadArrayBytes);
    }
    if (tHeld != nullptr) {
      ReleaseRecord(tHeld);
      tHeld = nullptr;
    }
  }
};
thread_local ThreadCacheReaper tReaper;

// A thread's first use of the heap maps its stacks and registers the
// thread-exit hand-back. Without the mapping the thread works through the
// centre, as after its exit hand-back.
void OpenThreadStacks() {
  void* mapped = mmap(nullptr, kThreadArrayBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    tCacheState = CacheState::kGone;
    return;
  }
  tSlots = static_cast<void**>(mapped);
  tReaper.armed = true;
  tCacheState = CacheState::kLive;
}

// The slow half of an allocation: the thread's stack of the class is empty.
__attribute__((noinline)) void* RefillAndAllocate(uint32_t sizeClass) {
  if (tCacheState == CacheState::kAbsent) OpenThreadStacks();
  void* block = nullptr;
  if (tCacheState == CacheState::kLive) {
    void** stack = tSlots + kLookup.offset[sizeClass];
    const uint32_t got = TakeBlocks(sizeClass, kLookup.batch[sizeClass], stack, &tHeld);
    if (got == 0) return nullptr;
    tCounts[sizeClass] = got - 1;
    block = stack[got - 1];
  } else {
    // Without stacks (after the thread's exit hand-back) one block is taken.
    if (TakeBlocks(sizeClass, 1, &block, nullptr) == 0) return nullptr;
  }
  HLX_UNPOISON(block, kClassBytes[sizeClass]);
  return block;
}

// The slow half of a free: the thread's stack of the class is full, or the
// thread's stacks are gone (or not made yet).
__attribute__((noinline)) void SpillOrFreeCentral(uint32_t sizeClass, void* block) {
  if (tCacheState == CacheState::kAbsent) OpenThreadStacks();  // a thread that only frees keeps stacks too
  if (tCacheState != CacheState::kLive) {
    GiveLoose(sizeClass, &block, 1);
    return;
  }
  void** stack = tSlots + kLookup.offset[sizeClass];
  uint32_t count = tCounts[sizeClass];
  if (count >= kLookup.limit[sizeClass]) {
    // The stack is full: its newest batch goes back whole, and the stack
    // keeps kLookup.keep blocks and this one.
    const uint32_t keep = kLookup.keep[sizeClass];
    if (!GiveBatchFrom(sizeClass, stack + keep)) return;  // no record: the block stays out of use
    count = keep;
  }
  stack[count] = block;
  tCounts[sizeClass] = count + 1;
}

inline bool Owns(const void* address) {
  return static_cast<uint64_t>(static_cast<const uint8_t*>(address) - gBase) < gReserved;
}

inline uint32_t ClassOfOwned(const void* address) {
  return gPageClass[static_cast<uint64_t>(static_cast<const uint8_t*>(address) - gBase) >> kPageShift];
}

// How many allocations of a class ahead an allocation asks for the first
// line of a block: a block another thread freed is still in that thread's
// cache, and its new owner's first write would wait for it (the asset
// workers writing new meshes into what another worker freed).
constexpr uint32_t kAllocateAhead = 4;

inline void* SmallAllocate(uint64_t size) {
  const uint32_t sizeClass = kLookup.classOf[(size + kLookupGranule - 1) / kLookupGranule];
  const uint32_t count = tCounts[sizeClass];
  if (HLX_LIKELY(count != 0)) {
    void** stack = tSlots + kLookup.offset[sizeClass];
    void* block = stack[count - 1];
    if (count > kAllocateAhead) PrefetchLineForWrite(stack[count - 1 - kAllocateAhead]);
    tCounts[sizeClass] = count - 1;
    HLX_UNPOISON(block, kClassBytes[sizeClass]);
    return block;
  }
  return RefillAndAllocate(sizeClass);
}

inline void SmallFree(void* address) {
  const uint32_t sizeClass = ClassOfOwned(address);
  // The whole block stays poisoned while it is free.
  HLX_POISON(address, kClassBytes[sizeClass]);
  const uint32_t count = tCounts[sizeClass];
  void** slots = tSlots;
  if (HLX_LIKELY(count < kLookup.limit[sizeClass] && slots != nullptr)) {
    slots[kLookup.offset[sizeClass] + count] = address;
    tCounts[sizeClass] = count + 1;
    return;
  }
  SpillOrFreeCentral(sizeClass, address);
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
  return sizeClass < kSizeClassCount ? uint64_t{tCounts[sizeClass]} : 0;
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
