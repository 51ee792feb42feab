// LinearFadeValue: the one rule by which every timed fade of the client
// (model fades, marker and placed-object tweens) reads its value: the start
// value before the start time, the end value from the end time on, and in
// between the straight line, its fraction computed in double precision and
// the product in single precision, so a fade reaches exactly its end value.
// A pure function; any thread.
#pragma once

#include <cstdint>

namespace hlx {

inline float LinearFadeValue(uint64_t startTime, float startValue, uint64_t endTime, float endValue, uint64_t now) {
  if (now >= endTime) return endValue;
  if (now < startTime) return startValue;
  const double f = static_cast<double>(now - startTime) / static_cast<double>(endTime - startTime);
  return startValue + static_cast<float>(f) * (endValue - startValue);
}

}  // namespace hlx
