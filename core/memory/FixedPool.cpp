#include "core/memory/FixedPool.h"

#include <pthread.h>

#include <cstring>
#include <vector>

#include "core/memory/Prefetch.h"

namespace hlx {

// One thread's free slots of one pool, newest last. `count` is written only
// by the owning thread; other threads read it (inUse, the teardown) while
// the owner leaves the pool alone.
struct PoolSlotStack {
  static constexpr int32_t kMaxDepth = 64;
  std::atomic<int32_t> count{0};
  uint32_t generation = 0;
  void* slots[kMaxDepth];
};

namespace {

// Pools that keep per-thread slots, each at its index; later pools keep none.
constexpr int32_t kSlotStackPools = 128;

// Every pool's stack of one thread, linked into the list of live threads so
// that a teardown or inUse can see which taken slots hold no object.
struct ThreadSlotStacks {
  PoolSlotStack pools[kSlotStackPools];
  ThreadSlotStacks* next = nullptr;
  ThreadSlotStacks* previous = nullptr;
};

std::atomic<FixedPoolCore*> gSlotStackPools[kSlotStackPools];
std::atomic<int32_t> gNextSlotStackIndex{0};

// Guards the list of live threads' stacks. Constant-initialised and never
// destroyed in effect: threads end, and give their stacks back, until the
// very end of the process.
constinit std::mutex gSlotStackThreadsLock;
constinit ThreadSlotStacks* gSlotStackThreads = nullptr;

enum class SlotStackState : uint8_t { kAbsent, kLive, kGone };

#define HLX_POOL_TLS __attribute__((tls_model("initial-exec")))
HLX_POOL_TLS thread_local ThreadSlotStacks* tSlotStacks = nullptr;
HLX_POOL_TLS thread_local SlotStackState tSlotStackState = SlotStackState::kAbsent;

// Gives an ending thread's slots back to their pools. It runs as a thread-
// specific data destructor, after the thread's C++ thread-local destructors
// (which may still free pooled objects onto the stacks). Objects the thread
// frees after this go straight to the lists. The main thread's stacks are
// not handed back at exit: the pools' exit routines skip their slots.
// Not a C++ thread-local destructor, nor the thread state's exit hooks (one
// such destructor): one more of those on the main thread made the leak
// checker's scan at exit read a stale dynamic TLS range.
void ReturnThreadSlotStacks(void* value) {
  auto* stacks = static_cast<ThreadSlotStacks*>(value);
  tSlotStacks = nullptr;
  tSlotStackState = SlotStackState::kGone;
  for (int32_t i = 0; i < kSlotStackPools; ++i) {
    PoolSlotStack& stack = stacks->pools[i];
    if (stack.count.load(std::memory_order_relaxed) == 0) continue;
    if (FixedPoolCore* pool = gSlotStackPools[i].load(std::memory_order_acquire)) pool->ReturnStack(stack);
  }
  {
    std::lock_guard<std::mutex> guard(gSlotStackThreadsLock);
    if (stacks->previous != nullptr) stacks->previous->next = stacks->next;
    if (stacks->next != nullptr) stacks->next->previous = stacks->previous;
    if (gSlotStackThreads == stacks) gSlotStackThreads = stacks->next;
  }
  delete stacks;
}

// The key whose destructor hands a thread's stacks back; -1 when none could be made.
int64_t SlotStackKey() {
  static const int64_t key = [] {
    pthread_key_t made;
    return pthread_key_create(&made, &ReturnThreadSlotStacks) == 0 ? static_cast<int64_t>(made) : int64_t{-1};
  }();
  return key;
}

// The calling thread's stacks, made on first use; null once the thread is
// ending, or when they cannot be made (the lists serve the thread instead).
ThreadSlotStacks* CurrentThreadSlotStacks() {
  if (__builtin_expect(tSlotStacks != nullptr, 1)) return tSlotStacks;
  if (tSlotStackState != SlotStackState::kAbsent) return nullptr;
  tSlotStackState = SlotStackState::kGone;
  const int64_t key = SlotStackKey();
  if (key < 0) return nullptr;
  auto* stacks = new (std::nothrow) ThreadSlotStacks();
  if (stacks == nullptr) return nullptr;
  if (pthread_setspecific(static_cast<pthread_key_t>(key), stacks) != 0) {
    delete stacks;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(gSlotStackThreadsLock);
    stacks->next = gSlotStackThreads;
    if (gSlotStackThreads != nullptr) gSlotStackThreads->previous = stacks;
    gSlotStackThreads = stacks;
  }
  tSlotStacks = stacks;
  tSlotStackState = SlotStackState::kLive;
  return stacks;
}

// The most of a slot brought into the cache ahead of its use.
constexpr uint64_t kSlotPrefetchBytes = 2048;
// How far down a thread's stack a take also asks for a slot's lines (see
// PrefetchTaken).
constexpr int32_t kTakeAhead = 4;

// Asks for the cache lines of [begin, begin + size), at most the first
// kSlotPrefetchBytes, with the intent to write them. A hint only: nothing is
// read or written, and the lines may be gone again before they are used.
void PrefetchSlotForWrite(const void* begin, uint64_t size) {
  PrefetchForWrite(begin, size < kSlotPrefetchBytes ? size : kSlotPrefetchBytes);
}

// A slot of a line or more starts on a line of its own and fills whole
// lines: objects side by side are used by different threads at once (a
// worker builds into one model while another worker, or the main thread,
// writes the next), and a line two slots shared went back and forth
// between their caches at every write of either. Smaller slots share lines
// however they are laid out, and are packed.
uint64_t PaddedSlotSize(uint64_t slotSize) {
  if (slotSize < kPrefetchLineBytes) return slotSize;
  return (slotSize + kPrefetchLineBytes - 1) / kPrefetchLineBytes * kPrefetchLineBytes;
}
uint64_t SlotStorageAlignment(uint64_t slotSize, uint64_t slotAlignment) {
  const uint64_t least = slotSize < kPrefetchLineBytes ? 16 : kPrefetchLineBytes;
  return slotAlignment < least ? least : slotAlignment;
}

}  // namespace

FixedPoolCore::FixedPoolCore(uint64_t slotSize, uint64_t slotAlignment, int32_t capacity, Teardown teardown,
                             bool zeroed, uint64_t takenBytes)
    : slotSize_(PaddedSlotSize(slotSize)),
      takenBytes_(takenBytes != 0 && takenBytes < slotSize ? takenBytes : slotSize),
      slotAlignment_(SlotStorageAlignment(slotSize, slotAlignment)),
      teardown_(teardown),
      zeroed_(zeroed) {
  Create(capacity);
}

void FixedPoolCore::Create(int32_t capacity) {
  storage_ = static_cast<uint8_t*>(AllocateAligned(static_cast<uint64_t>(capacity) * slotSize_, slotAlignment_));
  if (zeroed_ && storage_ != nullptr) std::memset(storage_, 0, static_cast<size_t>(capacity) * slotSize_);
  // Without storage the pool has no slots and every object comes from the heap.
  slots_.Init(storage_ != nullptr ? capacity : 0);
  slots_.storage = storage_;
  stackDepth_ = 0;
  if (slots_.capacity() < kMinCachedCapacity) return;
  if (stackIndex_ < 0) {
    const int32_t index = gNextSlotStackIndex.fetch_add(1, std::memory_order_relaxed);
    if (index >= kSlotStackPools) return;
    stackIndex_ = index;
    gSlotStackPools[index].store(this, std::memory_order_release);
  }
  // Room for every slot: each slot is in one place at a time, so the
  // spilled ones never outnumber the pool's.
  depot_ = static_cast<void**>(Allocate(static_cast<uint64_t>(slots_.capacity()) * sizeof(void*)));
  depotCount_.store(0, std::memory_order_relaxed);
  if (depot_ == nullptr) return;  // no stacks: every slot goes through the lists
  // A thread holds at most one slot in 16 of the pool's.
  const int32_t depth = slots_.capacity() / 16;
  stackDepth_ = depth < PoolSlotStack::kMaxDepth ? depth : PoolSlotStack::kMaxDepth;
}

void FixedPoolCore::Release() {
  slots_.Destroy();
  Free(storage_);
  storage_ = nullptr;
  Free(depot_);
  depot_ = nullptr;
  depotCount_.store(0, std::memory_order_relaxed);
}

PoolSlotStack* FixedPoolCore::ThreadStack() {
  if (stackDepth_ == 0 || tornDown_.load(std::memory_order_acquire)) return nullptr;
  ThreadSlotStacks* stacks = CurrentThreadSlotStacks();
  if (stacks == nullptr) return nullptr;
  PoolSlotStack& stack = stacks->pools[stackIndex_];
  const uint32_t generation = generation_.load(std::memory_order_relaxed);
  if (stack.generation != generation) {
    // Its slots went with the Resize that made this generation.
    stack.count.store(0, std::memory_order_relaxed);
    stack.generation = generation;
  }
  return &stack;
}

void* FixedPoolCore::TakeLocked() {
  void* taken = nullptr;
  void* next = nullptr;
  {
    std::lock_guard<SpinMutex> guard(mutex_);
    if (tornDown_.load(std::memory_order_relaxed)) return nullptr;  // objects made during exit come from the heap
    const int32_t spilled = depotCount_.load(std::memory_order_relaxed);
    if (spilled > 0) {
      // The slots other threads' stacks spilled come first, the newest one first.
      taken = depot_[spilled - 1];
      if (spilled > 1) next = depot_[spilled - 2];
      depotCount_.store(spilled - 1, std::memory_order_relaxed);
    } else {
      const int32_t slot = slots_.Acquire();
      if (slot < 0) return nullptr;
      taken = Slot(slot);
      const int32_t count = slots_.count();
      if (count < slots_.capacity()) next = Slot(slots_.dense()[count]);
    }
  }
  PrefetchTaken(taken, next);
  return taken;
}

// A slot's lines are often still in another thread's cache (a model a
// worker built, freed and now taken again by the main thread; a mesh the
// main thread freed, taken by a worker): each line the new object writes
// would wait for that cache in turn. The lines the taker writes of the slot
// taken now (all of them, or a kept object's header) are asked for at once,
// so that their waits overlap, and those of the slot handed out next, so
// that they have arrived when it is taken. A take from a thread's stack
// also asks for the slot kTakeAhead further down (`further`): a line from
// another core may take several hundred nanoseconds, longer than a thread
// making objects one after another (the main thread making requests)
// spends between two takes.
void FixedPoolCore::PrefetchTaken(const void* taken, const void* next, const void* further) const {
  PrefetchSlotForWrite(taken, takenBytes_);
  PrefetchSlotForWrite(next, takenBytes_);
  PrefetchSlotForWrite(further, takenBytes_);
}

int32_t FixedPoolCore::Refill(PoolSlotStack& stack) {
  // Half the stack: the thread's next give-backs still have room on it.
  const int32_t want = stackDepth_ / 2 > 0 ? stackDepth_ / 2 : 1;
  std::lock_guard<SpinMutex> guard(mutex_);
  if (tornDown_.load(std::memory_order_relaxed)) return 0;
  // The lists' slots first, below the spilled ones, newest last: the slots
  // leave the stack in the order the lists gave them.
  const int32_t spilled = depotCount_.load(std::memory_order_relaxed);
  const int32_t fromDepot = spilled < want ? spilled : want;
  int32_t fromLists = 0;
  void* taken[PoolSlotStack::kMaxDepth];
  for (; fromLists < want - fromDepot; ++fromLists) {
    const int32_t slot = slots_.Acquire();
    if (slot < 0) break;
    taken[fromLists] = Slot(slot);
  }
  for (int32_t i = 0; i < fromLists; ++i) stack.slots[fromLists - 1 - i] = taken[i];
  // Then the newest spilled slots, on top in the order they were spilled:
  // one copy of a few lines, where the lists would touch two lines a slot.
  std::memcpy(stack.slots + fromLists, depot_ + (spilled - fromDepot), static_cast<size_t>(fromDepot) * sizeof(void*));
  depotCount_.store(spilled - fromDepot, std::memory_order_relaxed);
  const int32_t got = fromLists + fromDepot;
  stack.count.store(got, std::memory_order_relaxed);
  return got;
}

void FixedPoolCore::Spill(PoolSlotStack& stack) {
  // The older half goes back: the newer slots are the likelier to be in this
  // core's cache when they are taken again. They wait in the depot for the
  // next refill, still counted as taken in the lists: a copy of a few lines
  // under the mutex, where releasing each to the lists would touch a line of
  // the dense and one of the sparse list a slot while other threads wait.
  const int32_t count = stack.count.load(std::memory_order_relaxed);
  const int32_t spilled = count / 2 > 0 ? count / 2 : 1;
  {
    std::lock_guard<SpinMutex> guard(mutex_);
    if (!tornDown_.load(std::memory_order_relaxed)) {
      const int32_t held = depotCount_.load(std::memory_order_relaxed);
      if (held + spilled <= slots_.capacity()) {
        std::memcpy(depot_ + held, stack.slots, static_cast<size_t>(spilled) * sizeof(void*));
        depotCount_.store(held + spilled, std::memory_order_relaxed);
      } else {
        // Each slot is in one place at a time, so the depot has room;
        // should it not, the lists take the slots.
        for (int32_t i = 0; i < spilled; ++i) slots_.Release(SlotNumber(stack.slots[i]));
      }
    }
  }
  std::memmove(stack.slots, stack.slots + spilled, static_cast<size_t>(count - spilled) * sizeof(void*));
  stack.count.store(count - spilled, std::memory_order_relaxed);
}

void FixedPoolCore::ReturnStack(PoolSlotStack& stack) {
  const int32_t count = stack.count.load(std::memory_order_relaxed);
  stack.count.store(0, std::memory_order_relaxed);
  std::lock_guard<SpinMutex> guard(mutex_);
  // A stack of an older generation holds slots a Resize has freed already.
  if (storage_ == nullptr || tornDown_.load(std::memory_order_relaxed) ||
      stack.generation != generation_.load(std::memory_order_relaxed)) {
    return;
  }
  // Oldest first, so the newest is the next one handed out.
  for (int32_t i = 0; i < count; ++i) slots_.Release(SlotNumber(stack.slots[i]));
}

void* FixedPoolCore::TakeSlot() {
  PoolSlotStack* stack = ThreadStack();
  if (stack == nullptr) return TakeLocked();
  int32_t count = stack->count.load(std::memory_order_relaxed);
  if (count == 0 && (count = Refill(*stack)) == 0) return nullptr;
  void* taken = stack->slots[count - 1];
  stack->count.store(count - 1, std::memory_order_relaxed);
  PrefetchTaken(taken, count > 1 ? stack->slots[count - 2] : nullptr,
                count > kTakeAhead ? stack->slots[count - 1 - kTakeAhead] : nullptr);
  return taken;
}

void FixedPoolCore::GiveBackLocked(void* slot) {
  std::lock_guard<SpinMutex> guard(mutex_);
  if (storage_ == nullptr || tornDown_.load(std::memory_order_relaxed)) return;  // torn down already
  slots_.Release(SlotNumber(slot));
}

void FixedPoolCore::GiveBack(void* slot) {
  PoolSlotStack* stack = ThreadStack();
  if (stack == nullptr) {
    GiveBackLocked(slot);
    return;
  }
  if (stack->count.load(std::memory_order_relaxed) >= stackDepth_) Spill(*stack);
  const int32_t count = stack->count.load(std::memory_order_relaxed);
  stack->slots[count] = slot;
  stack->count.store(count + 1, std::memory_order_relaxed);
}

namespace {

// Calls `visit` with every live thread's stack of the pool at `index` that is
// of the pool's current `generation` (older ones hold slots a Resize freed).
template <typename Visit>
void VisitThreadStacks(int32_t index, uint32_t generation, Visit&& visit) {
  std::lock_guard<std::mutex> guard(gSlotStackThreadsLock);
  for (ThreadSlotStacks* t = gSlotStackThreads; t != nullptr; t = t->next) {
    const PoolSlotStack& stack = t->pools[index];
    if (stack.generation == generation) visit(stack);
  }
}

}  // namespace

int32_t FixedPoolCore::inUse() const {
  int32_t onStacks = 0;
  if (stackDepth_ > 0) {
    VisitThreadStacks(stackIndex_, generation_.load(std::memory_order_relaxed),
                      [&](const PoolSlotStack& stack) { onStacks += stack.count.load(std::memory_order_relaxed); });
  }
  return slots_.count() - onStacks - depotCount_.load(std::memory_order_relaxed);
}

void FixedPoolCore::TearDownInUse() {
  // Slots on threads' stacks and in the depot are taken in the lists but
  // hold no object.
  std::vector<uint8_t> free;
  if (stackDepth_ > 0) {
    free.assign(static_cast<size_t>(slots_.capacity()), 0);
    VisitThreadStacks(stackIndex_, generation_.load(std::memory_order_relaxed), [&](const PoolSlotStack& stack) {
      const int32_t count = stack.count.load(std::memory_order_relaxed);
      for (int32_t i = 0; i < count; ++i) free[static_cast<size_t>(SlotNumber(stack.slots[i]))] = 1;
    });
    const int32_t spilled = depotCount_.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < spilled; ++i) free[static_cast<size_t>(SlotNumber(depot_[i]))] = 1;
  }
  const int32_t count = slots_.count();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = slots_.dense()[i];
    if (free.empty() || free[static_cast<size_t>(slot)] == 0) teardown_(Slot(slot));
  }
  slots_.Reset();
  depotCount_.store(0, std::memory_order_relaxed);
  // Every thread's stack now names freed slots: each is dropped at its next use.
  generation_.fetch_add(1, std::memory_order_relaxed);
}

void FixedPoolCore::Resize(int32_t capacity) {
  TearDownInUse();
  if (capacity == slots_.capacity()) return;
  Release();
  Create(capacity);
}

void FixedPoolCore::TearDown() {
  // The storage stays: a holder destroyed after this routine (a static made
  // before the pool) still releases its counts in the slot. Only the objects
  // go; the storage lives as long as the process, like the pool itself.
  TearDownInUse();
  std::lock_guard<SpinMutex> guard(mutex_);
  tornDown_.store(true, std::memory_order_release);
}

}  // namespace hlx
