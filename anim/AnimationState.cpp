#include "anim/AnimationState.h"

namespace hlx {

namespace {
constexpr uint64_t kTickNs = 20000000;
}  // namespace

int32_t AnimationState::FrameCount() const {
  if (!sequence) return 0;
  if (sequence->clip) return static_cast<int32_t>(sequence->clip->endFrame) - sequence->clip->startFrame;
  return static_cast<int32_t>(sequence->frameLengths.size());
}

void AnimationState::Init(std::shared_ptr<const SkeletalSequence> sequence_, int32_t playMode_, int32_t delay_,
                          int32_t tick, int32_t loopFrames_, int32_t maximumLoops_, uint8_t wrap_, uint64_t now) {
  sequence = std::move(sequence_);
  playMode = playMode_;
  delay = delay_;
  wrap = wrap_;
  loopFrames = loopFrames_;
  maximumLoops = maximumLoops_;
  resume = 0;
  loopCounter = 0;
  finished = 0;
  frameStartTick = currentTick = tick;
  currentFrame = 0;
  totalLength = sequence ? sequence->totalLength : 0;
  startTime = now;
  nextFrame = currentFrame + 1 >= FrameCount() ? currentFrame : currentFrame + 1;
}

void AnimationState::Start(int32_t tick, int32_t delayTicks, uint64_t now) {
  const int32_t frames = FrameCount();
  if (resume) {
    resume = 0;
    if (currentFrame == frames) currentFrame = frames - 1;
  } else {
    currentFrame = 0;
    frameStartTick = currentTick = tick;
    nextFrame = frames > 1 ? 1 : 0;
    startTime = now + static_cast<uint64_t>(delayTicks > 0 ? delayTicks : 0) * kTickNs;
  }
  loopCounter = 0;
  finished = 0;
  delay = delayTicks;
}

void AnimationState::AdvanceNextFrame() {
  const int32_t frames = FrameCount();
  int32_t next = currentFrame + 1;
  if (next >= frames) {
    const int32_t d = (loopFrames == -1 && wrap) ? 0 : currentFrame + 1 - loopFrames;
    next = static_cast<uint32_t>(d) < static_cast<uint32_t>(frames) ? d : currentFrame;
  }
  nextFrame = next;
}

int32_t AnimationState::CurrentPosition() const {
  if (!sequence) return 0;
  if (sequence->clip) return currentFrame;
  int32_t sum = 0;
  const int32_t count = static_cast<int32_t>(sequence->frameLengths.size());
  for (int32_t i = 0; i < currentFrame && i < count; ++i) sum += sequence->frameLengths[i];
  return sum + currentTick - frameStartTick;
}

}  // namespace hlx
