// EnvironmentTransition: the blend from one weighted set of environment ids
// (up to three) to another over a time window, with three scalar tweens.
//
// Evaluate writes the current set: the from set fading out and the to set
// fading in, ids present in both merged, and when more than three ids are
// in play the three heaviest kept and scaled so the total weight is kept.
// A plain value of the renderer's environment list; main thread.
#pragma once

#include <array>
#include <cstdint>

namespace hlx {

struct EnvironmentWeight {
  int32_t id = -1;  // negative: absent
  float weight = 0.0f;
  bool operator==(const EnvironmentWeight&) const = default;
};

using EnvironmentSet = std::array<EnvironmentWeight, 3>;

struct ScalarTween {
  uint64_t start = 0;
  float from = 0.0f;
  uint64_t end = 0;
  float to = 0.0f;
  float output = 0.0f;
};

struct EnvironmentTransition {
  EnvironmentSet current;
  EnvironmentSet from;
  uint64_t start = 0;
  EnvironmentSet to;
  uint64_t end = 0;
  uint8_t takeFromSet = 0;
  uint8_t takeToSet = 0;
  std::array<ScalarTween, 3> tweens;

  // The blend at `now` (frame milliseconds). Before the start the blend
  // holds at the from side; a window of no length is at its end at once.
  void Evaluate(uint64_t now);
};

}  // namespace hlx
