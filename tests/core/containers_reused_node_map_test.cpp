// ReusedNodeMap against std::map: the same additions and removals, mixed
// with finds and sweeps, leave the same entries; keys coming and going take
// nothing from the heap once the map has held its largest count; and a
// removed value lets go of what it held at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/ReusedNodeMap.h"
#include "tests/core/ThreadAllocationWatch.h"

namespace hlx {
namespace {

struct Kept {
  int32_t value = 0;
  std::shared_ptr<int> held;  // what a record may hold: let go of on removal
};

std::map<int32_t, int32_t> Entries(const ReusedNodeMap<int32_t, Kept, 8>& map) {
  std::map<int32_t, int32_t> out;
  for (const auto& [key, kept] : map.map) out[key] = kept.value;
  return out;
}

TEST(ReusedNodeMap, TheSameChangesLeaveTheEntriesOfAMap) {
  ReusedNodeMap<int32_t, Kept, 8> map;
  std::map<int32_t, int32_t> reference;
  uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % 40);
  };
  for (int step = 0; step < 2000; ++step) {
    const int32_t key = next();
    switch (step % 4) {
      case 0:
      case 1:
        // Find or add, then write.
        map.FindOrAdd(key).value = step;
        reference[key] = step;
        break;
      case 2:
        map.Remove(key);
        reference.erase(key);
        break;
      default:
        // A sweep of every odd value, as the passes drop what they did not see.
        for (auto it = map.map.begin(); it != map.map.end();) it = it->second.value % 2 != 0 ? map.Remove(it) : std::next(it);
        for (auto it = reference.begin(); it != reference.end();) {
          it = it->second % 2 != 0 ? reference.erase(it) : std::next(it);
        }
        break;
    }
    ASSERT_EQ(Entries(map), reference) << "step " << step;
    const Kept* found = map.Find(key);
    ASSERT_EQ(found != nullptr, reference.count(key) != 0) << "step " << step;
    ASSERT_LE(map.spare.size(), 8u) << "no more spare nodes than the bound";
  }
  // A key added again starts from a default value, not the removed one's.
  map.FindOrAdd(100).value = 5;
  map.Remove(100);
  EXPECT_EQ(map.FindOrAdd(100).value, 0);
}

TEST(ReusedNodeMap, KeysComingAndGoingTakeNothingFromTheHeapAndRemovedValuesLetGo) {
  ReusedNodeMap<const void*, Kept> map;
  map.map.reserve(64);
  std::vector<int> actors(40);
  const auto holder = std::make_shared<int>(1);
  // Thirty keys at a time, ten of them replaced by others every round, as
  // actors leave the view and others enter it.
  const auto round = [&](int r) {
    for (int i = 0; i < 30; ++i) {
      const void* key = &actors[static_cast<size_t>((i + r * 10) % 40)];
      Kept& kept = map.FindOrAdd(key);
      kept.value = r;
      kept.held = holder;
    }
    for (auto it = map.map.begin(); it != map.map.end();) it = it->second.value != r ? map.Remove(it) : std::next(it);
  };
  for (int r = 0; r < 4; ++r) round(r);
  EXPECT_EQ(map.map.size(), 30u);
  EXPECT_EQ(holder.use_count(), 31) << "the removed entries' values let go of what they held";
  if (!test::ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(8);
  watch.Start();
  for (int r = 4; r < 24; ++r) round(r);
  EXPECT_EQ(watch.Stop(), 0u) << "heap allocations over 20 rounds of keys coming and going";
  EXPECT_EQ(map.map.size(), 30u);
}

// Spare nodes made up front serve a kept map's first entries as well: up
// to that many keys at a time take nothing from the heap from the start.
TEST(ReusedNodeMap, SpareNodesMadeUpFrontServeTheFirstEntries) {
  ReusedNodeMap<uint64_t, Kept, 16> map;
  map.FindOrAdd(7).value = 3;
  map.MakeSpare(40);
  EXPECT_EQ(map.spare.size(), 16u) << "no more than the bound";
  ASSERT_NE(map.Find(7), nullptr) << "the entries held stay";
  EXPECT_EQ(map.Find(7)->value, 3);
  EXPECT_EQ(map.Find(0), nullptr) << "a made node holds no entry";
  if (!test::ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  test::ThreadAllocationWatch watch;
  watch.Start();
  for (uint64_t key = 100; key < 116; ++key) map.FindOrAdd(key).value = static_cast<int>(key);
  EXPECT_EQ(watch.Stop(), 0u) << "heap allocations of the first 16 keys after the first";
  EXPECT_EQ(map.map.size(), 17u);
  EXPECT_EQ(map.Find(115)->value, 115);
}

}  // namespace
}  // namespace hlx
