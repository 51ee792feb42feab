/*
 * Turns a curve clip into one ready pose per tick and later blends neighbouring poses for a clock
 * time. Build sizes the arrays, spreads the ticks over the pool or runs them on the calling
 * thread, waits for every range and only then publishes the sequence through its loaded flag.
 * Sample just reads the stored poses.
 */
#include "anim/SkeletalSequence.h"

#include <thread>

#include "core/threads/ThreadPool.h"

namespace hlx {

namespace {

uint32_t BoneCount(const CurveClip& clip) {
  if (!clip.base || clip.skeletonIndex >= clip.base->skeletons.size()) return 0;
  return static_cast<uint32_t>(clip.base->skeletons[clip.skeletonIndex].size());
}

}  // namespace

void AnimationSequence::ClipRangeTask(AnimationSequence& sequence, const CurveClip& clip, uint32_t first, uint32_t end) {
  // Each task makes its own table, because evaluators remember the segment they last used and so
  // can't be shared between workers.
  CurveEvaluatorTable table = clip.MakeEvaluatorTable();
  const uint32_t bones = BoneCount(clip);
  for (uint32_t i = first; i < end && i < sequence.poses.size(); ++i) {
    sequence.poses[i].Resize(bones, false);
    CurveClip::SampleLocalPose(clip, sequence.poses[i], table, static_cast<float>(i));
  }
  sequence.outstandingRanges.fetch_sub(1, std::memory_order_acq_rel);
}

void AnimationSequence::Build(AnimationSequence& sequence, std::shared_ptr<const CurveClip> clip, ThreadPool* pool) {
  if (!clip) return;
  // The end frame is included: an endFrame of 30 gives 31 poses.
  const uint32_t ticks = static_cast<uint32_t>(clip->endFrame) + 1;
  sequence.poses.resize(ticks);
  sequence.frameLengths.assign(ticks, 1);
  std::vector<TaskRange> ranges;
  if (pool != nullptr && pool->WorkerCount() > 0) {
    ranges = pool->Partition(ticks, 0);
  } else {
    ranges.push_back({0, ticks});
  }
  // Set before anything is posted, since a task may finish, and count down, while later ranges are
  // still being posted. The tasks refer to the sequence directly, so Build must not return before
  // the count reaches 0.
  sequence.outstandingRanges.store(static_cast<uint32_t>(ranges.size()), std::memory_order_seq_cst);
  for (const TaskRange& r : ranges) {
    const uint32_t first = static_cast<uint32_t>(r.first);
    const uint32_t end = static_cast<uint32_t>(r.end);
    if (pool == nullptr || pool->WorkerCount() == 0) {
      ClipRangeTask(sequence, *clip, first, end);
      continue;
    }
    // The task keeps the clip alive until its range is sampled.
    sequence.rangeFutures.push_back(pool->Post(
        [&sequence, clip, first, end] { ClipRangeTask(sequence, *clip, first, end); }, "ClipRange"));
  }
  while (sequence.outstandingRanges.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  sequence.totalLength = ticks;
  sequence.clip = std::move(clip);
  // Stored last with release order, so a thread that reads loaded as 1 with acquire order also
  // sees the poses, lengths and clip.
  sequence.loaded.store(1, std::memory_order_release);
}

void AnimationSequence::Sample(const ClipState& state, uint64_t now, LocalPose& out) const {
  if (!clip || poses.empty()) return;
  // One frame lasts 20,000,000 units of now: 50,000,000 after the start, t is 2.5, which blends
  // frames 2 and 3 halfway. Before the start, t stays 0.
  const float t = now > state.startTime ? static_cast<float>(now - state.startTime) * 5e-8f : 0.0f;
  uint64_t frame = static_cast<uint64_t>(t);
  float f = t - static_cast<float>(frame);
  const uint64_t frames = clip->endFrame > clip->startFrame ? clip->endFrame - clip->startFrame : 0;
  const uint64_t count = poses.size();
  uint64_t next;
  // These cases play once and hold the end. With 30 frames and 31 poses, frame 40 becomes 29 with
  // f at 1, which yields pose 30.
  if (state.playMode == 2 || state.loopFrames == -1 || state.loopFrames <= 0 ||
      static_cast<uint64_t>(state.loopFrames) > frames) {
    if (frame >= frames) {
      frame = frames > 0 ? frames - 1 : 0;
      f = 1.0f;
    }
    if (frame + 1 < count) {
      next = frame + 1;
    } else {
      next = (state.wrap && state.loopFrames == -1) ? 0 : frame;
    }
  } else {
    const uint64_t loop = static_cast<uint64_t>(state.loopFrames);
    const uint64_t loopStart = frames - loop;
    // Only the last loopFrames frames repeat. With 30 frames and a loop of 10, loopStart is 20 and
    // frame 35 becomes 25.
    if (frame >= loopStart) frame = (frame - loopStart) % loop + loopStart;
    next = frame + 1 < count ? frame + 1 : loopStart;
  }
  // A clip whose frame range runs past its sampled ticks reads the last one.
  if (frame >= count) frame = count - 1;
  if (next >= count) next = count - 1;
  const LocalPose& c = poses[frame];
  const LocalPose& n = poses[next];
  out.Resize(c.Count(), true);
  LocalPose::Blend(out, c, n, f);
}

}  // namespace hlx
