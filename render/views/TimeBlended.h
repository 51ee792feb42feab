// TimeBlended values and the small per-frame computations built on them:
// the distance-fog uniform data and the test whether volumetric scattering
// contributes anything.
//
// A time-blended value is (start time, start value, end time, end value)
// read against the frame start time in steady-clock milliseconds: the start
// value before the start, the end value from the end on, linear in between
// with the fraction in double precision (LinearFadeValue). Plain values;
// any thread.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/LinearFade.h"

namespace hlx {

template <size_t N>
struct TimeBlended {
  uint64_t startTime = 0;
  std::array<float, N> startValue{};
  uint64_t endTime = 0;
  std::array<float, N> endValue{};

  std::array<float, N> Evaluate(uint64_t now) const {
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = LinearFadeValue(startTime, startValue[i], endTime, endValue[i], now);
    return out;
  }
  // True while now lies in [startTime, endTime).
  bool InTransition(uint64_t now) const { return now >= startTime && now < endTime; }
};

using TimeBlendedFloat = TimeBlended<1>;
using TimeBlendedPair = TimeBlended<2>;
using TimeBlendedVec4 = TimeBlended<4>;

// The 32 bytes of distance-fog uniform data.
struct DistanceFogData {
  float colour[4] = {0, 0, 0, 0};  // colour x intensity
  float inverseRange = 0.0f;       // 1 / (end - start)
  float end = 0.0f;
  float startTerm = 0.0f;          // (start / end)^exponent x scale
  float extra = 0.0f;
};
static_assert(sizeof(DistanceFogData) == 32, "DistanceFogData is a uniform layout");

struct DistanceFogState {
  TimeBlendedVec4 colour;
  TimeBlendedPair distances;  // start, end
  TimeBlendedFloat scale;
  TimeBlendedFloat exponent;
  TimeBlendedFloat extra;
  float intensity = 1.0f;
  float lastDistances[2] = {0.0f, 0.0f};  // the pair of the last update

  // Evaluates every value at now, keeps the distance pair and answers the
  // uniform data. A fog whose end equals its start (or whose end is 0) gets
  // 0 for the terms that would divide by it, so no infinity reaches a shader.
  DistanceFogData Update(uint64_t now);
};

// Whether volumetric scattering adds nothing this frame: true when direct
// sunlight or sun shadows are not requested, or the strength is 0; false
// when the second value is not 0; else whether the third is 0.
bool VolumetricScatteringInactive(bool sunlightRequested, bool sunShadowsRequested, const TimeBlendedFloat& strength,
                                  const TimeBlendedFloat& valueB, const TimeBlendedFloat& valueC, uint64_t now);

// Steady-clock milliseconds: the frame start time the blended values are read at.
uint64_t SteadyMilliseconds();

}  // namespace hlx
