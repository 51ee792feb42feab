// EntityHitDisplay: the hit marks and status bars shown above one entity.
//
// Hit marks live in a fixed ring of slots (a slot whose end tick has passed
// counts as free); when every slot is busy the mark's definition says what
// to replace. Bars are a fixed array of buckets in display order, each a
// list of entries (newest first) of one bar type; bar types are ordered by
// their definition's priority. The actor owns the store; the entity-update
// decoder fills it and the overlays read and expire it. Sizes come from the
// definitions' entity settings and are capped (kMaxSlots, kMaxBars) so a
// bad settings record cannot make a huge store. An entry keeps what the
// overlays draw it with: its start and end fill (byte A, byte B, 0..255),
// its duration in ticks (value) and its definition's step, fade start,
// display duration (how long it lingers after its duration) and sprites.
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

struct HitBarDefinition {
  int32_t id = -1;
  int32_t priority = 0;
  int32_t displayDuration = 0;  // ticks the bar stays after its update's duration
  int32_t step = 0;             // ticks between fill changes (0: none until the end)
  int32_t fadeStart = -1;       // ticks into the display duration fading starts; -1 none
  // Sprite ids (-1 none) of the fill and the background for bar styles 0, 1, 2.
  int32_t fillSprite[3] = {-1, -1, -1};
  int32_t backgroundSprite[3] = {-1, -1, -1};
};

// The definitions the store reads; both answer false while unknown.
class HitDisplayDefinitions {
 public:
  virtual ~HitDisplayDefinitions() = default;
  virtual bool HitMark(int32_t type, int32_t& duration, int32_t& replaceMode) = 0;
  virtual bool Bar(int32_t type, HitBarDefinition& out) = 0;
};

struct HitMarkSlot {
  int32_t type = -1;  // -1 free
  int32_t value = 0;
  int32_t endTick = 0;
  int32_t extraA = 0, extraB = 0;
  int32_t duration = 0;
};

struct BarEntry {
  HitBarDefinition definition;
  uint32_t startTick = 0;
  int32_t byteA = 0, byteB = 0;
  int32_t value = 0;
};

using BarBucket = std::vector<BarEntry>;

class EntityHitDisplay {
 public:
  static constexpr int32_t kMaxSlots = 64;
  static constexpr int32_t kMaxBars = 64;
  static constexpr int32_t kDefaultMarkDuration = 70;
  static constexpr int32_t kRemoveBarValue = 32767;

  EntityHitDisplay(int32_t slotCount, int32_t barCount, int32_t barLimit);

  void AddHitMark(HitDisplayDefinitions& defs, int32_t type, int32_t value, int32_t extraA, int32_t extraB,
                  int32_t now, int32_t delay);
  void SetBar(HitDisplayDefinitions& defs, int32_t barType, uint32_t startTick, int32_t byteA, int32_t byteB,
              int32_t value);
  // Moves the buckets after index forward; the last becomes empty.
  void RemoveBar(int32_t index);
  // Removes the first bucket showing barType (the server's removal value).
  void RemoveBarType(int32_t barType);

  int32_t cursor = 0;
  int32_t slotCount = 0;
  int32_t barEntryLimit = 0;
  int32_t barLimit = 0;
  std::vector<HitMarkSlot> slots;
  std::vector<BarBucket> bars;

 private:
  bool PlaceRoundRobin(int32_t now, int32_t& index);
  void WriteSlot(int32_t index, int32_t type, int32_t value, int32_t extraA, int32_t extraB, int32_t duration,
                 int32_t now, int32_t delay);
};

}  // namespace hlx
