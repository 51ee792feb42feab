// CurveClipTrack: plays a CurveClip live, evaluating its curves at the
// clip time of each sample into the track's own LocalPose, and hands the
// mesh skinning matrices computed from that pose.
//
// Owned by an animation player; sampled by that player's sample task on one
// thread at a time. The clip is shared and only read.
#pragma once

#include <cstdint>
#include <memory>

#include "anim/AnimationTrack.h"
#include "anim/CurveClip.h"
#include "anim/LocalPose.h"
#include "anim/SkeletalSequence.h"

namespace hlx {

class CurveClipTrack final : public AnimationTrack {
 public:
  // The clip time (frames) of a clip played from state at now (ns).
  static float ClipTime(const CurveClip& clip, const ClipState& state, uint64_t now);
  // Samples clip at now into pose (bone count entries); nothing without a clip.
  void Sample(const CurveClip* clip, const ClipState& state, uint64_t now, uint32_t boneCount);

  // The slot's sequence's clip, sized to its base's bone count.
  void Sample(const TrackInput& input) override;
  void Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) override;
  void ApplyChannels(float* output, uint64_t count, const IndexPairs&, int32_t kind) override {
    WriteDefaultChannels(output, count, kind);
  }
  void Reset() override { sampled = 0; }

  SequenceSlot slot;
  LocalPose pose;
};

}  // namespace hlx
