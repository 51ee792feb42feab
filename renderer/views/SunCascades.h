// The sun's shadow cascades as the scene view drives them: the sun direction
// blended over time along the great circle, the decision whether last
// frame's cascade maps may be kept, the split distances, the per-cascade
// update schedule (the splits themselves are ComputeCascadeSplits'), the up
// vector of the sun camera, the 656 bytes of sun-shadow uniform data, and
// whether volumetric scattering contributes this frame.
//
// Pure computations on plain values; the cascade objects, their fitting and
// the atlas belong to the shadow classes. Any thread.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "core/math/Transitions.h"

namespace hlx {

struct SunDirectionBlend {
  uint64_t startTime = 0;
  Vector3 from;
  uint64_t endTime = 0;
  Vector3 to;

  bool InTransition(uint64_t now) const { return now >= startTime && now < endTime; }
  // from before the start, to from the end on, the great-circle blend in
  // between; normalised (0 when the blend is 0).
  Vector3 Evaluate(uint64_t now) const;
};

// Whether this frame's cascades may keep last frame's maps: only with depth
// textures, a camera that moved less than 12.5 units and turned its forward
// axis (row 2 of the view) by no more than the tolerance, and a settled sun.
bool CascadesReusable(bool depthTextures, const float position[3], const float previousPosition[3],
                      const Matrix& view, const Matrix& previousView, bool sunInTransition);

// splitWeightBase x 0.2 x round(5 x setting), halves rounded away from zero.
float CascadeSplitWeight(float splitWeightBase, float setting);

// (0, 1, 0), or (1, 0, 0) when the sun is (nearly) vertical.
Vector3 SunViewUp(const Vector3& sunDirection);

// One cascade's update: its frame counter counts up; below the interval and
// with reuse allowed it is not due; otherwise it is due and the counter goes
// back to 0. Answers whether the cascade is rendered this frame.
bool ScheduleCascade(uint32_t& frameCounter, uint32_t updateInterval, bool reuseCascades);

// What the sun-shadow uniform data is built from.
struct CascadeShadowInputs {
  std::array<float, 4> splits{};
  int32_t atlasSize = 0;
  uint32_t tileSize = 0;
  float border = 0.0f;
  float fadeValue = 0.0f;
  uint32_t cascadeCount = 0;  // at most 4
  float fadeStartFraction = 0.0f;
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  float distanceFraction = 0.0f;
  Matrix projectionA[4];  // cascade i's projection A
  Matrix projectionB[4];
  Matrix quadrant[4];     // atlas quadrant transforms
  float sphere[4][4] = {};  // centre x, y, z, radius
};

// Writes the data; the per-cascade rows of cascades that do not exist and
// the filler at bytes 640 to 651 keep what the record held. The last float
// (byte 652) is the low-quality shadow depth.
void BuildCascadeShadowData(SunlightShadowsImage& data, const CascadeShadowInputs& inputs);

// Whether volumetric scattering adds nothing this frame: true when direct
// sunlight or sun shadows are not requested, or the strength is 0; false
// when the second value is not 0; else whether the third is 0.
bool VolumetricScatteringInactive(bool sunlightRequested, bool sunShadowsRequested, const FloatTransition& strength,
                                  const FloatTransition& valueB, const FloatTransition& valueC, uint64_t now);

}  // namespace hlx
