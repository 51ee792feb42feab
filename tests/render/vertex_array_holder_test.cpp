// The vertex-array holder pool without a GL context: slots handed out and
// taken back, a freed slot reused, heap holders once every slot is taken,
// and a slot that stays taken while a weak reference keeps its counts.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexArrayCache.h"

namespace hlx {
namespace {

TEST(VertexArrayHolders, SlotsAreHandedOutReusedAndTheHeapTakesOverWhenFull) {
  VertexArrayHolderPool& pool = VertexArrayHolderPool::Instance();
  const size_t freeAtStart = pool.FreeSlots();
  ASSERT_LE(freeAtStart, VertexArrayHolderPool::kSlots);

  std::vector<std::shared_ptr<VertexArray>> holders;
  holders.reserve(freeAtStart + 2);
  std::set<const void*> addresses;
  for (size_t i = 0; i < freeAtStart; ++i) {
    holders.push_back(MakeVertexArrayHolder());
    ASSERT_TRUE(pool.Owns(holders.back().get())) << "holder " << i << " should come from the pool";
    addresses.insert(holders.back().get());
  }
  EXPECT_EQ(addresses.size(), freeAtStart) << "every live holder has its own slot";
  EXPECT_EQ(pool.FreeSlots(), 0u);

  // Past the last slot: the heap, and a usable record all the same.
  holders.push_back(MakeVertexArrayHolder());
  EXPECT_FALSE(pool.Owns(holders.back().get()));
  EXPECT_EQ(holders.back()->name, 0u);
  holders.back()->name = 7;
  holders.pop_back();  // a heap holder goes back to the heap
  EXPECT_EQ(pool.FreeSlots(), 0u);

  // A freed slot is the next one taken.
  const void* freed = holders[freeAtStart / 2].get();
  holders[freeAtStart / 2].reset();
  EXPECT_EQ(pool.FreeSlots(), 1u);
  std::shared_ptr<VertexArray> again = MakeVertexArrayHolder();
  EXPECT_EQ(again.get(), freed);
  EXPECT_EQ(again->name, 0u) << "a reused slot holds a fresh record";
  EXPECT_EQ(pool.FreeSlots(), 0u);

  holders.clear();
  again.reset();
  EXPECT_EQ(pool.FreeSlots(), freeAtStart);
}

TEST(VertexArrayHolders, ASlotReturnsOnlyWhenTheLastCountGoes) {
  VertexArrayHolderPool& pool = VertexArrayHolderPool::Instance();
  const size_t freeAtStart = pool.FreeSlots();
  std::shared_ptr<VertexArray> holder = MakeVertexArrayHolder();
  std::shared_ptr<VertexArray> second = holder;
  std::weak_ptr<VertexArray> watcher = holder;
  EXPECT_EQ(pool.FreeSlots(), freeAtStart - 1);
  holder.reset();
  second.reset();
  EXPECT_TRUE(watcher.expired());
  EXPECT_EQ(pool.FreeSlots(), freeAtStart - 1) << "the weak count still lives in the slot";
  watcher.reset();
  EXPECT_EQ(pool.FreeSlots(), freeAtStart);

  // Memory that is not a slot, or a slot already free, is refused.
  int outside = 0;
  EXPECT_FALSE(pool.Return(&outside));
  void* slot = pool.Take();
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(pool.Return(static_cast<unsigned char*>(slot) + 8)) << "not the start of a slot";
  EXPECT_TRUE(pool.Return(slot));
  EXPECT_FALSE(pool.Return(slot)) << "already free";
  EXPECT_EQ(pool.FreeSlots(), freeAtStart);
}

}  // namespace
}  // namespace hlx
