/*
 * Exercises the two ways items leave an AreaGroupTable: ReleaseAndReorder, which empties the table
 * into a list sorted by area, and EvictIdle, which retires unused slots one by one against a clock
 * in nanoseconds. Pages, items and groups are put together by hand, so no GL context is needed.
 * The eviction test is one running sequence: each EvictIdle call depends on the slot times left by
 * the call before it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "renderer/batches/AreaGroupTable.h"

namespace hlx {
namespace {

// A page whose cells have the given sizes and margins.
struct PageFixture {
  std::shared_ptr<AreaPage> page = std::make_shared<AreaPage>();
  // Owns the margin arrays, since a cell holds just a raw pointer to its own. Each is a separate
  // heap block, so the pointers stay valid as this vector grows.
  std::vector<std::unique_ptr<int32_t[]>> margins;
  // Takes at most four margins, the size of the array; any left out stay zero. Returns the new
  // cell's index in the page.
  int32_t AddCell(int32_t w, int32_t h, std::initializer_list<int32_t> m = {0, 0, 0, 0}) {
    margins.push_back(std::make_unique<int32_t[]>(4));
    int32_t i = 0;
    for (int32_t v : m) margins.back()[i++] = v;
    page->cells.push_back({w, h, margins.back().get()});
    return static_cast<int32_t>(page->cells.size()) - 1;
  }
};

std::shared_ptr<PagedItem> Item(PageFixture& f, int64_t key, int32_t w, int32_t h,
                                std::initializer_list<int32_t> m = {0, 0, 0, 0}) {
  auto item = std::make_shared<PagedItem>();
  item->key = key;
  item->page = f.page;
  item->cellIndex = f.AddCell(w, h, m);
  // Any value but -1 will do: the release test checks that it turns into -1.
  item->slotIndex = 0;
  return item;
}

// Every slot starts active and unscheduled, even one whose item is null.
std::shared_ptr<AreaSlotGroup> Group(std::vector<std::shared_ptr<PagedItem>> items) {
  auto group = std::make_shared<AreaSlotGroup>();
  for (size_t i = 0; i < items.size(); ++i) {
    group->slots.push_back({items[i], nullptr});
    group->slotTimes.push_back(kNoTime);
    group->activeSlots.push_back(static_cast<uint32_t>(i));
  }
  return group;
}

TEST(AreaGroupTable, ReleaseReordersLargestFirstAndKeepsTheOrderOfEqualAreas) {
  PageFixture f;
  auto small = Item(f, 1, 4, 4);                        // 16
  auto large = Item(f, 2, 10, 10);                      // 100
  auto margined = Item(f, 3, 4, 4, {1, 2, 3, 4});       // (1 + 4 + 3) x (4 + 2 + 4) = 80
  auto equalFirst = Item(f, 4, 2, 8);                   // 16, met after `small`
  // With areas of 2500 and 3600, this item and the next would head the list if a negative key or
  // the flag bit did not keep them out.
  auto noKey = Item(f, -5, 50, 50);
  auto notReordered = Item(f, PagedItem::kNotReorderedBit | 6, 60, 60);
  EXPECT_EQ(margined->Area(), 80);

  AreaGroupTable table;
  // The null item checks that a release copes with an empty slot.
  table.groups.push_back(Group({small, large, nullptr, noKey}));
  table.groups.push_back(Group({margined, equalFirst, notReordered}));
  table.count = 7;
  table.words[1] = 9;
  table.callbacks[0].push_back([] {});
  // The table holds the sole strong reference, so expiry proves the group was destroyed and not
  // just unlisted.
  std::weak_ptr<AreaSlotGroup> firstGroup = table.groups[0];
  table.ReleaseAndReorder();

  ASSERT_EQ(table.orderedItems.size(), 4u);
  EXPECT_EQ(table.orderedItems[0], large);
  EXPECT_EQ(table.orderedItems[1], margined);
  EXPECT_EQ(table.orderedItems[2], small);
  EXPECT_EQ(table.orderedItems[3], equalFirst);
  // Every item, reordered or not, is out of its page and waits for placement.
  for (const auto& item : {small, large, margined, equalFirst, noKey, notReordered}) {
    EXPECT_EQ(item->slotIndex, -1);
    EXPECT_EQ(item->cellIndex, -1);
    EXPECT_FALSE(item->page);
    EXPECT_EQ(item->needsPlacement, 1);
  }
  EXPECT_TRUE(table.groups.empty());
  EXPECT_TRUE(firstGroup.expired());
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.words[1], 0u);
  EXPECT_TRUE(table.callbacks[0].empty());
}

TEST(AreaGroupTable, AnEmptyTableLeavesTheOrderedListAsItWas) {
  AreaGroupTable table;
  auto kept = std::make_shared<PagedItem>();
  table.orderedItems.push_back(kept);
  table.ReleaseAndReorder();
  ASSERT_EQ(table.orderedItems.size(), 1u);
  EXPECT_EQ(table.orderedItems[0], kept);
}

TEST(AreaGroupTable, IdleSlotsAreScheduledThenEvictedAndInUseSlotsAreCancelled) {
  PageFixture f;
  auto idle = Item(f, 11, 8, 8);
  auto busy = Item(f, 12, 8, 8);
  SlotResource idleUse, busyUse;
  busyUse.useCount = 1;
  auto group = Group({idle, busy});
  group->slots[0].resource = &idleUse;
  group->slots[1].resource = &busyUse;
  group->slotKeys = {11, 12};
  group->keyMap[11] = AreaRect{0, 0, 8, 8};
  group->keyMap[12] = AreaRect{8, 0, 8, 8};
  group->releaseDelayMs = 5;
  AreaGroupTable table;
  table.groups.push_back(group);
  std::weak_ptr<PagedItem> idleWeak = idle;
  idle.reset();  // only the group holds it now
  // A reference held outside the group counts as use, so keeping this one would stop the slot from
  // being scheduled later on.
  busy.reset();

  table.EvictIdle(1000);
  // The delay is in milliseconds and the clock in nanoseconds: 1000 + 5,000,000 = 5,001,000. The
  // slot survives a sweep at exactly that time and goes at 5,001,001.
  EXPECT_EQ(group->slotTimes[0], 1000 + 5 * 1000000);
  EXPECT_EQ(group->slotTimes[1], kNoTime);  // in use: not scheduled
  EXPECT_EQ(table.deadline, 1000 + AreaGroupTable::kSweepPeriodNs);

  table.EvictIdle(1000 + 5 * 1000000);  // not later than the time: kept
  EXPECT_FALSE(idleWeak.expired());
  table.EvictIdle(1001 + 5 * 1000000);
  EXPECT_TRUE(idleWeak.expired());
  EXPECT_EQ(group->slotTimes[0], kNoTime);
  EXPECT_EQ(group->keyMap.count(11), 0u);
  ASSERT_EQ(group->freeRects.size(), 1u);
  // The evicted item's 8 x 8 rectangle returns to the free space.
  EXPECT_EQ(group->freeArea, 64);
  ASSERT_EQ(group->freeSlots.size(), 1u);
  EXPECT_EQ(group->freeSlots[0], 0u);
  ASSERT_EQ(group->activeSlots.size(), 1u);
  EXPECT_EQ(group->activeSlots[0], 1u);

  // A scheduled slot whose item is taken up again is cancelled.
  busyUse.useCount = 0;
  // Skips the 5 ms delay: the slot falls due at the sweep's own time, 2000000000, not 2005000000.
  busyUse.evictAtOnce = 1;
  table.EvictIdle(2000000000);
  EXPECT_EQ(group->slotTimes[1], 2000000000);
  // This second reference makes the next sweep clear the slot's time, although the slot is already
  // due by then.
  std::shared_ptr<PagedItem> user = group->slots[1].item;
  table.EvictIdle(2000000001);
  EXPECT_EQ(group->slotTimes[1], kNoTime);
  user.reset();
  // Two sweeps are needed: the first schedules the slot for 2000000002, and the second, being
  // later, evicts it.
  table.EvictIdle(2000000002);
  table.EvictIdle(2000000003);
  // The last active slot went: the group leaves the table.
  EXPECT_TRUE(table.groups.empty());
}

}  // namespace
}  // namespace hlx
