/*
 * Plain calculations behind the sun's shadow cascades, with no state kept between calls except
 * what the caller passes in. Evaluate gives the sun direction from which SunViewUp chooses a
 * camera up axis. CascadesReusable decides on reuse for the frame, and ScheduleCascade combines
 * that answer with a per-cascade counter owned by the caller. BuildCascadeShadowData then packs
 * splits, matrices, spheres and atlas rectangles into the uniform record by float index.
 */
#include "renderer/views/SunCascades.h"

#include <algorithm>
#include <cmath>

#include "render/resources/RendererConstants.h"

namespace hlx {

Vector3 SunDirectionBlend::Evaluate(uint64_t now) const {
  Vector3 d;
  if (now < startTime) {
    d = from;
  } else if (now >= endTime) {
    d = to;
  } else {
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    const float c = std::clamp(from.Dot(to), -1.0f, 1.0f);
    const float theta = std::acos(c);
    // This branch has startTime <= now < endTime, so the unsigned subtractions can't wrap and the
    // divisor isn't zero.
    const double fraction = static_cast<double>(now - startTime) / static_cast<double>(endTime - startTime);
    const float s = static_cast<float>(theta * fraction);
    // For unit vectors, p is the part of `to` at right angles to `from`. From (1,0,0) to (0,1,0)
    // at half time, s is 45 degrees and d becomes (0.707, 0.707, 0). If both directions are equal,
    // p is zero and is left out to avoid dividing by its length.
    const Vector3 p = to - from * c;
    d = from * std::cos(s);
    const float length = std::sqrt(p.LengthSquared());
    if (length > 0.0f) d = d + p * (std::sin(s) / length);
  }
  const float lengthSquared = d.LengthSquared();
  // Written as a negated test so that a NaN length also gives the zero vector.
  if (!(lengthSquared > 0.0f)) return Vector3();
  return d * (1.0f / std::sqrt(lengthSquared));
}

bool CascadesReusable(bool depthTextures, const float position[3], const float previousPosition[3],
                      const Matrix& view, const Matrix& previousView, bool sunInTransition) {
  if (!depthTextures) return false;
  const float dx = position[0] - previousPosition[0];
  const float dy = position[1] - previousPosition[1];
  const float dz = position[2] - previousPosition[2];
  // Compares squared distances: 156.25 is 12.5 squared, and a move of exactly 12.5 already fails.
  if (dx * dx + dy * dy + dz * dz >= 156.25f) return false;
  const float turn = view.m[8] * previousView.m[8] + view.m[9] * previousView.m[9] + view.m[10] * previousView.m[10];
  // For unit axes this is the cosine of the turn, so the limit is about 0.08 degrees. The negated
  // form also refuses reuse on NaN.
  if (!(std::fabs(turn) > 0.999999f)) return false;
  return !sunInTransition;
}

float CascadeSplitWeight(float splitWeightBase, float setting) {
  // Example: a setting of 0.5 gives 2.5, which rounds to 3, so the result is 0.6 times the base
  // weight.
  return splitWeightBase * 0.2f * std::round(5.0f * setting);
}

Vector3 SunViewUp(const Vector3& sunDirection) {
  // An up vector parallel to the view direction can't span a camera basis, hence the switch to X.
  // The test expects a unit-length direction.
  if (std::fabs(kRendererAxisY.Dot(sunDirection)) + 1.1920929e-7f > 1.0f) return kRendererAxisX;
  return kRendererAxisY;
}

bool ScheduleCascade(uint32_t& frameCounter, uint32_t updateInterval, bool reuseCascades) {
  frameCounter += 1;
  // With an interval of 3 and reuse allowed, two calls answer false and the third is due. An
  // interval of 1 is due on each call. Losing reuse makes the cascade due at once and restarts its
  // count.
  if (frameCounter < updateInterval && reuseCascades) return false;
  frameCounter = 0;
  return true;
}

void BuildCascadeShadowData(SunlightShadowsImage& data, const CascadeShadowInputs& in) {
  static_assert(sizeof(SunlightShadowsImage) == 164 * sizeof(float), "656 bytes of floats");
  float* v = reinterpret_cast<float*>(&data);
  // Limits the per-cascade loop and the flags to the four rows the record has; v[7] receives the
  // count as given.
  const uint32_t n = std::min<uint32_t>(in.cascadeCount, 4);
  for (int i = 0; i < 4; ++i) v[i] = in.splits[static_cast<size_t>(i)];
  v[4] = in.atlasSize != 0 ? 1.0f / static_cast<float>(in.atlasSize) : 0.0f;
  const float tileInner = static_cast<float>(in.tileSize) - 2.0f * in.border;
  v[5] = tileInner != 0.0f ? 1.0f / tileInner : 0.0f;
  v[6] = in.fadeValue;
  v[7] = static_cast<float>(in.cascadeCount);
  float fadeStart;
  if (in.cascadeCount < 2) {
    fadeStart = in.splits[0] * in.fadeStartFraction;
  } else {
    // The fade starts inside the last cascade. With two cascades split at 10 and 40 and a fraction
    // of 0.8, it starts at 10 + 30 * 0.8 = 34.
    const size_t last = std::min<size_t>(in.cascadeCount, 4) - 1;
    fadeStart = in.splits[last - 1] + (in.splits[last] - in.splits[last - 1]) * in.fadeStartFraction;
  }
  v[8] = fadeStart;
  v[9] = in.farDistance;
  const float fadeRange = in.farDistance - fadeStart;
  v[10] = fadeRange != 0.0f ? 1.0f / fadeRange : 0.0f;
  v[11] = in.border;
  for (uint32_t i = 0; i < n; ++i) {
    Matrix p;
    Matrix q;
    Matrix::Multiply(p, in.projectionA[i], in.quadrant[i]);
    Matrix::Multiply(q, in.projectionB[i], in.quadrant[i]);
    float* scale = v + 12 + 4 * i;  // byte 48 + 16i
    // Projection A is kept as its diagonal plus a translation, so the product must carry no
    // rotation or shear; other elements would be lost. Projection B is copied whole.
    scale[0] = p.m[0], scale[1] = p.m[5], scale[2] = p.m[10], scale[3] = p.m[15];
    float* offset = v + 28 + 4 * i;  // byte 112 + 16i
    offset[0] = p.m[12], offset[1] = p.m[13], offset[2] = p.m[14], offset[3] = 0.0f;
    std::copy(q.m, q.m + 16, v + 44 + 16 * i);  // byte 176 + 64i
    float* sphere = v + 108 + 4 * i;  // byte 432 + 16i
    sphere[0] = in.sphere[i][0], sphere[1] = in.sphere[i][1], sphere[2] = in.sphere[i][2];
    // The radius is stored squared: 3 becomes 9.
    sphere[3] = in.sphere[i][3] * in.sphere[i][3];
    // Bit 0 of the index picks the horizontal half of the atlas and bit 1 the vertical one.
    // Cascade 2 gets h = 0 and w = 0.5, so its outer rectangle is (0, 0.5, 0.5, 1); the inner one
    // is smaller by the border on each side.
    const float h = 0.5f * static_cast<float>(i & 1);
    const float w = 0.5f * static_cast<float>(i >> 1);
    float* inner = v + 124 + 4 * i;  // byte 496 + 16i
    inner[0] = in.border + h, inner[1] = in.border + w, inner[2] = 0.5f - in.border + h, inner[3] = 0.5f - in.border + w;
    float* outer = v + 140 + 4 * i;  // byte 560 + 16i
    outer[0] = h, outer[1] = w, outer[2] = h + 0.5f, outer[3] = w + 0.5f;
  }
  // Byte 624: which cascades exist.
  v[156] = n >= 1 ? 1.0f : 0.0f;
  // Each flag tests the clamped count, so two cascades give 1, 1, 0, 0.
  v[157] = n >= 2 ? 1.0f : 0.0f;
  v[158] = n >= 3 ? 1.0f : 0.0f;
  v[159] = n == 4 ? 1.0f : 0.0f;
  // Byte 652, after the three filler floats at 640 (which keep their content).
  v[163] = in.nearDistance + (in.farDistance - in.nearDistance) * in.distanceFraction;
}

bool VolumetricScatteringInactive(bool sunlightRequested, bool sunShadowsRequested, const FloatTransition& strength,
                                  const FloatTransition& valueB, const FloatTransition& valueC, uint64_t now) {
  if (!sunlightRequested || !sunShadowsRequested) return true;
  if (strength.At(now) == 0.0f) return true;
  if (valueB.At(now) != 0.0f) return false;
  return valueC.At(now) == 0.0f;
}

}  // namespace hlx
