// AreaGroupTable, AreaSlotGroup and PagedItem: the renderer's paged items --
// things that each occupy a rectangular cell of a shared page (a GPU-side
// object) -- grouped by the page that holds them, and the order in which
// they are placed again after the pages went.
//
// A slot group hands out a rectangle of its page per 64-bit key and keeps
// one slot per placed item: the item itself (shared with whoever uses it),
// its resource record (use count, evict-at-once byte), the key of its
// rectangle and an eviction time. The renderer's tick evicts slots that
// nobody but the group holds and that stayed idle for the group's delay
// (EvictIdle); releasing the renderer's GPU resources empties every group
// and rebuilds the ordered item list largest first (ReleaseAndReorder), so
// that the big items find room first when they are placed again.
//
// Ownership: the table owns its groups (shared, a user may keep one a little
// longer), a group shares its items; resource records are the items' and
// are only borrowed. Times are steady-clock nanoseconds in int64, with
// kNoTime for none. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace hlx {

inline constexpr int64_t kNoTime = INT64_MIN;

// A rectangle of a page in its cells' units.
struct AreaRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The record of one cell of a page: the item's size and its four margins
// (m0, m1, m2, m3; null: none).
struct AreaCellRecord {
  int32_t width = 0, height = 0;
  const int32_t* margins = nullptr;
};

// The shared page that items occupy cells of.
struct AreaPage {
  std::vector<AreaCellRecord> cells;
};

struct PagedItem {
  // Key bit that keeps an item out of the reordered list.
  static constexpr int64_t kNotReorderedBit = int64_t{1} << 17;

  int64_t key = -1;  // negative: no key
  std::shared_ptr<AreaPage> page;
  int32_t slotIndex = -1;
  int32_t cellIndex = -1;
  uint8_t needsPlacement = 0;

  // (m0 + width + m2) x (m3 + m1 + height) of the item's current cell; 0
  // without a page or with a cell index outside it.
  int64_t Area() const;
  // Takes the item out of its page; it waits to be placed again.
  void Evict();
};

// What a slot's item tells about its use.
struct SlotResource {
  int32_t useCount = 0;  // > 0: in use
  uint8_t evictAtOnce = 0;
};

class AreaSlotGroup {
 public:
  struct SlotEntry {
    std::shared_ptr<PagedItem> item;
    SlotResource* resource = nullptr;  // borrowed from the item
  };

  // One tick of idle eviction at `now` (see the header block).
  void EvictIdle(int64_t now);
  // Frees slot i: its rectangle goes back to the free list, its item goes.
  void EvictSlot(size_t slot);

  std::shared_ptr<AreaPage> page;
  int32_t freeArea = 0;
  std::vector<AreaRect> freeRects;
  std::map<int64_t, AreaRect> keyMap;
  std::vector<uint32_t> activeSlots;
  std::vector<SlotEntry> slots;
  std::vector<int64_t> slotKeys;
  std::vector<int64_t> slotTimes;
  std::vector<uint32_t> freeSlots;  // a stack; capacity grows by 33
  int32_t releaseDelayMs = 0;
};

class AreaGroupTable {
 public:
  static constexpr int64_t kSweepPeriodNs = int64_t{300} * 1000000000;

  // The tick's share: idle eviction in every group, empty groups dropped,
  // and the sweep deadline moved on once it has passed.
  void EvictIdle(int64_t now);
  // Empties every group, takes every item out of its page and appends the
  // items with a usable key to `orderedItems`, largest area first (equal
  // areas in the order met).
  void ReleaseAndReorder();

  int64_t deadline = 0;
  uint64_t words[3] = {0, 0, 0};
  int32_t count = 0;
  std::vector<std::shared_ptr<AreaSlotGroup>> groups;
  std::vector<std::shared_ptr<PagedItem>> orderedItems;
  std::vector<std::function<void()>> callbacks[2];
};

}  // namespace hlx
