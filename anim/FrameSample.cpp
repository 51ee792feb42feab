/*
 * Sizes the pose for the clip's skeleton, or for no bones without a usable one, before sampling
 * the clip into it.
 */
#include "anim/FrameSample.h"

namespace hlx {

FrameSample::FrameSample(const CurveClip& clip, const CurveEvaluatorSpan* tracks, uint64_t trackCount, float time)
    : base(clip.base) {
  uint32_t bones = 0;
  if (base && clip.skeletonIndex < base->skeletons.size()) {
    bones = static_cast<uint32_t>(base->skeletons[clip.skeletonIndex].size());
  }
  pose.Resize(bones, false);
  CurveClip::SampleLocalPose(clip, pose, tracks, trackCount, time);
}

}  // namespace hlx
