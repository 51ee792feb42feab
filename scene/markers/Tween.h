// Tween: a float that moves from a start value to an end value between two
// frame-clock times (milliseconds): the fades of markers, models and placed
// objects. Read linearly (the fraction in double precision, the product in
// single, so a fade reaches exactly its end value) or with the smoothstep of
// the same fraction; Start retargets from the value reached now.
// A plain value; the owner's thread only.
#pragma once

#include <cstdint>

#include "core/math/LinearFade.h"

namespace hlx {

struct Tween {
  uint64_t startTime = 0;
  float startValue = 0.0f;
  uint64_t endTime = 0;
  float endValue = 0.0f;

  float Linear(uint64_t now) const { return LinearFadeValue(startTime, startValue, endTime, endValue, now); }
  bool IsAtZero(uint64_t now) const { return Linear(now) == 0.0f; }
  float Smooth(uint64_t now) const {
    if (now >= endTime) return endValue;
    if (now < startTime) return startValue;
    float f = static_cast<float>(now - startTime) / static_cast<float>(endTime - startTime);
    f = f * f * (3.0f - 2.0f * f);
    return startValue + f * (endValue - startValue);
  }
  void Start(uint64_t now, uint64_t duration, float target) {
    startValue = Linear(now);
    startTime = now;
    endTime = now + duration;
    endValue = target;
  }
};

}  // namespace hlx
