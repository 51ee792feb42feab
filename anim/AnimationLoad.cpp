/*
 * Fills a sequence from its loaded frames and lengths, then takes one of two paths. Without a clip
 * it bakes each frame here and publishes the sequence itself; with a clip it hands the prepared
 * sequence to AnimationSequence::Build.
 */
#include "anim/AnimationLoad.h"

#include <algorithm>

namespace hlx {

void RunAnimationLoadJob(AnimationSequence& sequence, const std::vector<std::shared_ptr<const AnimationFrame>>& frames,
                         const FrameLengths& lengths, const BoneReferences& references,
                         std::shared_ptr<const CurveClip> clip, ThreadPool* pool) {
  const size_t n = std::min(frames.size(), lengths.lengths.size());
  const bool skeletal = clip != nullptr;
  if (!skeletal) {
    sequence.bakedFrames.resize(n);
    for (auto& baked : sequence.bakedFrames) baked.reset();
  }
  sequence.frames.resize(n);
  sequence.frameLengths.assign(lengths.lengths.begin(), lengths.lengths.begin() + static_cast<std::ptrdiff_t>(n));
  sequence.hasAlpha = lengths.hasAlpha;
  sequence.noColour = lengths.noColour;
  sequence.startTicks.assign(n, 0);
  uint32_t sum = 0;
  int32_t highest = -1;
  for (size_t i = 0; i < n; ++i) {
    sequence.startTicks[i] = sum;
    // Negative lengths count as 0: lengths 3, -1, 4 give start ticks 0, 3, 3 and a total of 7.
    // BakeFrame receives the sum after this addition, so it gets the frame's end tick.
    sum += static_cast<uint32_t>(std::max(sequence.frameLengths[i], 0));
    sequence.frames[i] = frames[i];
    if (skeletal) continue;
    std::shared_ptr<BakedFrame> baked = NewBakedFrame();
    if (!baked) continue;
    BakeFrame(*baked, frames[i], static_cast<int32_t>(sum), references, false);
    sequence.hasAlpha |= baked->hasAlpha;
    if (baked->hasColour != 0) sequence.noColour = 0;
    highest = std::max(highest, baked->highestBone);
    sequence.bakedFrames[i] = std::move(baked);
  }
  if (skeletal) {
    AnimationSequence::Build(sequence, std::move(clip), pool);
    return;
  }
  sequence.highestBone = highest;
  sequence.totalLength = sum;
  sequence.clip.reset();
  // Must stay the last write: a reader that loads 1 with acquire order then sees every field set
  // above.
  sequence.loaded.store(1, std::memory_order_release);
}

}  // namespace hlx
