// AnimationState: one entity's bookkeeping of one playing sequence in
// ticks — current and next frame, loops, delay and the clock time it
// started. Plain value owned by its entity; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "anim/SkeletalSequence.h"

namespace hlx {

struct AnimationState {
  std::shared_ptr<const SkeletalSequence> sequence;
  int32_t playMode = 0;
  int32_t loopFrames = -1;
  uint8_t wrap = 0;
  int32_t loopCounter = 0;
  int32_t maximumLoops = 0;
  uint8_t finished = 0;
  int32_t delay = 0;
  uint32_t totalLength = 0;
  int32_t frameStartTick = 0;
  int32_t currentTick = 0;
  int32_t currentFrame = 0;
  int32_t nextFrame = 0;
  uint8_t resume = 0;
  uint64_t startTime = 0;

  // Frames of the sequence: one per tick of a clip, else its frame count.
  int32_t FrameCount() const;
  // The play parameters the animation player reads of this state.
  ClipState Clip() const { return ClipState{startTime, loopFrames, playMode, wrap}; }

  // Starts bookkeeping at frame 0 (no random start).
  void Init(std::shared_ptr<const SkeletalSequence> sequence, int32_t playMode, int32_t delay, int32_t tick,
            int32_t loopFrames, int32_t maximumLoops, uint8_t wrap, uint64_t now);
  // With randomStart the state begins at a random frame (and, for a frame
  // sequence, a random tick into it), its start time moved back to match.
  void Init(std::shared_ptr<const SkeletalSequence> sequence, int32_t playMode, int32_t delay, int32_t tick,
            bool randomStart, int32_t loopFrames, int32_t maximumLoops, uint8_t wrap, uint64_t now);
  void Start(int32_t tick, int32_t delayTicks, uint64_t now);
  void AdvanceNextFrame();
  int32_t CurrentPosition() const;
  // Jumps to `position` ticks into the sequence with `loops` loops done.
  void SetPosition(int32_t tick, int32_t position, int32_t loops, uint64_t now);
};

}  // namespace hlx
