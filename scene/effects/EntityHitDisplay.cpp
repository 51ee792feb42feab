/*
 * Stores an entity's hit marks in a ring of slots and its bars in buckets sorted by rising
 * priority. AddHitMark takes a free slot through PlaceRoundRobin and, when none is free, lets the
 * mark's replace mode choose the slot to overwrite. Used bar buckets stay packed at the front:
 * SetBar stops its search at the first empty one, and RemoveBar closes the gap it makes. Code that
 * changes bars directly must keep that packing.
 */
#include "scene/effects/EntityHitDisplay.h"

#include <algorithm>

namespace hlx {

EntityHitDisplay::EntityHitDisplay(int32_t slots_, int32_t barCount, int32_t limit) {
  slotCount = std::clamp(slots_, 0, kMaxSlots);
  const int32_t buckets = std::clamp(barCount, 0, kMaxBars);
  // The clamped bar count serves twice, as the number of buckets and as the most entries one
  // bucket may hold; barLimit, kept as given, caps how many buckets can be in use when a new bar
  // type is added.
  barEntryLimit = buckets;
  barLimit = limit;
  slots.assign(static_cast<size_t>(slotCount), HitMarkSlot{});
  bars.assign(static_cast<size_t>(buckets), BarBucket{});
}

bool EntityHitDisplay::PlaceRoundRobin(int32_t now, int32_t& index) {
  if (slotCount <= 0) return false;
  // Looks at each slot at most once, starting at the cursor: with 4 slots and the cursor at 3 the
  // order is 3, 0, 1, 2. The cursor ends up just past the slot taken, or back where it began when
  // all are busy.
  for (int32_t looked = 0; looked < slotCount; ++looked) {
    const int32_t i = cursor;
    cursor = (i + 1) % slotCount;
    const HitMarkSlot& s = slots[static_cast<size_t>(i)];
    if (s.type == -1 || s.endTick <= now) {
      index = i;
      return true;
    }
  }
  return false;
}

void EntityHitDisplay::WriteSlot(int32_t index, int32_t type, int32_t value, int32_t extraA, int32_t extraB,
                                 int32_t duration, int32_t now, int32_t delay) {
  HitMarkSlot& s = slots[static_cast<size_t>(index)];
  s.type = type;
  s.value = value;
  s.extraA = extraA;
  s.extraB = extraB;
  s.duration = duration;
  // A mark added at tick 100 with delay 10 and duration 70 ends at 180, and its slot counts as
  // free from tick 180 itself.
  s.endTick = now + delay + duration;
}

void EntityHitDisplay::AddHitMark(HitDisplayDefinitions& defs, int32_t type, int32_t value, int32_t extraA,
                                  int32_t extraB, int32_t now, int32_t delay) {
  bool allBusy = slotCount > 0;
  bool allExpired = true;
  for (const HitMarkSlot& s : slots) {
    if (s.type == -1 || s.endTick <= now) allBusy = false;
    if (s.type != -1 && s.endTick > now) allExpired = false;
  }
  int32_t duration = 0;
  int32_t replaceMode = 0;
  const bool known = type != -1 && defs.HitMark(type, duration, replaceMode);
  if (type != -1 && !known) duration = kDefaultMarkDuration;
  if (slotCount <= 0) return;
  if (!allBusy || !known) {
    // Past this branch every slot is busy and the mark has a definition, which the replace modes
    // below rely on.
    if (allBusy) return;  // a blank mark or one without a definition never replaces
    // With no mark left running, the ring starts over so that the new mark takes slot 0.
    if (allExpired) cursor = 0;
    int32_t index = 0;
    if (PlaceRoundRobin(now, index)) WriteSlot(index, type, value, extraA, extraB, duration, now, delay);
    return;
  }
  int32_t index = -1;
  switch (replaceMode) {
    case -1:
      return;
    // Replaces the mark that ends soonest; on a tie the lowest index wins, so end ticks 120, 90,
    // 90 give slot 1.
    case 0:
      index = 0;
      for (int32_t i = 1; i < slotCount; ++i)
        if (slots[static_cast<size_t>(i)].endTick < slots[static_cast<size_t>(index)].endTick) index = i;
      break;
    // Replaces the smallest value, but only with a larger one: against 5, 3, 8 a new 4 takes the
    // second slot, while a new 3 is dropped.
    case 1:
      index = 0;
      for (int32_t i = 1; i < slotCount; ++i)
        if (slots[static_cast<size_t>(i)].value < slots[static_cast<size_t>(index)].value) index = i;
      if (slots[static_cast<size_t>(index)].value >= value) return;
      break;
    default:
      index = 0;
      break;
  }
  WriteSlot(index, type, value, extraA, extraB, duration, now, delay);
}

void EntityHitDisplay::SetBar(HitDisplayDefinitions& defs, int32_t barType, uint32_t start, int32_t byteA,
                              int32_t byteB, int32_t value) {
  HitBarDefinition d;
  if (!defs.Bar(barType, d)) return;
  const BarEntry fresh{d, start, byteA, byteB, value};
  int32_t lowerPriority = -1;
  int32_t nonEmpty = 0;
  for (size_t b = 0; b < bars.size(); ++b) {
    BarBucket& bucket = bars[b];
    if (bucket.empty()) break;
    if (bucket.front().definition.id == barType) {
      for (BarEntry& e : bucket) {
        // An update with a start tick already in the bucket overwrites that entry in place, so
        // repeating it adds nothing.
        if (e.startTick == start) {
          e = fresh;
          return;
        }
      }
      bool anyNotAbove = false;
      for (const BarEntry& e : bucket)
        if (e.startTick <= start) anyNotAbove = true;
      if (!anyNotAbove) {
        bucket.push_back(fresh);
        if (static_cast<int32_t>(bucket.size()) > barEntryLimit) bucket.erase(bucket.begin());
      } else if (static_cast<int32_t>(bucket.size()) < barEntryLimit) {
        bucket.insert(bucket.begin(), fresh);
      }
      return;
    }
    if (bucket.front().definition.priority < d.priority) lowerPriority = static_cast<int32_t>(b);
    ++nonEmpty;
  }
  if (nonEmpty >= barLimit) return;
  // The new bar goes right after the last bucket of lower priority: with 1, 3, 5 in use, a 4 lands
  // at index 2 and the 5 moves to index 3. A bar of equal priority goes before the one already
  // there.
  const int32_t at = lowerPriority + 1;
  const int32_t count = static_cast<int32_t>(bars.size());
  if (at >= count) return;
  // Runs from the back so that each bucket is copied before it is overwritten.
  for (int32_t b = count - 2; b >= at; --b) bars[static_cast<size_t>(b) + 1] = bars[static_cast<size_t>(b)];
  bars[static_cast<size_t>(at)].assign(1, fresh);
}

void EntityHitDisplay::RemoveBar(int32_t index) {
  const int32_t count = static_cast<int32_t>(bars.size());
  if (index < 0 || index >= count) return;
  for (int32_t b = index; b + 1 < count; ++b) bars[static_cast<size_t>(b)] = std::move(bars[static_cast<size_t>(b) + 1]);
  // Clearing the last bucket covers both cases: it was just moved from, or it is itself the one
  // being removed.
  bars.back().clear();
}

void EntityHitDisplay::RemoveBarType(int32_t barType) {
  for (size_t b = 0; b < bars.size(); ++b) {
    if (!bars[b].empty() && bars[b].front().definition.id == barType) {
      RemoveBar(static_cast<int32_t>(b));
      return;
    }
  }
}

}  // namespace hlx
