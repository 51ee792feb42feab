// Small operations the scene shares with other subsystems: the head-icon
// override record of an NPC, the timed fade of models and placed objects,
// joining name parts, mixing a float into a hash seed and copying counted
// unsigned arrays.
// Plain values and pure functions; any thread that owns the values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/TextJoin.h"
#include "scene/markers/Tween.h"

namespace hlx {

struct HeadIconOverride {
  static constexpr size_t kEntries = 8;
  std::array<int32_t, kEntries> first{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int32_t, kEntries> second{-1, -1, -1, -1, -1, -1, -1, -1};
  bool changed = false;

  // Both arrays -1, then the definition's two lists copied in (at most eight each).
  void Init(const std::vector<int32_t>& firstList, const std::vector<int32_t>& secondList);
};

// The fade a placed object carries, with the value it shows now (a model
// carries its own in RenderModel::animated; both read by LinearFadeValue).
struct TimedFade : Tween {
  float current = 0.0f;

  float ValueAt(uint64_t now) const { return Linear(now); }
  void SetImmediately(float value) {
    endValue = value;
    endTime = 0;
    current = value;
  }
};

// seed ^= h + 0x9e3779b9 + (seed << 6) + (seed >> 2), with h 0 for +0, -0
// and NaN, else the byte hash of the float seeded with 0xc70f6907.
void HashCombineFloat(uint64_t& seed, float value);

}  // namespace hlx
