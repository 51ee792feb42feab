/*
 * Keeps the playback of one sequence in two measures side by side: frames and ticks for
 * bookkeeping, and startTime in nanoseconds, which Clip() hands on for sampling. Init fills the
 * state, Start then begins or resumes play, AdvanceNextFrame picks the frame to follow, and
 * SetPosition jumps. A clip has one frame per tick while a frame sequence has a length in ticks
 * for each frame, so positions are worked out separately for the two. A jump moves startTime along
 * with the frame, since the sampled pose follows the clock and not the counters.
 */
#include "anim/AnimationState.h"

#include <algorithm>

#include "core/random/Random30.h"

namespace hlx {

namespace {
// One tick lasts 20 ms; this turns tick counts into the nanoseconds startTime is kept in.
constexpr uint64_t kTickNs = 20000000;
}  // namespace

// An empty state counts 0 frames, so Init leaves both currentFrame and nextFrame at 0 for it.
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
  // The last frame is its own successor here; loops and wrapping are applied later by
  // AdvanceNextFrame.
  nextFrame = currentFrame + 1 >= FrameCount() ? currentFrame : currentFrame + 1;
}

void AnimationState::Init(std::shared_ptr<const SkeletalSequence> sequence_, int32_t playMode_, int32_t delay_,
                          int32_t tick, bool randomStart, int32_t loopFrames_, int32_t maximumLoops_, uint8_t wrap_,
                          uint64_t now) {
  Init(std::move(sequence_), playMode_, delay_, tick, loopFrames_, maximumLoops_, wrap_, now);
  // Makes the next Start keep the frame and start time chosen below instead of going back to frame
  // 0.
  resume = randomStart ? 1 : 0;
  if (!randomStart || !sequence) return;
  const int32_t frames = FrameCount();
  const int32_t c = frames <= 2 ? 0 : NextRandom30(frames - 1);
  currentFrame = c;
  uint64_t s = 0;
  const int32_t lengths = static_cast<int32_t>(sequence->frameLengths.size());
  for (int32_t i = 0; i < c && i < lengths; ++i) s += static_cast<uint64_t>(std::max(sequence->frameLengths[i], 0));
  if (!sequence->clip && c < lengths && sequence->frameLengths[c] > 0) {
    const int32_t r = NextRandom30(sequence->frameLengths[c]);
    frameStartTick += r;
    s += static_cast<uint64_t>(r);
  }
  // With lengths {5, 5, 5}, frame 1 and 3 ticks into it, s is 5 + 3 = 8, so the clock start lies
  // 160 ms in the past and sampling lands in the same frame.
  startTime = now - s * kTickNs;
  nextFrame = currentFrame + 1 >= frames ? currentFrame : currentFrame + 1;
}

void AnimationState::Start(int32_t tick, int32_t delayTicks, uint64_t now) {
  const int32_t frames = FrameCount();
  // A resume is used up by one Start: a second one begins at frame 0. The resumed start time stays
  // as Init set it, without the delay added.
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
    // Past the end, play goes back by loopFrames: with 10 frames and loopFrames 4, frame 9 is
    // followed by 9 + 1 - 4 = 6. With loopFrames -1 and no wrap, d lands beyond the end.
    const int32_t d = (loopFrames == -1 && wrap) ? 0 : currentFrame + 1 - loopFrames;
    // The unsigned comparison rejects a negative d as well as one past the end; either way the
    // current frame holds.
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

void AnimationState::SetPosition(int32_t tick, int32_t position, int32_t loops, uint64_t now) {
  loopCounter = loops;
  finished = 0;
  currentFrame = 0;
  delay = 0;
  if (!sequence) return;
  const int32_t frames = FrameCount();
  int64_t b = position;
  int32_t c = loops;
  const int32_t loop = loopFrames;
  if (sequence->clip) {
    const int64_t total = totalLength;
    int64_t g;
    if (loop == -1) {
      currentFrame = static_cast<int32_t>(b);
      g = total;
      if (c >= maximumLoops || b >= frames) finished = 1;
    } else {
      // First frame of the looping tail. With 10 frames and a loop of 4 it is 6, so position 17
      // folds to 6 + 11 % 4 = 9, with 11 / 4 = 2 more loops counted in play mode 0.
      g = frames - loop;
      currentFrame = static_cast<int32_t>(b);
      // A loop of no frames has no period: the position holds.
      if (playMode != 2 && b >= g && loop > 0) {
        if (playMode == 0) {
          c += static_cast<int32_t>((b - g) / loop);
          loopCounter = c;
        }
        currentFrame = static_cast<int32_t>(g + (b - g) % loop);
      }
      if (c >= maximumLoops || currentFrame >= frames) finished = 1;
    }
    frameStartTick = currentTick = tick;
    // Mode 2 plays once and holds, so its start time goes back by the full position, with no
    // folding.
    if (playMode == 2) {
      startTime = now - static_cast<uint64_t>(std::max<int64_t>(b, 0)) * kTickNs;
      return;
    }
    const int64_t divisor = loop == -1 ? total : loop;
    if (total < b && divisor > 0) {
      const int64_t r = (b - g) % divisor;
      // Folds the clock position like the frame above: with totalLength 10, g 6 and a loop of 4,
      // position 17 becomes 9. In play mode 0, if the 2 loops passed exceed maximumLoops, it stops
      // at totalLength instead.
      b = (maximumLoops >= (b - g - r) / divisor || playMode != 0) ? g + r : total;
    }
    startTime = now - static_cast<uint64_t>(std::max<int64_t>(b, 0)) * kTickNs;
    return;
  }
  const std::vector<int32_t>& len = sequence->frameLengths;
  const int32_t count = static_cast<int32_t>(len.size());
  uint32_t rest = static_cast<uint32_t>(position);
  uint64_t e = 0;
  int32_t d = 0;
  // Each pass either advances a frame or loops back; a loop that cannot
  // move forward ends the walk, so a zero-length sequence cannot spin.
  for (int32_t guard = 0; d < count && static_cast<uint32_t>(len[d]) < rest && guard < 1 << 20; ++guard) {
    rest -= static_cast<uint32_t>(len[d]);
    e += static_cast<uint32_t>(len[d]);
    d += 1;
    currentFrame = d;
    if (d >= frames) {
      // Without a usable loop the walk ends here, leaving currentFrame equal to the frame count,
      // one past the last frame.
      if (loop == -1 || playMode == 2 || loop <= 0 || loop > frames) {
        finished = 1;
        break;
      }
      d -= loop;
      currentFrame = d;
      if (playMode == 0) ++loopCounter;
      if (maximumLoops <= loopCounter || d >= frames) {
        finished = 1;
        break;
      }
    }
  }
  AdvanceNextFrame();
  frameStartTick = currentTick = tick - static_cast<int32_t>(rest);
  startTime = now - e * kTickNs;
}

}  // namespace hlx
