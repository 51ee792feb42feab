// SampledClipTrack and PoseSourceTrack: the skeletal tracks that hand a
// mesh one skinning matrix per bone. The sampled-clip track reads a
// sequence's per-tick poses at its clip time; the pose-source track takes
// its pose from the pose source in the player's current-source cell (a
// clip, a crossfade or a held pose). Mapping sources are labels that the
// base's label-bone table turns into skeleton bones.
//
// Owned by the animation player; see AnimationTrack for threads.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/AnimationSequence.h"
#include "anim/AnimationTrack.h"
#include "anim/PoseSource.h"

namespace hlx {

// World matrices of pose over skeleton, then inverse world bind x MirrorZ x
// world per bone into skinning (resized to the pose's count).
void ComputeSkinning(const LocalPose& pose, const std::vector<SkeletonBone>& skeleton, std::vector<Matrix>& skinning);
// output[target] := skinning[label bone of source], identity where either
// index is outside its table.
void ApplySkinning(const FrameBase* base, const std::vector<Matrix>& skinning, BoneMatrix* output, uint64_t count,
                   const IndexPairs& mapping, bool sourceBelowSlots);

class SampledClipTrack final : public AnimationTrack {
 public:
  void Sample(const TrackInput& input) override;
  void Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) override;
  void ApplyChannels(float* output, uint64_t count, const IndexPairs&, int32_t kind) override {
    WriteDefaultChannels(output, count, kind);
  }
  void Reset() override { sampled = 0; }

  SequenceSlot slot;
  LocalPose pose;
  std::vector<Matrix> skinning;
};

class PoseSourceTrack final : public AnimationTrack {
 public:
  void Sample(const TrackInput& input) override;
  void Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) override;
  void ApplyChannels(float* output, uint64_t count, const IndexPairs&, int32_t kind) override {
    WriteDefaultChannels(output, count, kind);
  }
  void Reset() override { cell = nullptr; }

  LocalPose pose;
  std::vector<Matrix> skinning;
  PoseSource* const* cell = nullptr;
};

}  // namespace hlx
