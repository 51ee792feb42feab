// Pooled definition objects: slots in order, the heap when full, the slot
// released last reused first, block-pool objects, the self reference.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/EnvironmentDefinition.h"

namespace hlx {
namespace {

TEST(DefinitionPool, FullPoolOverflowsToTheHeapAndReusesTheLastReleasedSlot) {
  FixedPoolCore& pool = GetDefinitionPool<EnvironmentDefinition>();
  ASSERT_EQ(pool.capacity(), EnvironmentDefinition::kPoolSlots);
  const int32_t before = pool.inUse();
  std::vector<DefinitionRef<EnvironmentDefinition>> held;
  for (int32_t i = before; i < pool.capacity(); ++i) held.push_back(MakePooledDefinition<EnvironmentDefinition>(nullptr, i));
  ASSERT_EQ(pool.inUse(), pool.capacity());
  auto isPooled = [&pool](const void* object) { return pool.Holds(object); };
  // Every slot taken: the next one comes from the heap and is freed there.
  DefinitionRef<EnvironmentDefinition> heap = MakePooledDefinition<EnvironmentDefinition>(nullptr, 99);
  ASSERT_TRUE(heap);
  EXPECT_EQ(heap->Id(), 99);
  EXPECT_EQ(pool.inUse(), pool.capacity());
  heap.Reset();
  EXPECT_EQ(pool.inUse(), pool.capacity());
  // A released slot is the next one handed out.
  ASSERT_GE(held.size(), 3u);
  const void* freed = held[1].get();
  EXPECT_TRUE(isPooled(freed));
  held[1].Reset();
  EXPECT_EQ(pool.inUse(), pool.capacity() - 1);
  DefinitionRef<EnvironmentDefinition> again = MakePooledDefinition<EnvironmentDefinition>(nullptr, -3);
  EXPECT_EQ(again.get(), freed);
  EXPECT_EQ(again->Id(), -3);  // a negative id is kept as it is
  held.clear();
  again.Reset();
  EXPECT_EQ(pool.inUse(), before);
}

TEST(DefinitionPool, SelfReferenceAndCounts) {
  DefinitionRef<EnvironmentDefinition> made = MakePooledDefinition<EnvironmentDefinition>(nullptr, 5);
  ASSERT_TRUE(made);
  EXPECT_EQ(made.UseCount(), 1);
  EXPECT_EQ(made.block()->weakCount.load(), 2);  // the owners together, and the self reference
  DefinitionRef<Definition> self = made->SharedThis();
  EXPECT_EQ(self.get(), static_cast<Definition*>(made.get()));
  EXPECT_EQ(made.UseCount(), 2);
}

TEST(DefinitionPool, BlockPoolTypesComeFromTheSharedBlocks) {
  std::vector<DefinitionRef<ParamOnlyDefinition>> made;
  for (int32_t i = 0; i < 50; ++i) made.push_back(MakePooledDefinition<ParamOnlyDefinition>(nullptr, i));
  for (int32_t i = 0; i < 50; ++i) {
    ASSERT_TRUE(made[i]);
    EXPECT_EQ(made[i]->Id(), i);
  }
  // Released on another thread than the one that made them.
  std::thread([&made] { made.clear(); }).join();
  EXPECT_TRUE(made.empty());
}

}  // namespace
}  // namespace hlx
