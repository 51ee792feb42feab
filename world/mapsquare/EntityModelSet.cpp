/*
 * Turns elapsed game ticks into a current frame and then plays sounds from the frame-sound table.
 * Advance handles the pause first, because the pause writes the delay that AdvanceState uses up
 * next, and it looks at the sounds last, once the frame is known. Between calls the unused ticks
 * live in frameStartTick, so uneven call intervals lose no time. AdvanceState touches nothing but
 * the state it is given, which lets the animation slots use it too, without sounds.
 */
#include "world/mapsquare/EntityModelSet.h"

#include <cstdlib>

#include "anim/CurveClip.h"
#include "core/random/Random30.h"

namespace hlx {
namespace {

constexpr uint64_t kTickNanoseconds = 20000000;
constexpr int32_t kFastPathTicks = 100;

}  // namespace

void EntityModelSet::Advance(int32_t tick, int32_t pause, uint64_t clockNow) {
  // 1.
  if (!state || !hasSequence) return;
  AnimationState& s = *state;
  // 3-5. The timing mode decides what a pause does.
  if (timingMode == kTimingPausedEnds && pause > 0) {
    // This is the set's own flag. The state's finished flag and frame stay as they are.
    finished = 1;
    return;
  }
  if (timingMode == kTimingPausedSkips) {
    if (pause > 0) {
      // The delay is set to exactly the ticks since the frame began, so AdvanceState uses it all
      // up and moves only frameStartTick. With frameStartTick 100 and tick 130 the delay is 30,
      // startTime lies 600 ms ahead of the clock, and the frame is held with its start moved to
      // 130.
      s.delay = tick - s.frameStartTick;
      s.startTime = static_cast<uint64_t>(s.delay) * kTickNanoseconds + clockNow;
    } else {
      s.delay = 0;
    }
  }
  if (tick != s.currentTick && !s.finished) AdvanceFrames(tick);
  // 7. Still waiting: no sounds.
  if (s.delay != 0) return;
  // 8.
  PlayFrameSounds();
}

void EntityModelSet::AdvanceFrames(int32_t tick) { AdvanceState(*state, tick); }

void EntityModelSet::AdvanceState(AnimationState& s, int32_t tick) {
  int32_t d = tick - s.frameStartTick;
  s.currentTick = tick;
  // The delay is served first.
  if (s.delay != 0) {
    if (d <= s.delay) {
      s.delay -= d;
      s.frameStartTick = tick;
      return;
    }
    d -= s.delay;
    s.delay = 0;
  }
  const int32_t frames = s.FrameCount();
  // A loop goes back by loopFrames, not to frame 0: with 10 frames and loopFrames 4, reaching
  // frame 10 continues at frame 6. Play mode 2 runs to the end once.
  const bool loops = s.loopFrames > 0 && s.loopFrames <= frames && s.playMode != 2;
  if (s.sequence && s.sequence->clip) {
    // A keyframe track: one frame per tick.
    for (int32_t i = 0; i < d; ++i) {
      s.currentFrame += 1;
      if (s.currentFrame < frames) continue;
      if (!loops) {
        s.finished = 1;
        return;
      }
      s.currentFrame -= s.loopFrames;
      if (s.playMode == 0) s.loopCounter += 1;
    }
    s.frameStartTick = tick;
    return;
  }
  const std::vector<int32_t>* lengths = s.sequence ? &s.sequence->frameLengths : nullptr;
  if (lengths == nullptr || frames == 0 || s.currentFrame < 0 || s.currentFrame >= frames) {
    s.finished = 1;
    return;
  }
  // The lookup has no bounds check. It relies on the test above and on the wrap below keeping
  // currentFrame under the frame count.
  auto length = [&](int32_t frame) { return (*lengths)[static_cast<size_t>(frame)]; };
  int32_t loopTotal = 0;
  if (loops) {
    for (int32_t f = frames - s.loopFrames; f < frames; ++f) loopTotal += length(f);
  }
  // Long gaps skip whole loop sections at once.
  if (d > kFastPathTicks && s.loopFrames > 0) {
    const int32_t loopStart = frames - s.loopFrames;
    while (s.currentFrame < loopStart && s.currentFrame >= 0 && length(s.currentFrame) < d) {
      d -= length(s.currentFrame);
      s.currentFrame += 1;
    }
    if (s.currentFrame >= loopStart && loops && loopTotal > 0) {
      if (s.playMode == 0) s.loopCounter += static_cast<int32_t>(static_cast<uint32_t>(d) / static_cast<uint32_t>(loopTotal));
      d = static_cast<int32_t>(static_cast<uint32_t>(d) % static_cast<uint32_t>(loopTotal));
    }
    s.AdvanceNextFrame();
  }
  // Frame by frame.
  while (length(s.currentFrame) < d) {
    d -= length(s.currentFrame);
    s.currentFrame += 1;
    if (s.currentFrame >= frames) {
      // A loop that takes no ticks would never give the remaining ticks back.
      if (!loops || loopTotal <= 0) {
        s.finished = 1;
        return;
      }
      s.currentFrame -= s.loopFrames;
      if (s.playMode == 0) s.loopCounter += 1;
      if (s.loopCounter >= s.maximumLoops || s.currentFrame >= frames) {
        s.finished = 1;
        return;
      }
    }
    s.AdvanceNextFrame();
  }
  // Dates the frame's start back by the ticks already spent in it, so the next call counts them
  // again.
  s.frameStartTick = s.currentTick - d;
}

void EntityModelSet::PlayFrameSounds() {
  const int32_t f = state->currentFrame;
  int32_t l = lastPlayedFrame;
  if (f == l || !frameSounds) {
    lastPlayedFrame = f;
    return;
  }
  // Back at the first frame, the search starts again from index 0 instead of after the last frame
  // played.
  if (f == 0) l = -1;
  const SequenceFrameSounds& table = *frameSounds;
  const int32_t count = static_cast<int32_t>(table.frames.size());
  // The frame after the last one played, then on while below the current frame.
  int32_t i = l + 1;
  do {
    if (i >= count || i < 0) break;
    const std::vector<int32_t>& list = table.frames[static_cast<size_t>(i)];
    if (!list.empty()) {
      // For example, 0x012345 unpacks to id 0x0123, 3-bit value 2 and 5-bit value 5.
      const int32_t packed = list[0];
      int32_t id = (packed >> 8) & 0xFFFF;
      int32_t small3 = (packed >> 5) & 7;
      int32_t small5 = packed & 31;
      if (list.size() > 1) {
        const int32_t pick = NextRandom30(static_cast<int32_t>(list.size()));
        // Pick 0 keeps the id from the packed value. The other entries are plain ids, and the two
        // small values still come from the first entry.
        if (pick > 0) id = list[static_cast<size_t>(pick)];
      }
      int32_t frameByte = i < static_cast<int32_t>(table.frameBytes.size()) ? table.frameBytes[static_cast<size_t>(i)] : 255;
      // 256 stays when either bound is absent for this frame.
      int32_t random = 256;
      if (!table.minimums.empty() && !table.maximums.empty() && static_cast<int32_t>(table.minimums.size()) > i &&
          static_cast<int32_t>(table.maximums.size()) > i) {
        const uint32_t lo = table.minimums[static_cast<size_t>(i)];
        const uint32_t hi = table.maximums[static_cast<size_t>(i)];
        const float span = static_cast<float>(hi - lo) * 4.656613e-10f;
        random = static_cast<int32_t>(static_cast<float>(lo) + span * static_cast<float>(std::rand()));
      }
      // The callback takes non-const references, so it gets a local copy and cannot change the
      // shared table.
      int32_t tableValue = table.tableValue;
      if (frameSoundCallback) frameSoundCallback(id, small3, frameByte, tableValue, small5, random);
    }
    ++i;
  } while (i < f);
  lastPlayedFrame = f;
}

}  // namespace hlx
