// SkeletalSequence: a CurveClip sampled once into one LocalPose per whole
// tick, and the reading of those poses at a clock time.
//
// The sequence holds a shared reference to its clip; Build splits the ticks
// into contiguous ranges over the thread pool's workers (one ClipRangeTask
// each, writing only its own poses), counts the outstanding ranges in an
// atomic and returns once every range is done. After Build the poses are
// read-only and any thread may sample them.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "anim/CurveClip.h"
#include "anim/LocalPose.h"

namespace hlx {

class ThreadPool;

struct ClipState {
  uint64_t startTime = 0;  // nanoseconds of the animation clock
  int32_t loopFrames = -1;
  int32_t playMode = 0;
  uint8_t wrap = 0;
};

struct SkeletalSequence {
  std::atomic<uint8_t> loaded{0};
  std::shared_ptr<const CurveClip> clip;
  std::vector<LocalPose> poses;
  std::vector<int32_t> frameLengths;
  uint32_t totalLength = 0;
  std::atomic<uint32_t> outstandingRanges{0};
  std::vector<std::future<void>> rangeFutures;

  // Samples frames [first, end) of the clip into poses[first, end).
  static void ClipRangeTask(SkeletalSequence& sequence, const CurveClip& clip, uint32_t first, uint32_t end);
  // Samples ticks 0 .. end frame over the pool (on the calling thread when
  // pool is null) and marks the sequence loaded.
  static void Build(SkeletalSequence& sequence, std::shared_ptr<const CurveClip> clip, ThreadPool* pool);

  // The pose at `now` (nanoseconds) for a clip played from state.
  void Sample(const ClipState& state, uint64_t now, LocalPose& out) const;
};

}  // namespace hlx
