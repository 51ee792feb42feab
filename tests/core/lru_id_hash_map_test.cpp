// The id-keyed least-recently-used map of the provider caches: eviction
// order under the budget, replacement without eviction, the age sweep that
// spares recent and externally held entries, and nodes that stay in the
// object's own buffer.
#include <gtest/gtest.h>

#include <vector>

#include "core/containers/LruIdHashMap.h"

namespace hlx {
namespace {

struct Texture {
  int32_t id = 0;
};

SharedRef<Texture> Made(int32_t id) {
  SharedRef<Texture> t(MakeShared<Texture>());
  t->id = id;
  return t;
}

template <typename Map>
std::vector<uint64_t> Order(const Map& map) {
  std::vector<uint64_t> ids;
  for (auto* e = map.Oldest(); e != nullptr; e = e == map.Newest() ? nullptr : e->newer) ids.push_back(e->id);
  return ids;
}

TEST(LruIdHashMap, TheThirtyThirdTextureEvictsTheLeastRecentlyUsedNotTheOneJustRead) {
  LruIdHashMap<Texture, 32> map(32);
  for (int32_t id = 0; id < 32; ++id) map.Insert(Made(id), static_cast<uint64_t>(id));
  EXPECT_EQ(map.Remaining(), 0);
  ASSERT_TRUE(map.Get(0).ref);  // 0 was the least recently used; now 1 is
  map.Insert(Made(32), 32);
  EXPECT_EQ(map.Size(), 32u);
  EXPECT_TRUE(map.Get(0).ref) << "the entry read just before stays";
  EXPECT_FALSE(map.Get(1).ref) << "the least recently used goes";
  EXPECT_EQ(map.Get(32).ref->id, 32);
  EXPECT_EQ(map.Remaining(), 0);
  EXPECT_TRUE(map.NodesInline());
}

TEST(LruIdHashMap, ReinsertingAPresentKeyReplacesItWithoutEvicting) {
  LruIdHashMap<Texture, 4> map(4);
  for (int32_t id : {1, 2, 3, 4}) map.Insert(Made(id), static_cast<uint64_t>(id));
  SharedRef<Texture> old = map.Get(2).ref;
  map.Insert(Made(20), 2);
  EXPECT_EQ(map.Size(), 4u);
  EXPECT_EQ(Order(map), (std::vector<uint64_t>{1, 3, 4, 2}));
  EXPECT_EQ(map.Get(2).ref->id, 20);
  EXPECT_EQ(old.UseCount(), 1) << "the replaced reference was released";
  EXPECT_EQ(map.Remaining(), 0);
}

TEST(LruIdHashMap, AnAbsentKeyAnswersTheStaticEmptyEntry) {
  LruIdHashMap<Texture, 4> map(4);
  using Map = LruIdHashMap<Texture, 4>;
  const auto& entry = map.Get(7);
  EXPECT_EQ(&entry, &Map::Empty());
  EXPECT_FALSE(entry.ref);
  EXPECT_EQ(entry.ref.block(), nullptr);
}

TEST(LruIdHashMap, EraseGivesTheWeightBackAndReleasesTheReference) {
  LruIdHashMap<Texture, 4> map(4);
  SharedRef<Texture> held = Made(5);
  map.Insert(held, 5);
  EXPECT_EQ(map.Remaining(), 3);
  EXPECT_EQ(held.UseCount(), 2);
  map.Erase(5);
  map.Erase(5);  // absent: nothing
  EXPECT_EQ(map.Remaining(), 4);
  EXPECT_EQ(held.UseCount(), 1);
  map.Insert(Made(6), 6);
  map.Clear();
  EXPECT_EQ(map.Size(), 0u);
  EXPECT_EQ(map.Remaining(), 4);
}

// Entries used within the last n sweeps stay, and so does every entry whose
// object is still held elsewhere, whatever its age.
TEST(LruIdHashMap, SweepKeepsRecentlyUsedAndExternallyHeldEntries) {
  struct Case {
    uint64_t maximumAge;
    int sweepsAfterUse;
    bool held;
    bool stays;
  };
  // The entry is used at tick 0; sweepsBefore sweeps pass that drop nothing,
  // then one sweep with the case's maximum age, at age sweepsBefore + 1.
  const Case cases[] = {
      {3, 1, false, true},  {3, 2, false, false}, {3, 2, true, true},   {1, 0, false, false},
      {2, 0, false, true},  {0, 0, false, false}, {0, 0, true, true},   {10, 8, false, true},
      {10, 9, false, false},
  };
  for (const Case& c : cases) {
    LruIdHashMap<Texture, 8> map(8);
    SharedRef<Texture> keep = Made(1);
    map.Insert(keep, 1);
    if (!c.held) keep.Reset();
    for (int i = 0; i < c.sweepsAfterUse; ++i) map.Sweep(1000);
    map.Sweep(c.maximumAge);
    EXPECT_EQ(map.Peek(1) != nullptr, c.stays)
        << "age " << c.maximumAge << " sweeps " << c.sweepsAfterUse << " held " << c.held;
  }
}

TEST(LruIdHashMap, SweepStopsAtTheFirstYoungEntry) {
  LruIdHashMap<Texture, 8> map(8);
  map.Insert(Made(1), 1);
  map.Sweep(100);
  map.Sweep(100);
  map.Insert(Made(2), 2);  // tick 2
  map.Insert(Made(3), 3);
  map.Get(1);  // 1 used again at tick 2: now the newest
  map.Sweep(1);  // tick 3: every entry is 1 old
  EXPECT_EQ(map.Size(), 0u);
  map.Insert(Made(4), 4);  // tick 3
  map.Sweep(100);
  map.Insert(Made(5), 5);  // tick 4
  map.Sweep(2);            // tick 5: 4 is 2 old, 5 only 1
  EXPECT_EQ(Order(map), (std::vector<uint64_t>{5}));
}

TEST(LruIdHashMap, AnUnbudgetedMapNeverEvicts) {
  LruIdHashMap<Texture, 4> map(0);
  for (int32_t id = 0; id < 10; ++id) map.Insert(Made(id), static_cast<uint64_t>(id));
  EXPECT_EQ(map.Size(), 10u);
  EXPECT_EQ(map.Capacity(), 0);
  EXPECT_EQ(map.Remaining(), 0);
  EXPECT_FALSE(map.NodesInline()) << "past its buffer an unbudgeted map takes heap nodes";
  map.Clear();
}

}  // namespace
}  // namespace hlx
