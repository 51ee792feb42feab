// CurveClip: a decoded curve file — up to three curves (x, y, z) per slot
// of its FrameBase, against one of the base's skeletons — and its sampling
// into a LocalPose.
//
// Holds a shared reference to the base; written once by Decode, then only
// read. Sampling writes only the pose and the evaluator table it is given,
// so threads may sample one clip at once, each with its own table. Decode
// refuses entries whose kind, slot or component is outside the clip (an
// entry for a curve the slot does not have is read and dropped), and a
// skeleton index the base does not have.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/AnimationCurve.h"
#include "anim/FrameBase.h"
#include "anim/LocalPose.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

// Per slot, one evaluator per curve of the slot.
using CurveEvaluatorTable = std::vector<std::vector<CurveEvaluator>>;

// One slot's evaluators in storage the caller owns: how many, and where.
// A bake task takes such storage once from its worker's block pools and
// samples every frame of its range through it.
struct CurveEvaluatorSpan {
  uint64_t count = 0;
  CurveEvaluator* evaluators = nullptr;
};

struct CurveClip {
  std::vector<std::vector<AnimationCurve>> curves;  // per slot: 0, 1 or 3
  uint16_t startFrame = 0;
  uint16_t endFrame = 0;
  uint8_t skeletonIndex = 0;
  int32_t id = -1;
  uint8_t hasKind3 = 0;
  uint8_t hasKind4 = 0;
  std::shared_ptr<const FrameBase> base;

  // Reads a whole curve file (header from offset 0) against its base.
  static bool Decode(CurveClip& clip, int32_t id, std::shared_ptr<const FrameBase> base, ByteBuffer& buffer);

  CurveEvaluatorTable MakeEvaluatorTable() const;

  // Fills pose entries 0 .. min(pose count, bone count) - 1 at time (frames).
  static void SampleLocalPose(const CurveClip& clip, LocalPose& pose, CurveEvaluatorTable& table, float time);
  // The same through one span per slot; a slot or curve past the spans
  // reads as the bind pose's value.
  static void SampleLocalPose(const CurveClip& clip, LocalPose& pose, const CurveEvaluatorSpan* tracks,
                              uint64_t trackCount, float time);
};

// Angles (ax, ay, az) of a rotation matrix.
void EulerFromMatrix(const Matrix& m, float angles[3]);

}  // namespace hlx
