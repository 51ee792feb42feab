#include "core/memory/FixedPool.h"

#include "tests/core/RecordingAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace hlx {
namespace {

int gLive = 0;
int gDestroyed = 0;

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
  const auto* object = reinterpret_cast<const uint8_t*>(ref.get());
  const uint8_t* storage = Pool::Get().storage();
  const uint64_t span = static_cast<uint64_t>(Pool::Get().capacity()) * 64 + 4096;
  if (object < storage || object >= storage + span) return -1;  // from the heap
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

}  // namespace
}  // namespace hlx
