/*
 * Turns a sampled pose into skinning matrices and hands them out to a mesh's bone slots. Sample
 * fills the track's skinning list and Apply reads it, so Sample has to run first for the output to
 * follow the current time. Both tracks share the two free functions and differ in where the pose
 * and skeleton come from.
 */
#include "anim/SkeletalTracks.h"

namespace hlx {

void ComputeSkinning(const LocalPose& pose, const std::vector<SkeletonBone>& skeleton, std::vector<Matrix>& skinning) {
  std::vector<Matrix> world;
  pose.ToWorldMatrices(world, skeleton);
  skinning.assign(world.size(), Matrix{});
  for (size_t i = 0; i < world.size() && i < skeleton.size(); ++i) skinning[i] = SkinningMatrix(skeleton[i], world[i]);
}

void ApplySkinning(const FrameBase* base, const std::vector<Matrix>& skinning, BoneMatrix* output, uint64_t count,
                   const IndexPairs& mapping, bool sourceBelowSlots) {
  for (const IndexPair& p : mapping) {
    // Ends the whole walk, not just this pair, so the mapping must be ordered by ascending target
    // for no later valid pair to be lost.
    if (p.target >= count) break;
    BoneMatrix m;
    if (base != nullptr && p.source < base->labelBones.size() && (!sourceBelowSlots || p.source < base->SlotCount())) {
      // The source is a label, not a bone: if labelBones[7] is 3, label 7 takes skinning[3]. A
      // negative entry leaves the default matrix.
      const int32_t bone = base->labelBones[p.source];
      if (bone >= 0 && static_cast<size_t>(bone) < skinning.size()) m = ToBoneMatrix(skinning[static_cast<size_t>(bone)]);
    }
    output[p.target] = m;
  }
}

void SampledClipTrack::Sample(const TrackInput& input) {
  if (!slot.sequence || !slot.sequence->clip) return;
  const CurveClip& clip = *slot.sequence->clip;
  slot.sequence->Sample(slot.state, input.now, pose);
  if (!clip.base || clip.skeletonIndex >= clip.base->skeletons.size()) {
    // With the list empty, Apply writes default matrices instead of those of an earlier sample.
    skinning.clear();
  } else {
    ComputeSkinning(pose, clip.base->skeletons[clip.skeletonIndex], skinning);
  }
  sampled = 1;
}

void SampledClipTrack::Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) {
  const FrameBase* base = slot.sequence && slot.sequence->clip ? slot.sequence->clip->base.get() : nullptr;
  ApplySkinning(base, skinning, output, count, mapping, false);
}

void PoseSourceTrack::Sample(const TrackInput& input) {
  if (cell == nullptr || *cell == nullptr) return;
  PoseSource& source = **cell;
  // This local holder shares ownership of the base, which keeps the skeleton pointer below valid
  // until the skinning is done.
  const SkeletonHolder holder = source.Status();
  const std::vector<SkeletonBone>* skeleton = holder.Skeleton();
  if (skeleton == nullptr) return;
  // Sized before sampling because a transition takes the bone count of its working poses from the
  // pose it is given.
  pose.Resize(static_cast<uint32_t>(skeleton->size()), true);
  source.Sample(pose, input.now);
  ComputeSkinning(pose, *skeleton, skinning);
}

void PoseSourceTrack::Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) {
  const SkeletonHolder holder = cell != nullptr && *cell != nullptr ? (*cell)->Status() : SkeletonHolder{};
  // Passing true also gives labels at or above the base's SlotCount the default matrix, a limit
  // SampledClipTrack doesn't apply.
  ApplySkinning(holder.base.get(), skinning, output, count, mapping, true);
}

}  // namespace hlx
