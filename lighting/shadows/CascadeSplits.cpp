/*
 * Cuts the shadowed depth range into slices whose far ends never decrease, so a depth finds its
 * cascade by a plain search from the front.
 */
#include "lighting/shadows/CascadeSplits.h"

#include <algorithm>
#include <cmath>

namespace hlx {

std::array<float, 4> ComputeCascadeSplits(const ShadowSettings& settings) {
  return ComputeCascadeSplits(settings, settings.splitParameters[0]);
}

std::array<float, 4> ComputeCascadeSplits(const ShadowSettings& settings, float splitWeight) {
  const int32_t count = std::clamp(settings.cascadeCount, 1, 4);
  // The floor keeps the ratio and power below finite when nearDistance is zero or negative.
  const float nearDistance = std::max(settings.nearDistance, 1e-3f);
  const float farDistance = std::max(settings.maxDistance, nearDistance);
  const float blend = std::clamp(splitWeight, 0.0f, 1.0f);
  std::array<float, 4> splits{farDistance, farDistance, farDistance, farDistance};
  for (int32_t i = 1; i < count; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(count);
    const float logarithmic = nearDistance * std::pow(farDistance / nearDistance, f);
    const float even = nearDistance + (farDistance - nearDistance) * f;
    // With near 1, far 100, two cascades and a blend of 0.5, the logarithmic split is 10 and the
    // even one 50.5, giving 30.25.
    splits[static_cast<size_t>(i - 1)] = blend * logarithmic + (1.0f - blend) * even;
  }
  return splits;
}

int32_t SelectCascade(float viewDepth, const std::array<float, 4>& splits, int32_t count) {
  const int32_t n = std::clamp(count, 0, 4);
  for (int32_t i = 0; i < n; ++i) {
    if (viewDepth < splits[static_cast<size_t>(i)]) return i;
  }
  return -1;
}

}  // namespace hlx
