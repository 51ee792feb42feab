/*
 * Reads blended values at one instant and reduces them to fog uniforms or to a yes or no on
 * scattering; now must be on the same clock as the values' start and end times.
 */
#include "render/views/TimeBlended.h"

#include <chrono>
#include <cmath>

namespace hlx {

DistanceFogData DistanceFogState::Update(uint64_t now) {
  const std::array<float, 4> c = colour.Evaluate(now);
  const std::array<float, 2> d = distances.Evaluate(now);
  const float s = scale.Evaluate(now)[0];
  const float e = exponent.Evaluate(now)[0];
  lastDistances[0] = d[0];
  lastDistances[1] = d[1];
  DistanceFogData data;
  for (int i = 0; i < 4; ++i) data.colour[i] = c[static_cast<size_t>(i)] * intensity;
  const float range = d[1] - d[0];
  // Distances 100 and 500 give 1 / 400 = 0.0025.
  data.inverseRange = range != 0.0f ? 1.0f / range : 0.0f;
  data.end = d[1];
  // Start 100, end 400, exponent 0.5 and scale 2 give 0.25^0.5 x 2 = 1.
  data.startTerm = d[1] != 0.0f ? std::pow(d[0] / d[1], e) * s : 0.0f;
  data.extra = extra.Evaluate(now)[0];
  return data;
}

bool VolumetricScatteringInactive(bool sunlightRequested, bool sunShadowsRequested, const TimeBlendedFloat& strength,
                                  const TimeBlendedFloat& valueB, const TimeBlendedFloat& valueC, uint64_t now) {
  if (!sunlightRequested || !sunShadowsRequested) return true;
  if (strength.Evaluate(now)[0] == 0.0f) return true;
  if (valueB.Evaluate(now)[0] != 0.0f) return false;
  return valueC.Evaluate(now)[0] == 0.0f;
}

uint64_t SteadyMilliseconds() {
  // The steady clock never runs backwards, but its epoch is arbitrary, so these values compare
  // only with each other.
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace hlx
