#include "core/memory/FixedPool.h"

#include "tests/core/RecordingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace hlx {
namespace {

// A kind whose pool keeps objects made: it counts how it is made and where.
struct MadeItem {
  static inline int made = 0;       // default-made
  static inline int given = 0;      // made from a value
  static inline int destroyed = 0;
  static inline std::thread::id madeOn;
  MadeItem() {
    ++made;
    madeOn = std::this_thread::get_id();
  }
  explicit MadeItem(int value) : value(value) { ++given; }
  ~MadeItem() { ++destroyed; }
  int value = -1;
};

}  // namespace

template <>
struct PoolKeepsObjectsMade<MadeItem> {
  static constexpr bool value = true;
};

namespace {

// A kind whose last release may leave its destruction to whoever takes it:
// while `taking` is set, the taken ones wait in `taken`.
struct HandedItem {
  static inline int made = 0;
  static inline int destroyed = 0;
  static inline bool taking = false;
  struct Taken {
    SharedControlBlock* block;
    void (*dispose)(SharedControlBlock&);
  };
  static inline std::vector<Taken> taken;
  HandedItem() { ++made; }
  ~HandedItem() { ++destroyed; }
  int value = -1;
};

}  // namespace

template <>
struct PoolKeepsObjectsMade<HandedItem> {
  static constexpr bool value = true;
};

template <>
struct PoolHandsOffDisposal<HandedItem> {
  static constexpr bool value = true;
  static bool HandOff(HandedItem&, SharedControlBlock& block, void (*dispose)(SharedControlBlock&)) {
    if (!HandedItem::taking) return false;
    HandedItem::taken.push_back({&block, dispose});
    return true;
  }
};

namespace {

std::atomic<int> gLive{0};  // counted from several threads
std::atomic<int> gDestroyed{0};

struct Item {
  explicit Item(int value) : value(value) { ++gLive; }
  ~Item() {
    --gLive;
    ++gDestroyed;
  }
  int value;
};

// Each test uses a pool kind of its own (the capacity tells them apart), so a
// test sees its pool fresh whatever ran before it in the same process.
template <int32_t N>
using ItemPool = FixedPool<Item, N>;

template <typename Pool>
int32_t SlotOf(const SharedRef<Item>& ref) {
  if (!Pool::Get().Holds(ref.get())) return -1;  // from the heap
  return Pool::Get().SlotNumber(ref.block());
}

TEST(FixedPool, FullPoolFallsBackToTheHeapAndSlotsComeBackLastFirst) {
  using Pool = ItemPool<2>;
  SharedRef<Item> a = Pool::Acquire(1);
  SharedRef<Item> b = Pool::Acquire(2);
  EXPECT_EQ(SlotOf<Pool>(a), 0);
  EXPECT_EQ(SlotOf<Pool>(b), 1);
  EXPECT_EQ(b->value, 2);
  {
    ScopedRecorder scope;
    SharedRef<Item> c = Pool::Acquire(3);
    ASSERT_TRUE(c);
    EXPECT_EQ(SlotOf<Pool>(c), -1);
    void* heapBlock = c.block();
    c.Reset();
    EXPECT_EQ(scope.recorder.OpsOn(heapBlock), "AF");
  }
  b.Reset();
  EXPECT_EQ(Pool::Get().inUse(), 1);
  SharedRef<Item> d = Pool::Acquire(4);
  EXPECT_EQ(SlotOf<Pool>(d), 1);
}

// Pool membership is decided on addresses: a heap block a whole number of
// 2^32 slots away from a slot must not pass for that slot.
TEST(FixedPool, HoldsOnlyAddressesInsideItsSlots) {
  using Pool = ItemPool<7>;
  const FixedPoolCore& pool = Pool::Get();
  const uintptr_t start = reinterpret_cast<uintptr_t>(pool.storage());
  const uintptr_t end = reinterpret_cast<uintptr_t>(pool.Slot(pool.capacity()));
  const uintptr_t slotSize = reinterpret_cast<uintptr_t>(pool.Slot(1)) - start;
  const uintptr_t wrap = static_cast<uintptr_t>(slotSize) << 32;
  const struct {
    uintptr_t address;
    bool held;
  } cases[] = {
      {start, true},
      {start + slotSize + 3, true},
      {end - 1, true},
      {end, false},
      {start - 1, false},
      {start + wrap, false},
      {start + wrap + slotSize, false},
      {start - wrap + slotSize, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pool.Holds(reinterpret_cast<const void*>(c.address)), c.held) << std::hex << c.address - start;
  }
  EXPECT_FALSE(pool.Holds(nullptr));
  SharedRef<Item> pooled = Pool::Acquire(1);
  EXPECT_TRUE(pool.Holds(pooled.get()));
  auto heap = std::make_unique<Item>(2);
  EXPECT_FALSE(pool.Holds(heap.get()));
}

// Slots of a cache line or more start on a line and fill whole lines, so
// that objects side by side, used by different threads at once, share no
// line; smaller slots stay packed.
template <size_t kBytes>
struct Sized {
  unsigned char bytes[kBytes];
};

TEST(FixedPool, SlotsOfALineOrMoreShareNoLine) {
  const struct {
    const char* what;
    const FixedPoolCore& pool;
    uintptr_t size;
    bool lineStart;  // the slots start on a line
  } cases[] = {
      {"24 bytes: packed", FixedUniquePool<Sized<24>, 4>::Get(), 24, false},
      {"64 bytes", FixedUniquePool<Sized<64>, 4>::Get(), 64, true},
      {"72 bytes", FixedUniquePool<Sized<72>, 4>::Get(), 128, true},
      {"200 bytes", FixedUniquePool<Sized<200>, 4>::Get(), 256, true},
      {"a shared object's, its control block before it", FixedPool<Sized<40>, 4>::Get(), 128, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uintptr_t first = reinterpret_cast<uintptr_t>(c.pool.Slot(0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.pool.Slot(1)) - first, c.size);
    if (c.lineStart) {
      EXPECT_EQ(first % 64, 0u);
    }
  }
  // The padded slots still hold what the pool hands out.
  using PaddedPool = FixedUniquePool<Sized<72>, 4>;
  using SharedPool = FixedPool<Sized<40>, 4>;
  auto padded = PaddedPool::Acquire();
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded.get_deleter().fromHeap, 0);
  EXPECT_TRUE(PaddedPool::Get().Holds(padded.get()));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(padded.get()) % 64, 0u);
  SharedRef<Sized<40>> shared = SharedPool::Acquire();
  ASSERT_TRUE(shared);
  EXPECT_TRUE(SharedPool::Get().Holds(shared.get()));
}

TEST(FixedPool, ReleasingTheFirstOfThreeSlotsReordersTheDenseList) {
  using Pool = ItemPool<3>;
  SharedRef<Item> refs[3] = {Pool::Acquire(0), Pool::Acquire(1), Pool::Acquire(2)};
  refs[0].Reset();
  const SparseIndexSet& slots = Pool::Get().slots();
  EXPECT_EQ(slots.count(), 2);
  EXPECT_EQ((std::vector<int32_t>(slots.dense(), slots.dense() + 3)), (std::vector<int32_t>{2, 1, 0}));
}

TEST(FixedPool, WeakReferenceKeepsTheSlotNotTheObject) {
  using Pool = ItemPool<4>;
  gDestroyed = 0;
  SharedRef<Item> ref = Pool::Acquire(7);
  WeakRef<Item> weak(ref);
  ref.Reset();
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(Pool::Get().inUse(), 1);
  EXPECT_FALSE(weak.Lock());
  weak = WeakRef<Item>();
  EXPECT_EQ(Pool::Get().inUse(), 0);
}

struct SelfAware : SharedFromThis<SelfAware> {};

TEST(FixedPool, PooledObjectsGetTheirWeakSelf) {
  SharedRef<SelfAware> ref = FixedPool<SelfAware, 2>::Acquire();
  EXPECT_EQ(ref->SharedThis().get(), ref.get());
  ref.Reset();
  EXPECT_EQ((FixedPool<SelfAware, 2>::Get().inUse()), 0);
}

TEST(FixedPool, ResizeTearsDownObjectsAndReplacesStorageOnlyForANewCapacity) {
  using Pool = ItemPool<5>;
  gLive = 0;
  SharedRef<Item> a = Pool::Acquire(1);
  SharedRef<Item> b = Pool::Acquire(2);
  const uint8_t* storage = Pool::Get().storage();
  // The references are dropped without a release: Resize has torn their
  // objects down and taken their slots back.
  auto forget = [](SharedRef<Item>& ref) { new (&ref) SharedRef<Item>(); };
  Pool::Resize(5);
  EXPECT_EQ(gLive, 0);
  EXPECT_EQ(Pool::Get().inUse(), 0);
  EXPECT_EQ(Pool::Get().storage(), storage);
  forget(a);
  forget(b);
  SharedRef<Item> c = Pool::Acquire(3);
  Pool::Resize(8);
  EXPECT_EQ(gLive, 0);
  EXPECT_EQ(Pool::Get().capacity(), 8);
  forget(c);
  EXPECT_EQ(SlotOf<Pool>(Pool::Acquire(4)), 0);
}

TEST(FixedPool, AcquireAndReleaseFromManyThreads) {
  using Pool = ItemPool<6>;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        SharedRef<Item> a = Pool::Acquire(i);
        SharedRef<Item> b = Pool::Acquire(i);
        EXPECT_EQ(a->value, i);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Pool::Get().inUse(), 0);
}

// The last release destroys the object and makes the next one on its own
// thread; an Acquire without arguments takes that one as it is, one with
// arguments makes its own; the heap's objects are made and destroyed as
// they come and go.
TEST(FixedPool, APoolThatKeepsObjectsMadeMakesTheNextWhereTheLastGoes) {
  using Pool = FixedPool<MadeItem, 2>;
  SharedRef<MadeItem> first = Pool::Acquire();
  EXPECT_EQ(MadeItem::made, 1);
  first->value = 7;
  const std::thread::id main = std::this_thread::get_id();
  std::thread([&] { first.Reset(); }).join();
  EXPECT_EQ(MadeItem::destroyed, 1);
  EXPECT_EQ(MadeItem::made, 2);
  EXPECT_NE(MadeItem::madeOn, main);

  SharedRef<MadeItem> again = Pool::Acquire();
  EXPECT_EQ(MadeItem::made, 2);  // the one the release made
  EXPECT_EQ(again->value, -1);
  SharedRef<MadeItem> other = Pool::Acquire(5);
  EXPECT_EQ(MadeItem::given, 1);
  EXPECT_EQ(other->value, 5);
  other.Reset();  // its slot now holds a made object
  EXPECT_EQ(MadeItem::made, 3);
  other = Pool::Acquire(6);
  EXPECT_EQ(MadeItem::destroyed, 3);  // the made one went first
  EXPECT_EQ(other->value, 6);

  SharedRef<MadeItem> heap = Pool::Acquire();
  ASSERT_FALSE(Pool::Get().Holds(heap.get()));
  EXPECT_EQ(MadeItem::made, 4);
  heap.Reset();
  EXPECT_EQ(MadeItem::destroyed, 4);
  EXPECT_EQ(MadeItem::made, 4);
  again.Reset();
  other.Reset();
  EXPECT_EQ(Pool::Get().inUse(), 0);
}

// A handed-off object stays whole, its slot taken, until its dispose runs
// on another thread, which destroys it, makes the next and gives the slot
// back once no weak reference is left; one not handed off goes at once.
TEST(FixedPool, AnObjectHandedOffIsDestroyedAndMadeAgainWhereItsDisposeRuns) {
  using Pool = FixedPool<HandedItem, 2>;
  SharedRef<HandedItem> item = Pool::Acquire();
  item->value = 7;
  HandedItem* object = item.get();
  WeakRef<HandedItem> weak(item);
  HandedItem::taking = true;
  item.Reset();
  HandedItem::taking = false;
  ASSERT_EQ(HandedItem::taken.size(), 1u);
  EXPECT_FALSE(weak.Lock());
  EXPECT_EQ(HandedItem::destroyed, 0);
  EXPECT_EQ(object->value, 7);
  EXPECT_EQ(Pool::Get().inUse(), 1);

  const HandedItem::Taken taken = HandedItem::taken.back();
  HandedItem::taken.clear();
  std::thread([taken] { taken.dispose(*taken.block); }).join();
  EXPECT_EQ(HandedItem::destroyed, 1);
  EXPECT_EQ(HandedItem::made, 2);
  EXPECT_EQ(object->value, -1);
  EXPECT_EQ(Pool::Get().inUse(), 1);  // the weak reference keeps the slot
  weak = WeakRef<HandedItem>();
  EXPECT_EQ(Pool::Get().inUse(), 0);

  // With no weak reference, the dispose gives the slot back itself: the
  // count it drops is the one the use references held.
  SharedRef<HandedItem> alone = Pool::Acquire();
  HandedItem::taking = true;
  alone.Reset();
  HandedItem::taking = false;
  ASSERT_EQ(HandedItem::taken.size(), 1u);
  EXPECT_EQ(Pool::Get().inUse(), 1);
  const HandedItem::Taken aloneTaken = HandedItem::taken.back();
  HandedItem::taken.clear();
  std::thread([aloneTaken] { aloneTaken.dispose(*aloneTaken.block); }).join();
  EXPECT_EQ(HandedItem::destroyed, 2);
  EXPECT_EQ(Pool::Get().inUse(), 0);

  // Not taken: destroyed and made again at once.
  SharedRef<HandedItem> other = Pool::Acquire();
  other.Reset();
  EXPECT_TRUE(HandedItem::taken.empty());
  EXPECT_EQ(HandedItem::destroyed, 3);
  EXPECT_EQ(Pool::Get().inUse(), 0);
}

TEST(FixedUniquePool, DeleterKnowsWhereTheObjectCameFrom) {
  using Pool = FixedUniquePool<Item, 1>;
  PoolPtr<Item, 1> pooled = Pool::Acquire(1);
  PoolPtr<Item, 1> heap = Pool::Acquire(2);
  EXPECT_EQ(pooled.get_deleter().fromHeap, 0);
  EXPECT_EQ(heap.get_deleter().fromHeap, 1);
  EXPECT_EQ(Pool::Get().inUse(), 1);
  heap.reset();  // never touches the pool
  EXPECT_EQ(Pool::Get().inUse(), 1);

  // A holder that takes a new object gives its old one back through the old
  // object's own deleter.
  PoolPtr<Item, 1> holder = Pool::Acquire(3);  // from the heap: the slot is taken
  EXPECT_EQ(holder.get_deleter().fromHeap, 1);
  holder = std::move(pooled);
  EXPECT_EQ(pooled.get(), nullptr);
  EXPECT_EQ(holder.get_deleter().fromHeap, 0);
  EXPECT_EQ(holder->value, 1);
  holder.reset();
  EXPECT_EQ(Pool::Get().inUse(), 0);
}

// Pools of kMinCachedCapacity slots or more keep freed slots on the freeing
// thread's stack. Those slots count as free, come back to the pool when the
// thread ends, and are never torn down as if they held an object.
TEST(FixedPool, ThreadStacksCountAsFreeAndGoBackWhenTheThreadEnds) {
  constexpr int32_t kSlots = 512;
  using Pool = ItemPool<kSlots>;
  static_assert(kSlots >= FixedPoolCore::kMinCachedCapacity);
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  std::thread worker([&] {
    std::vector<SharedRef<Item>> made;
    for (int i = 0; i < 40; ++i) made.push_back(Pool::Acquire(i));
    made.clear();  // onto this thread's stack, up to its depth
    std::unique_lock<std::mutex> guard(lock);
    step = 1;
    changed.notify_all();
    changed.wait(guard, [&] { return step == 2; });
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return step == 1; });
  }
  EXPECT_EQ(Pool::Get().inUse(), 0);
  EXPECT_GT(Pool::Get().slots().count(), 0);  // some sit on the worker's stack
  {
    std::lock_guard<std::mutex> guard(lock);
    step = 2;
  }
  changed.notify_all();
  worker.join();
  // Taken in the lists now are only the slots its full stack spilled, which
  // wait for the next refill.
  EXPECT_EQ(Pool::Get().slots().count(), Pool::Get().spilled());
  EXPECT_GT(Pool::Get().spilled(), 0);
  // Every slot is there for this thread: none of the pool's objects comes
  // from the heap.
  std::vector<SharedRef<Item>> all;
  for (int32_t i = 0; i < kSlots; ++i) all.push_back(Pool::Acquire(i));
  for (const SharedRef<Item>& ref : all) ASSERT_NE(SlotOf<Pool>(ref), -1);
  EXPECT_EQ(SlotOf<Pool>(Pool::Acquire(-1)), -1);
  EXPECT_EQ(Pool::Get().inUse(), kSlots);
  all.clear();
  EXPECT_EQ(Pool::Get().inUse(), 0);
}

// Resizes the Item pool of N slots while `first` and `second` hold two of
// its objects: the Resize tears them down, so their holders let go of them
// without destroying anything a second time.
template <int32_t N>
void ResizeTearingDown(PoolPtr<Item, N> first, PoolPtr<Item, N> second) {
  FixedUniquePool<Item, N>::Resize(N);
  (void)first.release();
  (void)second.release();
}

TEST(FixedPool, ResizeSkipsSlotsOnAnotherThreadsStackAndThatThreadDropsThem) {
  constexpr int32_t kSlots = 256;
  using Pool = FixedUniquePool<Item, kSlots>;
  gLive = 0;
  gDestroyed = 0;
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  std::thread worker([&] {
    {
      std::vector<PoolPtr<Item, kSlots>> made;
      for (int i = 0; i < 10; ++i) made.push_back(Pool::Acquire(i));
    }  // ten freed slots on this thread's stack
    std::unique_lock<std::mutex> guard(lock);
    step = 1;
    changed.notify_all();
    changed.wait(guard, [&] { return step == 2; });
    guard.unlock();
    // The stack is of the old generation: its slots were freed by Resize.
    std::vector<PoolPtr<Item, kSlots>> again;
    for (int i = 0; i < 10; ++i) again.push_back(Pool::Acquire(i));
    for (const auto& p : again) EXPECT_EQ(p.get_deleter().fromHeap, 0);
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return step == 1; });
  }
  ASSERT_EQ(gDestroyed, 10);
  // Two live objects of this thread; Resize destroys them and nothing else.
  ResizeTearingDown<kSlots>(Pool::Acquire(100), Pool::Acquire(101));
  EXPECT_EQ(gDestroyed, 12);
  EXPECT_EQ(gLive, 0);
  EXPECT_EQ(Pool::Get().inUse(), 0);
  {
    std::lock_guard<std::mutex> guard(lock);
    step = 2;
  }
  changed.notify_all();
  worker.join();
  EXPECT_EQ(gLive, 0);
  EXPECT_EQ(gDestroyed, 22);
  EXPECT_EQ(Pool::Get().slots().count(), 0);
  EXPECT_EQ(Pool::Get().inUse(), 0);
}

// A thread that frees more than its stack holds spills the rest into the
// pool's depot: those slots count as free, the next thread's refill takes
// them before the lists, and a Resize tears down only the live objects.
TEST(FixedPool, SpilledSlotsServeTheNextRefillAndAreNeverTornDown) {
  constexpr int32_t kSlots = 640;
  using Pool = FixedUniquePool<Item, kSlots>;
  gLive = 0;
  gDestroyed = 0;
  std::thread worker([] {
    std::vector<PoolPtr<Item, kSlots>> made;
    for (int i = 0; i < 100; ++i) made.push_back(Pool::Acquire(i));
  });
  worker.join();
  ASSERT_EQ(gDestroyed, 100);
  const int32_t spilled = Pool::Get().spilled();
  ASSERT_GT(spilled, 0);
  EXPECT_EQ(Pool::Get().inUse(), 0);
  // This thread's first take refills its empty stack, from the depot alone.
  PoolPtr<Item, kSlots> first = Pool::Acquire(100);
  PoolPtr<Item, kSlots> second = Pool::Acquire(101);
  const int32_t refilled = spilled - Pool::Get().spilled();
  EXPECT_GT(refilled, 1);
  EXPECT_LE(refilled, kSlots / 32);  // half a stack: a thread holds one slot in 16 at most
  EXPECT_EQ(Pool::Get().slots().count(), spilled);  // none came from the lists
  EXPECT_EQ(Pool::Get().inUse(), 2);
  ResizeTearingDown<kSlots>(std::move(first), std::move(second));
  EXPECT_EQ(gDestroyed, 102);
  EXPECT_EQ(gLive, 0);
  EXPECT_EQ(Pool::Get().spilled(), 0);
  EXPECT_EQ(Pool::Get().inUse(), 0);
}

TEST(FixedPool, ObjectsFreedOnOtherThreadsComeBackWhole) {
  constexpr int32_t kSlots = 1024;
  using Pool = ItemPool<kSlots>;
  // Each thread makes objects that the next thread frees, so slots move
  // between threads' stacks and the lists in both directions.
  constexpr int kThreads = 4;
  std::vector<std::vector<SharedRef<Item>>> handed(kThreads);
  std::vector<std::mutex> locks(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        std::vector<SharedRef<Item>> made;
        for (int i = 0; i < 30; ++i) made.push_back(Pool::Acquire(i));
        std::vector<SharedRef<Item>> taken;
        {
          std::lock_guard<std::mutex> guard(locks[static_cast<size_t>(t)]);
          taken.swap(handed[static_cast<size_t>(t)]);
        }
        taken.clear();
        std::lock_guard<std::mutex> guard(locks[static_cast<size_t>((t + 1) % kThreads)]);
        for (SharedRef<Item>& ref : made) handed[static_cast<size_t>((t + 1) % kThreads)].push_back(std::move(ref));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (auto& list : handed) list.clear();
  EXPECT_EQ(Pool::Get().inUse(), 0);
  std::vector<SharedRef<Item>> all;
  for (int32_t i = 0; i < kSlots; ++i) all.push_back(Pool::Acquire(i));
  int32_t fromHeap = 0;
  for (const SharedRef<Item>& ref : all) fromHeap += SlotOf<Pool>(ref) == -1 ? 1 : 0;
  // Only this thread's own stack may still hold slots; none is lost.
  EXPECT_EQ(fromHeap, 0);
  EXPECT_EQ(Pool::Get().inUse(), kSlots);
}

// At exit every object still in a slot is torn down once. The check runs in a
// child process: an exit handler registered before the pool exists runs after
// the pool's exit routine and reports what it saw.
struct ExitItem {
  ~ExitItem() { ++destroyed; }
  static inline int destroyed = 0;
};

// Two live shared objects, one object already gone whose slot a weak
// reference still holds, one live single-ownership object: four destructions.
void CheckExitTeardown() { std::_Exit(ExitItem::destroyed == 4 ? 0 : 10 + ExitItem::destroyed); }

TEST(FixedPoolDeathTest, ExitTearsDownLiveObjectsOnce) {
  auto child = [] {
    std::atexit(CheckExitTeardown);
    // Kept reachable so that leak checking sees nothing lost.
    static auto* kept = new SharedRef<ExitItem>[2];
    kept[0] = FixedPool<ExitItem, 4>::Acquire();
    kept[1] = FixedPool<ExitItem, 4>::Acquire();
    static auto* weakOnly = new WeakRef<ExitItem>(FixedPool<ExitItem, 4>::Acquire());
    (void)weakOnly;
    static auto* unique = new PoolPtr<ExitItem, 2>(FixedUniquePool<ExitItem, 2>::Acquire());
    (void)unique;
    if (ExitItem::destroyed != 1) std::_Exit(2);
    std::exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

void CheckLateHolder() { std::_Exit(ExitItem::destroyed == 1 ? 0 : 20 + ExitItem::destroyed); }

TEST(FixedPoolDeathTest, HolderDestroyedAfterTheExitRoutineTouchesLiveStorage) {
  auto child = [] {
    std::atexit(CheckLateHolder);
    // Made before the pool exists, so destroyed after the pool's exit routine.
    static SharedRef<ExitItem> later;
    later = FixedPool<ExitItem, 5>::Acquire();
    if (ExitItem::destroyed != 0) std::_Exit(2);
    std::exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// A single-ownership holder made before its pool is destroyed after the
// pool's exit routine, which has already destroyed the object: it is
// destroyed once, not again by the holder's deleter.
TEST(FixedPoolDeathTest, UniqueHolderDestroyedAfterTheExitRoutineDestroysNothingTwice) {
  auto child = [] {
    std::atexit(CheckLateHolder);
    static PoolPtr<ExitItem, 3> later;
    later = FixedUniquePool<ExitItem, 3>::Acquire();
    if (ExitItem::destroyed != 0) std::_Exit(2);
    std::exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// A thread still running at exit holds freed slots on its stack: the exit
// routine destroys the live object only.
void CheckStackedAtExit() { std::_Exit(ExitItem::destroyed == 3 ? 0 : 30 + ExitItem::destroyed); }

TEST(FixedPoolDeathTest, ExitSkipsSlotsOnARunningThreadsStack) {
  auto child = [] {
    std::atexit(CheckStackedAtExit);
    using Pool = FixedUniquePool<ExitItem, 256>;
    static auto* kept = new PoolPtr<ExitItem, 256>(Pool::Acquire());
    (void)kept;
    static std::atomic<bool> freed{false};
    std::thread([] {
      {
        PoolPtr<ExitItem, 256> a = Pool::Acquire();
        PoolPtr<ExitItem, 256> b = Pool::Acquire();
      }
      freed.store(true);
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }).detach();
    while (!freed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ExitItem::destroyed != 2) std::_Exit(2);
    std::exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hlx
