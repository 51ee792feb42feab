/*
 * Evicts idle items from shared pages and, when the pages go, queues items to be placed again.
 * Idle eviction spans at least two ticks: one that finds the slot idle gives it an eviction time,
 * a later one past that time frees it, and use seen in between cancels the wait. Slots, keys and
 * times are parallel lists joined by the slot index, so their order must stay aligned.
 */
#include "renderer/batches/AreaGroupTable.h"

#include <algorithm>

namespace hlx {

int64_t PagedItem::Area() const {
  if (!page || cellIndex < 0 || static_cast<size_t>(cellIndex) >= page->cells.size()) return 0;
  const AreaCellRecord& cell = page->cells[static_cast<size_t>(cellIndex)];
  static constexpr int32_t kNoMargins[4] = {0, 0, 0, 0};
  const int32_t* m = cell.margins != nullptr ? cell.margins : kNoMargins;
  // 64 bits: page sizes and margins come from data and must not overflow.
  const int64_t w = int64_t{m[0]} + cell.width + m[2];
  // A 10 x 20 cell with margins 1, 2, 3, 4 gives w = 1 + 10 + 3 = 14 and h = 4 + 2 + 20 = 26, an
  // area of 364.
  const int64_t h = int64_t{m[3]} + m[1] + cell.height;
  return w * h;
}

void PagedItem::Evict() {
  slotIndex = -1;
  page.reset();
  cellIndex = -1;
  needsPlacement = 1;
}

void AreaSlotGroup::EvictSlot(size_t slot) {
  slotTimes[slot] = kNoTime;
  const int64_t key = slot < slotKeys.size() ? slotKeys[slot] : -1;
  auto found = keyMap.find(key);
  if (found != keyMap.end()) {
    freeRects.insert(freeRects.begin(), found->second);
    freeArea += found->second.width * found->second.height;
    keyMap.erase(found);
  }
  slots[slot].item.reset();
  if (freeSlots.size() == freeSlots.capacity()) freeSlots.reserve(freeSlots.capacity() + 33);
  freeSlots.push_back(static_cast<uint32_t>(slot));
  auto active = std::find(activeSlots.begin(), activeSlots.end(), static_cast<uint32_t>(slot));
  if (active != activeSlots.end()) activeSlots.erase(active);
}

void AreaSlotGroup::EvictIdle(int64_t now) {
  // Slots added since the last tick start without a time; EvictSlot writes slotTimes by index and
  // relies on this length.
  if (slotTimes.size() < slots.size()) slotTimes.resize(slots.size(), kNoTime);
  for (size_t i = 0; i < slots.size(); ++i) {
    SlotEntry& entry = slots[i];
    // Only the group holding the item means nobody draws with it.
    const long holders = entry.item.use_count();
    if (slotTimes[i] == kNoTime) {
      if (entry.resource != nullptr && entry.resource->useCount <= 0 && entry.item && holders == 1) {
        // Milliseconds become nanoseconds: a delay of 2000 gives now + 2,000,000,000.
        // Evict-at-once gives now itself, and since eviction needs now > time, that slot still
        // goes on a later tick.
        slotTimes[i] = entry.resource->evictAtOnce != 0 ? now : now + int64_t{releaseDelayMs} * 1000000;
      }
      continue;
    }
    const bool inUse = holders > 1 || (entry.resource != nullptr && entry.resource->useCount > 0);
    if (inUse) {
      // The full delay starts again once the slot is next found idle.
      slotTimes[i] = kNoTime;
    } else if (now > slotTimes[i]) {
      EvictSlot(i);
    }
  }
}

void AreaGroupTable::EvictIdle(int64_t now) {
  for (size_t g = 0; g < groups.size();) {
    AreaSlotGroup* group = groups[g].get();
    if (group != nullptr) group->EvictIdle(now);
    if (group == nullptr || group->activeSlots.empty()) {
      // Erasing moves the next group into position g, so g advances only when a group stays.
      groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
    } else {
      ++g;
    }
  }
  // Counted from now rather than from the old deadline, so a late tick leaves no missed periods to
  // catch up.
  if (now > deadline) deadline = now + kSweepPeriodNs;
}

void AreaGroupTable::ReleaseAndReorder() {
  // 1. Groups of equal area, ascending.
  struct AreaBucket {
    int64_t area = 0;
    std::vector<std::shared_ptr<PagedItem>> items;
  };
  std::vector<AreaBucket> buckets;
  // 2. Every group is emptied; items with a usable key are bucketed.
  for (const std::shared_ptr<AreaSlotGroup>& group : groups) {
    if (!group) continue;
    group->page.reset();
    group->slotTimes.clear();
    for (AreaSlotGroup::SlotEntry& entry : group->slots) {
      if (!entry.item) continue;
      PagedItem& item = *entry.item;
      if (item.key >= 0 && (item.key & PagedItem::kNotReorderedBit) == 0) {
        // Must be read before Evict below, which drops the page and cell and would make the area
        // 0.
        const int64_t area = item.Area();
        auto at = std::lower_bound(buckets.begin(), buckets.end(), area,
                                   [](const AreaBucket& b, int64_t a) { return b.area < a; });
        // Keeps the buckets sorted and their areas unique: with 100 and 400 present, 250 stops at
        // 400 and is inserted before it, while a second 400 joins the existing bucket.
        if (at == buckets.end() || at->area > area) at = buckets.insert(at, AreaBucket{area, {}});
        at->items.push_back(entry.item);
      }
      // Items that were not bucketed are evicted too, so they also let go of their page.
      item.Evict();
    }
    group->slots.clear();
  }
  // 3.
  groups.clear();
  count = 0;
  callbacks[0].clear();
  callbacks[1].clear();
  // 4. Largest first.
  for (auto bucket = buckets.rbegin(); bucket != buckets.rend(); ++bucket) {
    // Only the buckets are walked backwards; items inside one keep the order they were met in,
    // after whatever the list already held.
    for (std::shared_ptr<PagedItem>& item : bucket->items) orderedItems.push_back(std::move(item));
  }
  // 5.
  words[0] = words[1] = words[2] = 0;
}

}  // namespace hlx
