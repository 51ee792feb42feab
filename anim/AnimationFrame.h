// AnimationFrame: one decoded frame file (or a frame built from curves) —
// the transforms of the slots that move in that frame, against one shared
// FrameBase.
//
// Holds a shared reference to its base; written once by Decode and then only
// read by any thread. Decode refuses a frame that names more slots than the
// base has or whose values run past the buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/FrameBase.h"
#include "core/buffer/ByteBuffer.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"

namespace hlx {

struct CurveClip;
struct AnimationCurve;
struct CurveEvaluator;

struct FrameTransform {
  int32_t slot = -1;
  float values[3] = {0, 0, 0};
  float cosines[3] = {0, 0, 0};
  float pivot[3] = {0, 0, 0};
  Quaternion rotation{0, 0, 0, 1};
  int32_t mode = 0;
  int32_t pivotSlot = -1;
};

struct AnimationFrame {
  uint8_t ready = 0;
  std::shared_ptr<const FrameBase> base;
  std::vector<FrameTransform> transforms;

  static bool Decode(AnimationFrame& frame, std::shared_ptr<const FrameBase> base, ByteBuffer& buffer);
  // A frame of transforms taken from the clip's curves at time (frames),
  // one transform per slot that has curves.
  static void BuildFromCurves(AnimationFrame& frame, std::shared_ptr<const FrameBase> base, const CurveClip& clip,
                              std::vector<std::vector<CurveEvaluator>>& table, float time);
};

// One transform from a slot's curves; bone may be null.
void FrameTransformFromCurves(FrameTransform& t, TransformKind kind, int32_t slot,
                              const std::vector<AnimationCurve>& curves, std::vector<CurveEvaluator>& evaluators,
                              const float pivot[3], float time, const SkeletonBone* bone);

// The rotation of three angles given by their sines and cosines.
Matrix3 RotationFromSinCos(const float sines[3], const float cosines[3]);

}  // namespace hlx
