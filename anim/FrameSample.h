// FrameSample and FrameSamplePool: one frame of a skeletal clip evaluated
// once into a local pose, so that a sequence plays its clip by blending
// stored poses instead of evaluating curves every tick.
//
// A sample is made in place by its constructor, which evaluates the clip at
// one time through evaluator storage the caller lends it; afterwards it is
// only read. It keeps its own reference to the clip's base, so a sample
// outlives the clip it came from. Samples come from FrameSamplePool (20480
// slots, each holding the sample's counted block in front of it; the heap
// once every slot is taken) and belong to their references: the last one
// destroys the sample and gives its slot back, or frees its heap block.
// Any thread may make, read and release samples; the pool's own mutex
// guards only its slot lists.
#pragma once

#include <cstdint>
#include <memory>

#include "anim/CurveClip.h"
#include "anim/FrameBase.h"
#include "anim/LocalPose.h"
#include "core/memory/FixedPool.h"

namespace hlx {

struct FrameSample {
  // Resizes the pose to the clip's skeleton and evaluates the clip at `time`
  // (frames) through one evaluator span per slot of the clip. A clip without
  // curves gives the skeleton's rest entries; one without a usable skeleton
  // an empty pose.
  FrameSample(const CurveClip& clip, const CurveEvaluatorSpan* tracks, uint64_t trackCount, float time);

  std::shared_ptr<const FrameBase> base;  // the clip's base, shared by all its samples
  LocalPose pose;
};

inline constexpr int32_t kFrameSamplePoolSlots = 20480;
using FrameSamplePool = FixedPool<FrameSample, kFrameSamplePoolSlots>;

}  // namespace hlx
