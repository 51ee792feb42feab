// ScaleToInterface: a length in window pixels as interface units, the pixel
// value divided by the 2-D renderer's interface scale and rounded half away
// from zero (5 at scale 2 gives 3, -5 gives -3). A scale that is not above
// zero stands for 1, so a renderer whose scale is not known yet never
// divides by zero, and a quotient beyond the int range gives the nearest end
// of it. Pure function; any thread.
#pragma once

#include <cstdint>

namespace hlx {

inline int32_t ScaleToInterface(float scale, int32_t value) {
  const float x = static_cast<float>(value) / (scale > 0.0f ? scale : 1.0f);
  const float rounded = x >= 0.0f ? x + 0.5f : x - 0.5f;
  if (rounded >= 2147483647.0f) return INT32_MAX;
  if (rounded <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

}  // namespace hlx
