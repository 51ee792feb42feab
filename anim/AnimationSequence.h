// AnimationSequence: one playable animation — a frame sequence (frames
// applied one after the other, each also baked into a stand-alone pose) or
// a skeletal sequence (a CurveClip sampled once per tick into local poses) —
// and the ClipState and SequenceSlot with which players and tracks play it.
//
// Written once by the load job on an asset worker (frame sequences) or by
// the skeletal build spread over the thread pool; published by the release
// store of `loaded`, after which any thread reads it without locks. Shared
// by every player and entity state that plays it.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "anim/AnimationFrame.h"
#include "anim/CurveClip.h"
#include "anim/LocalPose.h"

namespace hlx {

class ThreadPool;
struct BakedFrame;

inline constexpr uint64_t kNotStarted = ~uint64_t{0};

// Play parameters of one sequence: start on the animation clock (ns), the
// looping frames at the end (-1 none), play mode (2 plays once and holds),
// and whether a non-looping sequence wraps to frame 0.
struct ClipState {
  uint64_t startTime = 0;
  int32_t loopFrames = -1;
  int32_t playMode = 0;
  uint8_t wrap = 0;
};

struct AnimationSequence;

struct SequenceSlot {
  ClipState state;
  std::shared_ptr<const AnimationSequence> sequence;
};

// The frame-length record a sequence definition gives its sequence.
struct FrameLengths {
  std::vector<int32_t> lengths;  // ticks per frame
  uint8_t hasAlpha = 0;
  uint8_t noColour = 1;
};

struct AnimationSequence {
  std::atomic<uint8_t> loaded{0};
  std::vector<std::shared_ptr<BakedFrame>> bakedFrames;
  std::vector<std::shared_ptr<const AnimationFrame>> frames;
  std::vector<int32_t> frameLengths;
  std::vector<uint32_t> startTicks;
  uint32_t totalLength = 0;
  uint8_t hasAlpha = 0;
  uint8_t noColour = 1;
  std::shared_ptr<const CurveClip> clip;
  int32_t highestBone = -1;
  std::vector<LocalPose> poses;
  std::atomic<uint32_t> outstandingRanges{0};
  std::vector<std::future<void>> rangeFutures;

  uint32_t FrameCount() const { return static_cast<uint32_t>(frames.size()); }

  // Samples frames [first, end) of the clip into poses[first, end).
  static void ClipRangeTask(AnimationSequence& sequence, const CurveClip& clip, uint32_t first, uint32_t end);
  // Samples ticks 0 .. end frame over the pool (on the calling thread when
  // pool is null) and marks the sequence loaded.
  static void Build(AnimationSequence& sequence, std::shared_ptr<const CurveClip> clip, ThreadPool* pool);

  // The pose at `now` (nanoseconds) for a clip played from state.
  void Sample(const ClipState& state, uint64_t now, LocalPose& out) const;
};

// Where a playing frame sequence stands: the current frame, the next one
// (when there is one) and the fraction of the way between them.
struct FramePosition {
  int32_t current = 0;
  int32_t next = 0;
  bool hasNext = false;
  float fraction = 0.0f;
};

// The frame pair of a frame sequence after `elapsed` nanoseconds of play.
// Loop frame counts the sequence cannot hold (0, or more than its frames)
// play once.
FramePosition FindFrame(const AnimationSequence& sequence, uint64_t elapsed, int32_t loopFrames, int32_t playMode,
                        uint8_t wrap);

}  // namespace hlx
