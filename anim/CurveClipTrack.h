// CurveClipTrack: plays a CurveClip live, evaluating its curves at the
// clip time of each sample into the track's own LocalPose.
//
// Owned by an animation player; sampled by that player's sample task on one
// thread at a time. The clip is shared and only read.
#pragma once

#include <cstdint>
#include <memory>

#include "anim/CurveClip.h"
#include "anim/LocalPose.h"
#include "anim/SkeletalSequence.h"

namespace hlx {

struct CurveClipTrack {
  LocalPose pose;
  uint8_t sampled = 0;

  // The clip time (frames) of a clip played from state at now (ns).
  static float ClipTime(const CurveClip& clip, const ClipState& state, uint64_t now);
  // Samples clip at now into pose (bone count entries); nothing without a clip.
  void Sample(const CurveClip* clip, const ClipState& state, uint64_t now, uint32_t boneCount);
};

}  // namespace hlx
