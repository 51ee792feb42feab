/*
 * Turns a clock reading into a clip time, samples the clip's curves there into the track's pose,
 * and later builds skinning matrices from that pose. The TrackInput overload finds the slot's clip
 * and bone count and passes them to the other Sample. Apply reads whatever pose the last sampling
 * left, so sampling comes first.
 */
#include "anim/CurveClipTrack.h"

#include <cmath>

#include "anim/SkeletalTracks.h"

namespace hlx {

float CurveClipTrack::ClipTime(const CurveClip& clip, const ClipState& state, uint64_t now) {
  // The factor makes one frame 20 ms: 1.5 s after startTime gives 75 frames. A now before
  // startTime gives 0, as the unsigned difference would wrap.
  const float e = now > state.startTime ? static_cast<float>(now - state.startTime) * 5e-8f : 0.0f;
  uint64_t g = static_cast<uint64_t>(e);
  float f = e - static_cast<float>(g);
  const uint64_t frames = clip.endFrame > clip.startFrame ? clip.endFrame - clip.startFrame : 0;
  // Loop frame counts of 0 or beyond the clip cannot loop (no division by
  // zero, no wrap below the first frame): they play once like -1.
  const bool once = state.playMode == 2 || state.loopFrames <= 0 || static_cast<uint64_t>(state.loopFrames) > frames;
  if (once) {
    if (g >= frames) {
      g = frames > 0 ? frames - 1 : 0;
      f = 1.0f;
    }
  } else {
    const uint64_t loop = static_cast<uint64_t>(state.loopFrames);
    const uint64_t loopStart = frames - loop;
    // With 60 frames and loopFrames 20, frames 0 to 39 play once and 40 to 59 repeat: frame 75
    // becomes 40 + 35 % 20 = 55.
    if (g >= loopStart) g = loopStart + (g - loopStart) % loop;
  }
  return static_cast<float>(g) + f;
}

void CurveClipTrack::Sample(const CurveClip* clip, const ClipState& state, uint64_t now, uint32_t boneCount) {
  if (clip == nullptr) return;
  const float time = ClipTime(*clip, state, now);
  CurveEvaluatorTable table = clip->MakeEvaluatorTable();
  pose.Resize(boneCount, true);
  CurveClip::SampleLocalPose(*clip, pose, table, time);
  sampled = 1;
}

void CurveClipTrack::Sample(const TrackInput& input) {
  if (!slot.sequence || !slot.sequence->clip) return;
  const CurveClip& clip = *slot.sequence->clip;
  const uint32_t bones = clip.base && clip.skeletonIndex < clip.base->skeletons.size()
                             ? static_cast<uint32_t>(clip.base->skeletons[clip.skeletonIndex].size())
                             : 0;
  Sample(&clip, slot.state, input.now, bones);
}

void CurveClipTrack::Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) {
  const CurveClip* clip = slot.sequence ? slot.sequence->clip.get() : nullptr;
  std::vector<Matrix> skinning;
  if (clip != nullptr && clip->base && clip->skeletonIndex < clip->base->skeletons.size()) {
    ComputeSkinning(pose, clip->base->skeletons[clip->skeletonIndex], skinning);
  }
  // Without a usable skeleton, skinning stays empty and this call still runs.
  ApplySkinning(clip != nullptr ? clip->base.get() : nullptr, skinning, output, count, mapping, false);
}

}  // namespace hlx
