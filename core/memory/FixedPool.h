// FixedPool and FixedUniquePool: one process-wide array of equal slots per
// pooled kind of object, created on first use and guarded by a mutex of its
// own (a SpinMutex: the sections are a few stores). A slot of a cache line
// or more starts on a line and fills whole lines. A full pool never fails:
// the object then comes from the general allocator, and its reference or
// deleter remembers where it came from.
//
// FixedPool<T, N> hands out SharedRefs whose PooledControlBlock sits in the
// same slot as the object: the last use reference destroys the object, the
// last weak reference gives the slot back (a kind may have the last use
// reference hand the object's destruction to another thread, which holds a
// weak reference until it is done: PoolHandsOffDisposal). FixedUniquePool<T, N> hands out
// single-ownership PoolPtrs whose PoolDeleter gives the slot back (or frees a
// heap object); once the exit routine has destroyed the objects in the slots,
// a deleter leaves them alone, so each object is destroyed exactly once.
//
// The pool owns its slot storage and slot lists; the objects are owned by
// their references. The pool's exit routine (registered at creation) tears
// down every object still in a slot once; the storage is kept to the end of
// the process, so a shared reference released later (by a static destroyed
// after the routine) touches live memory, and its slot is not reused. Resize and the exit routine
// run while no other thread uses the pool. The mutex covers only the slot
// bookkeeping; objects are built and destroyed outside it.
//
// Pools of kMinCachedCapacity slots or more keep a small stack of free slots
// per thread: a thread takes and gives back slots there without the mutex,
// and moves them to and from the pool a batch at a time. Workers that
// build many pooled objects each (meshes, renderables) otherwise met on the
// mutex and the lists' lines several times per object. A full stack spills
// its older half into the pool's depot, which the next refill of any
// thread's stack takes from before the lists: where one thread takes what
// others free (models made on the main thread, freed on the workers), the
// slots go round through the depot, a copy of a few lines under the mutex
// each way. A slot on a thread's stack or in the depot counts as taken in
// the pool's lists but holds no object: inUse() leaves those out, and the
// teardown skips them. A thread's stack goes back
// to the pool when the thread ends; a full pool may meanwhile answer from the
// heap while another thread still holds a few free slots.
#pragma once

#include "core/containers/SharedRef.h"
#include "core/containers/SparseIndexSet.h"
#include "core/memory/Allocator.h"
#include "core/memory/PoolKindTraits.h"
#include "core/threads/SpinMutex.h"

#include <cstdint>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace hlx {

struct PoolSlotStack;

// The kind-independent part of a fixed pool: slot storage and bookkeeping.
// Each pool's mutex and lists sit on cache lines of their own: the pools are
// made one after another on the heap, and a pool the workers take slots from
// many times per build would otherwise share its line with one the main
// thread uses, so that every lock of either missed the cache.
class alignas(64) FixedPoolCore {
 public:
  using Teardown = void (*)(void* slot);

  // `zeroed`: every new storage starts with all bytes zero (a pool that
  // keeps objects made tells from a slot's own flag whether one is there).
  // `takenBytes`: the bytes at a slot's start that its taker writes, which
  // a take asks the memory for (0: the whole slot). A kind kept made and
  // destroyed on the workers (a model: taken on the main thread, built on
  // a worker) names its slots' header only: the taker writes the control
  // block and the flag, and the object's lines stay in the cache of the
  // worker that made it for the one that builds into it. A kept kind whose
  // taker sets only its first fields (a recipe: PoolTakerWrites) names the
  // header and those fields.
  FixedPoolCore(uint64_t slotSize, uint64_t slotAlignment, int32_t capacity, Teardown teardown, bool zeroed = false,
                uint64_t takenBytes = 0);
  FixedPoolCore(const FixedPoolCore&) = delete;
  FixedPoolCore& operator=(const FixedPoolCore&) = delete;

  // Pools smaller than this keep no per-thread slots: their few slots would
  // sit idle on threads' stacks.
  static constexpr int32_t kMinCachedCapacity = 256;

  // A free slot (the most recently released first), or null when all are taken.
  void* TakeSlot();
  // Gives a slot back; it becomes the next one handed out by this thread.
  void GiveBack(void* slot);
  // Tears down every object in use (in dense order) and frees every slot;
  // storage is replaced only when the capacity changes.
  void Resize(int32_t capacity);
  // The exit routine's work: tear down the objects in use; the storage stays
  // and no slot is handed out or taken back afterwards.
  void TearDown();
  // Whether TearDown has run: the objects that were in slots are gone. Read
  // without the mutex: every pooled object's give-back asks it.
  bool TornDown() const { return tornDown_.load(std::memory_order_acquire); }

  // Whether `object` lies in one of this pool's slots; an object the pool
  // handed out from the general allocator does not. Compared as addresses:
  // a heap block may lie anywhere, further from the storage than a slot
  // number can count.
  bool Holds(const void* object) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(object);
    const uintptr_t start = reinterpret_cast<uintptr_t>(storage_);
    return storage_ != nullptr && at >= start &&
           static_cast<uint64_t>(at - start) < static_cast<uint64_t>(capacity()) * slotSize_;
  }
  // The number of a slot this pool Holds; meaningless for any other address.
  int32_t SlotNumber(const void* slot) const {
    return static_cast<int32_t>(static_cast<uint64_t>(static_cast<const uint8_t*>(slot) - storage_) / slotSize_);
  }
  void* Slot(int32_t number) const { return storage_ + number * slotSize_; }
  int32_t capacity() const { return slots_.capacity(); }
  // Slots that hold objects (or their control blocks); the free slots on
  // threads' stacks are not counted. Exact while no other thread takes or
  // gives back slots of this pool.
  int32_t inUse() const;
  const SparseIndexSet& slots() const { return slots_; }
  // Free slots in the depot (taken in the lists). Exact as inUse() is.
  int32_t spilled() const { return depotCount_.load(std::memory_order_relaxed); }
  const uint8_t* storage() const { return storage_; }

  // Gives back every slot of an ending thread's stack of this pool.
  void ReturnStack(PoolSlotStack& stack);

 private:
  void Create(int32_t capacity);
  void Release();
  void TearDownInUse();
  void* TakeLocked();
  // Asks the memory for the lines a taker writes of the slot taken now, of
  // the one handed out next and of one further down a thread's stack (none
  // for a null one).
  void PrefetchTaken(const void* taken, const void* next, const void* further = nullptr) const;
  void GiveBackLocked(void* slot);
  // The calling thread's stack of this pool's slots, or null when the pool
  // keeps none or the thread's stacks are gone (it is ending).
  PoolSlotStack* ThreadStack();
  // Moves up to a batch of free slots onto `stack` (empty), from the depot
  // first; how many.
  int32_t Refill(PoolSlotStack& stack);
  // Moves the older half of `stack` (full) to the depot.
  void Spill(PoolSlotStack& stack);
  // Read on every take and give-back, written only at creation, Resize and
  // exit: kept off the line the mutex and lists bounce on.
  uint8_t* storage_ = nullptr;
  uint64_t slotSize_;
  uint64_t takenBytes_;
  uint64_t slotAlignment_;
  Teardown teardown_;
  bool zeroed_;
  int32_t stackIndex_ = -1;  // the pool's place in every thread's stacks, or -1
  int32_t stackDepth_ = 0;   // 0 while the pool keeps no per-thread slots
  // Bumped by Resize: a thread's stack of an older generation holds slots
  // the Resize has freed already, and is dropped at its next use.
  std::atomic<uint32_t> generation_{0};
  std::atomic<bool> tornDown_{false};  // written under mutex_

  // Guards slots_. Every thread that builds pooled objects takes it once per
  // batch of slots for a few stores: a spinning mutex, not a sleeping one.
  alignas(64) SpinMutex mutex_;
  SparseIndexSet slots_;
  // Free slots spilled from threads' stacks, the newest last; room for every
  // slot. Guarded by mutex_ (the count is read without it by inUse()).
  void** depot_ = nullptr;
  std::atomic<int32_t> depotCount_{0};
};

// A slot's control block: counts, the slot it lives in and the object after it.
template <typename T, typename Pool>
class PooledControlBlock final : public SharedControlBlock {
 public:
  PooledControlBlock(void* slot, T* object) : slot(slot), object(object) {}
  bool Dispose() override {
    if constexpr (PoolHandsOffDisposal<T>::value) {
      if (PoolHandsOffDisposal<T>::HandOff(*object, *this, &DisposeHandedOff)) return false;
    }
    DisposeHere();
    return true;
  }
  // A pool that keeps objects made makes the next one here, on the thread
  // that destroys the last one.
  void DisposeHere() {
    object->~T();
    if constexpr (Pool::kKeepsMade) new (object) T();
  }
  void Destroy() override {
    void* mySlot = slot;
    this->~PooledControlBlock();
    Pool::Get().GiveBack(mySlot);
  }

  void* slot;
  T* object;

 private:
  static void DisposeHandedOff(SharedControlBlock& block) {
    static_cast<PooledControlBlock&>(block).DisposeHere();
    block.ReleaseWeak();
  }
};

template <typename T, int32_t Capacity>
class FixedPool {
 public:
  static FixedPoolCore& Get() {
    static FixedPoolCore* pool = [] {
      // The slot's header, then the object aligned after the flag.
      constexpr uint64_t kObjectAt = (sizeof(Block) + sizeof(uint8_t) + alignof(T) - 1) / alignof(T) * alignof(T);
      constexpr uint64_t kTakenBytes = !kKeepsMade                        ? 0
                                       : PoolHandsOffDisposal<T>::value   ? sizeof(Block) + sizeof(uint8_t)
                                       : PoolTakerWrites<T>::bytes != 0 ? kObjectAt + PoolTakerWrites<T>::bytes
                                                                         : 0;
      auto* created = new FixedPoolCore(sizeof(Slot), alignof(Slot), Capacity, &TeardownSlot, kKeepsMade, kTakenBytes);
      std::atexit(&ExitRoutine);
      return created;
    }();
    return *pool;
  }

  static constexpr bool kKeepsMade = PoolKeepsObjectsMade<T>::value;

  // A new object from a slot, or from the heap when the pool is full; an
  // empty reference only when the heap fails too. A pool that keeps objects
  // made hands out the one its slot holds when no arguments are given.
  template <typename... Args>
  static SharedRef<T> Acquire(Args&&... args) {
    void* slot = Get().TakeSlot();
    SharedControlBlock* block = nullptr;
    T* object = nullptr;
    bool taken = false;  // the slot's kept object serves as it is
    if (slot != nullptr) {
      auto* s = static_cast<Slot*>(slot);
      object = reinterpret_cast<T*>(&s->object);
      block = new (&s->block) Block(slot, object);
      if constexpr (kKeepsMade) {
        taken = s->made != 0 && sizeof...(Args) == 0;
        if (s->made != 0 && !taken) object->~T();
        s->made = 1;
      }
    } else {
      void* memory = AllocateAligned(sizeof(HeapBlock), alignof(HeapBlock) < 8 ? 8 : alignof(HeapBlock));
      if (memory == nullptr) return SharedRef<T>();
      auto* heap = new (memory) HeapBlock();
      object = heap->object();
      block = heap;
    }
    if (!taken) new (object) T(std::forward<Args>(args)...);
    SharedRef<T> ref = SharedRef<T>::Adopt(block, object);
    SetSharedSelf<T>(ref);
    return ref;
  }

  static void Resize(int32_t capacity) { Get().Resize(capacity); }

 private:
  using Block = PooledControlBlock<T, FixedPool>;
  struct Slot {
    Block block;
    // Whether `object` holds a made object while the slot is free (pools
    // that keep objects made; zero in new storage).
    uint8_t made;
    alignas(T) unsigned char object[sizeof(T)];
  };
  // Control block and object in one heap block, given back with Free.
  class HeapBlock final : public SharedControlBlock {
   public:
    T* object() { return reinterpret_cast<T*>(&storage_); }
    bool Dispose() override {
      object()->~T();
      return true;
    }
    void Destroy() override {
      this->~HeapBlock();
      Free(this);
    }

   private:
    alignas(T) unsigned char storage_[sizeof(T)];
  };

  static void TeardownSlot(void* slot) {
    auto* s = static_cast<Slot*>(slot);
    // An object held only by weak references is already gone.
    if (s->block.useCount.load(std::memory_order_relaxed) > 0) {
      s->block.useCount.store(0, std::memory_order_relaxed);
      s->block.DisposeHere();
    }
  }
  static void ExitRoutine() { Get().TearDown(); }
};

// The deleter of single-ownership pooled objects: fromHeap is 0 for an object
// in a pool slot, 1 for one from the general allocator.
template <typename Pool>
struct PoolDeleter {
  uint8_t reserved = 0;
  uint8_t fromHeap = 0;

  template <typename T>
  void operator()(T* object) const {
    if (object == nullptr) return;
    if (fromHeap) {
      object->~T();
      Free(object);
      return;
    }
    // The pool's exit routine has already destroyed every object in its
    // slots; a holder released after it (a static made before the pool)
    // must not destroy its object a second time.
    if (Pool::Get().TornDown()) return;
    object->~T();
    Pool::Get().GiveBack(object);
  }
};

template <typename T, int32_t Capacity>
class FixedUniquePool {
 public:
  using Ptr = std::unique_ptr<T, PoolDeleter<FixedUniquePool>>;

  static FixedPoolCore& Get() {
    static FixedPoolCore* pool = [] {
      auto* created = new FixedPoolCore(sizeof(T), alignof(T), Capacity, &TeardownSlot);
      std::atexit(&ExitRoutine);
      return created;
    }();
    return *pool;
  }

  // A new object from a slot, or from the heap when the pool is full; null
  // only when the heap fails too.
  template <typename... Args>
  static Ptr Acquire(Args&&... args) {
    void* slot = Get().TakeSlot();
    PoolDeleter<FixedUniquePool> deleter;
    if (slot == nullptr) {
      slot = AllocateAligned(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
      if (slot == nullptr) return Ptr(nullptr, deleter);
      deleter.fromHeap = 1;
    }
    return Ptr(new (slot) T(std::forward<Args>(args)...), deleter);
  }

  static void Resize(int32_t capacity) { Get().Resize(capacity); }

 private:
  static void TeardownSlot(void* slot) { static_cast<T*>(slot)->~T(); }
  static void ExitRoutine() { Get().TearDown(); }
};

template <typename T, int32_t Capacity>
using PoolPtr = typename FixedUniquePool<T, Capacity>::Ptr;

}  // namespace hlx
