// The least-recently-used map of the policy-1 store.
#include <gtest/gtest.h>

#include <vector>

#include "definitions/bulk/DefinitionPool.h"
#include "definitions/stores/LruDefinitionCache.h"

namespace hlx {
namespace {

DefinitionRef<Definition> Made(int32_t id) {
  return DefinitionRef<Definition>(MakePooledDefinition<ParamOnlyDefinition>(nullptr, id));
}

std::vector<int64_t> Order(const DefinitionLruMap& map) {
  std::vector<int64_t> ids;
  for (const DefinitionLruMap::Entry* e = map.Oldest(); e != nullptr && e->ref; e = e->next) {
    ids.push_back(static_cast<int64_t>(e->id));
  }
  return ids;
}

TEST(DefinitionLruMap, CapacityEvictsTheLeastRecentlyUsedWhoeverHoldsIt) {
  DefinitionLruMap map(4);
  DefinitionRef<Definition> heldA = Made(1);
  map.Put(heldA, 1);
  for (int32_t id : {2, 3, 4}) map.Put(Made(id), id);
  ASSERT_NE(map.Find(1), nullptr);  // A becomes the most recently used
  map.Put(Made(5), 5);              // evicts 2
  EXPECT_EQ(Order(map), (std::vector<int64_t>{3, 4, 1, 5}));
  EXPECT_EQ(map.FreeRoom(), 0);
  map.Put(Made(6), 6);
  map.Put(Made(7), 7);
  map.Put(Made(8), 8);  // A goes although the test holds it
  EXPECT_EQ(map.Find(1), nullptr);
  EXPECT_EQ(heldA->Id(), 1);  // the holder's copy stays valid
  // Lowering the capacity evicts at once; 0 removes the limit.
  map.SetCapacity(2);
  EXPECT_EQ(Order(map), (std::vector<int64_t>{7, 8}));
  map.SetCapacity(0);
  EXPECT_EQ(map.Size(), 0u);
  for (int32_t id = 0; id < 40; ++id) map.Put(Made(id), id);
  EXPECT_EQ(map.Size(), 40u);
  EXPECT_EQ(map.FreeRoom(), 0);
}

TEST(DefinitionLruMap, ReleaseOldStopsAtTheFirstYoungEntry) {
  DefinitionLruMap map(0);
  DefinitionRef<Definition> held = Made(2);
  map.Put(Made(1), 1);
  map.Put(held, 2);
  map.Put(Made(3), 3);
  for (int i = 0; i < 3; ++i) map.ReleaseOld(5);
  map.Put(Made(4), 4);  // young
  map.Put(Made(5), 5);
  for (int i = 0; i < 2; ++i) map.ReleaseOld(5);
  // Ticks 5: 1 and 3 are old and unheld, 2 is held; the walk stops at 4.
  EXPECT_EQ(Order(map), (std::vector<int64_t>{2, 4, 5}));
  held.Reset();
  map.ReleaseOld(5);  // tick 6: 2 goes now; 4 (stamped 3) is 3 old
  EXPECT_EQ(Order(map), (std::vector<int64_t>{4, 5}));
  EXPECT_EQ(map.UseTick(), 6u);
  // Age 0 takes every unheld entry; an empty map still ticks.
  map.ReleaseOld(0);
  EXPECT_EQ(map.Size(), 0u);
  map.ReleaseOld(0);
  EXPECT_EQ(map.UseTick(), 8u);
  // Clear keeps the tick; negative ids sort after the others.
  map.Put(Made(-1), DefinitionLruMap::KeyOf(-1));
  map.Put(Made(7), 7);
  map.Clear();
  EXPECT_EQ(map.Size(), 0u);
  EXPECT_EQ(map.UseTick(), 8u);
  EXPECT_GT(DefinitionLruMap::KeyOf(-1), DefinitionLruMap::KeyOf(7));
}

}  // namespace
}  // namespace hlx
