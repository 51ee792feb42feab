// Hit marks and status bars above an entity.
#include <gtest/gtest.h>

#include <map>

#include "scene/effects/EntityHitDisplay.h"

namespace hlx {
namespace {

class TestHitDefinitions : public HitDisplayDefinitions {
 public:
  bool HitMark(int32_t type, int32_t& duration, int32_t& replaceMode) override {
    auto it = marks.find(type);
    if (it == marks.end()) return false;
    duration = it->second.first;
    replaceMode = it->second.second;
    return true;
  }
  bool Bar(int32_t type, HitBarDefinition& out) override {
    auto it = bars.find(type);
    if (it == bars.end()) return false;
    out = it->second;
    return true;
  }
  std::map<int32_t, std::pair<int32_t, int32_t>> marks;  // duration, replace mode
  std::map<int32_t, HitBarDefinition> bars;
};

TEST(EntityHitDisplayTest, HitMarkReplaceModesWhenAllSlotsBusy) {
  TestHitDefinitions defs;
  defs.marks[1] = {50, 0};
  defs.marks[2] = {50, 1};
  defs.marks[3] = {50, -1};
  EntityHitDisplay d(3, 4, 4);
  d.AddHitMark(defs, 1, 30, 0, 0, 100, 0);   // ends 150
  d.AddHitMark(defs, 1, 20, 0, 0, 100, 10);  // ends 160
  d.AddHitMark(defs, 1, 40, 0, 0, 100, -20); // ends 130
  EXPECT_EQ(d.slots[2].endTick, 130);
  // Mode 0: the slot that ends first.
  d.AddHitMark(defs, 1, 99, 0, 0, 110, 0);
  EXPECT_EQ(d.slots[2].value, 99);
  EXPECT_EQ(d.slots[2].endTick, 160);
  // Mode 1: the smallest value, only when below the new one.
  d.AddHitMark(defs, 2, 10, 0, 0, 110, 0);
  EXPECT_EQ(d.slots[1].value, 20);
  d.AddHitMark(defs, 2, 25, 0, 0, 110, 0);
  EXPECT_EQ(d.slots[1].value, 25);
  // Mode -1 and a blank mark: dropped.
  d.AddHitMark(defs, 3, 1000, 0, 0, 110, 0);
  d.AddHitMark(defs, -1, 1000, 0, 0, 110, 0);
  for (const auto& s : d.slots) EXPECT_NE(s.value, 1000);
  // Everything expired: the cursor starts again at 0; no definition: 70 ticks.
  d.AddHitMark(defs, 9, 5, 0, 0, 1000, 0);
  EXPECT_EQ(d.slots[0].type, 9);
  EXPECT_EQ(d.slots[0].endTick, 1070);
  d.AddHitMark(defs, -1, 6, 0, 0, 1000, 0);
  EXPECT_EQ(d.slots[1].type, -1);
  EXPECT_EQ(d.slots[1].value, 6);
  EXPECT_EQ(d.slots[1].endTick, 1000);
}

TEST(EntityHitDisplayTest, BarEntriesAndPriorities) {
  TestHitDefinitions defs;
  defs.bars[1] = {1, 5, 0};
  defs.bars[2] = {2, 9, 0};
  defs.bars[3] = {3, 1, 0};
  EntityHitDisplay d(1, 3, 3);
  d.SetBar(defs, 1, 100, 0, 0, 10);
  d.SetBar(defs, 7, 100, 0, 0, 10);  // no definition
  d.SetBar(defs, 2, 100, 0, 0, 20);  // higher priority: after
  d.SetBar(defs, 3, 100, 0, 0, 30);  // lowest: first
  ASSERT_EQ(d.bars[0].size(), 1u);
  EXPECT_EQ(d.bars[0][0].definition.id, 3);
  EXPECT_EQ(d.bars[1][0].definition.id, 1);
  EXPECT_EQ(d.bars[2][0].definition.id, 2);
  // Same start tick: that entry only.
  d.SetBar(defs, 1, 100, 1, 2, 11);
  EXPECT_EQ(d.bars[1].size(), 1u);
  EXPECT_EQ(d.bars[1][0].value, 11);
  // Newer: to the front while below the limit.
  d.SetBar(defs, 1, 120, 0, 0, 12);
  d.SetBar(defs, 1, 130, 0, 0, 13);
  EXPECT_EQ(d.bars[1].size(), 3u);
  EXPECT_EQ(d.bars[1][0].value, 13);
  // Older than all: to the end, and the first (newest) goes when too long.
  d.SetBar(defs, 1, 50, 0, 0, 5);
  ASSERT_EQ(d.bars[1].size(), 3u);
  EXPECT_EQ(d.bars[1][0].value, 12);
  EXPECT_EQ(d.bars[1][2].value, 5);
  // Removing bar 0 of three moves the others forward.
  d.RemoveBar(0);
  EXPECT_EQ(d.bars[0][0].definition.id, 1);
  EXPECT_EQ(d.bars[1][0].definition.id, 2);
  EXPECT_TRUE(d.bars[2].empty());
  d.RemoveBarType(2);
  EXPECT_TRUE(d.bars[1].empty());
  d.RemoveBar(99);  // out of range: no change
}

}  // namespace
}  // namespace hlx
