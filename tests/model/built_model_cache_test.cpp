#include <gtest/gtest.h>

#include <memory>

#include "model/RenderModel.h"
#include "model/cache/BuiltModelCache.h"

namespace hlx {
namespace {

SharedRef<RenderModel> NewModel() { return MakeShared<RenderModel>(); }

TEST(BuiltModelCache, KeysAgreeingInLowBitsAreDifferentEntries) {
  BuiltModelCache cache(16);
  auto a = NewModel(), b = NewModel();
  const uint64_t low = 0x1234;
  cache.Insert(low, a);
  cache.Insert((uint64_t{7} << 32) | low, b);
  cache.Insert((uint64_t{1} << 16) | low, b);
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_EQ(cache.Lookup(low).get(), a.get());
  EXPECT_EQ(cache.Lookup((uint64_t{7} << 32) | low).get(), b.get());
  EXPECT_FALSE(cache.Lookup((uint64_t{9} << 32) | low));
}

TEST(BuiltModelCache, EvictsTheLeastRecentlyStoredOrRead) {
  BuiltModelCache cache(128);
  for (uint64_t k = 0; k < 128; ++k) cache.Insert(k * 129, NewModel());  // same bucket for many keys
  EXPECT_EQ(cache.Room(), 0);
  ASSERT_TRUE(cache.Lookup(0));  // key 0 becomes the most recent
  cache.Insert(999999, NewModel());
  EXPECT_TRUE(cache.Contains(0));
  EXPECT_FALSE(cache.Contains(129));  // the oldest untouched key went
  EXPECT_EQ(cache.Size(), 128u);
  cache.Insert(888888, NewModel());
  EXPECT_FALSE(cache.Contains(258));
  EXPECT_EQ(cache.Room(), 0);
}

TEST(BuiltModelCache, ReinsertReplacesWithoutEvicting) {
  BuiltModelCache cache(3);
  cache.Insert(1, NewModel());
  cache.Insert(2, NewModel());
  cache.Insert(3, NewModel());
  auto replacement = NewModel();
  cache.Insert(2, replacement);
  EXPECT_EQ(cache.Room(), 0);
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_EQ(cache.Lookup(2).get(), replacement.get());
  EXPECT_EQ(cache.KeysInOrder(), (std::vector<uint64_t>{1, 3, 2}));
}

// A cache of room 2 holding A and B: C evicts A, the least recently used,
// and releases its reference; a key already held is replaced without
// taking room.
TEST(BuiltModelCache, ABudgetOfTwoEvictsTheLeastRecentlyUsedAndReinsertKeepsTheBudget) {
  BuiltModelCache cache(2);
  auto a = NewModel(), b = NewModel(), c = NewModel();
  cache.Insert(1, a);
  cache.Insert(2, b);
  EXPECT_EQ(cache.Room(), 0);
  cache.Insert(3, c);
  EXPECT_FALSE(cache.Contains(1));
  EXPECT_EQ(a.UseCount(), 1);  // the evicted entry's reference went
  EXPECT_EQ(cache.Room(), 0);
  auto d = NewModel();
  cache.Insert(2, d);
  EXPECT_EQ(cache.Room(), 0);
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_EQ(cache.Lookup(2).get(), d.get());
  EXPECT_TRUE(cache.Contains(3));
}

TEST(BuiltModelCache, AgingKeepsHeldModelsAndWalksPastThem) {
  BuiltModelCache cache(16);
  auto held = NewModel();
  cache.Insert(1, held);        // old, but held by a handle
  cache.Insert(2, NewModel());  // old, only the cache holds it
  cache.Age(3);
  cache.Age(3);
  cache.Insert(3, NewModel());  // young
  cache.Age(3);
  EXPECT_TRUE(cache.Contains(1));
  EXPECT_FALSE(cache.Contains(2));
  EXPECT_TRUE(cache.Contains(3));
  EXPECT_EQ(cache.Room(), 14);
  held = SharedRef<RenderModel>();
  cache.Age(3);
  EXPECT_FALSE(cache.Contains(1));
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(cache.Room(), 16);
}

}  // namespace
}  // namespace hlx
