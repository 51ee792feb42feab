// EntityModelSet (its sequence part) and SequenceFrameSounds: one animation
// sequence coupled with an entity's AnimationState, advanced to the current
// game tick (20 ms) with delays, per-frame durations, loop-back and loop
// limits, playing the sounds bound to the frames it passes.
//
// Ownership: the set holds its sequence's frame-sound table (shared with the
// sequence definition) and its AnimationState; the frame-sound callback is a
// stored callable that the owner sets. Bounds: a loop-back length that is
// not inside the sequence, or a loop section that lasts no ticks, ends the
// sequence instead of looping forever; frame-sound lookups stay inside the
// table. Threads: the owner's (main thread); the random alternatives use the
// game's 30-bit generator, which belongs to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "anim/AnimationState.h"

namespace hlx {

struct SequenceFrameSounds {
  // Per frame: the packed first value (sound id bits 8-23, a 3-bit value in
  // bits 5-7, a 5-bit value in bits 0-4), then alternative sound ids.
  std::vector<std::vector<int32_t>> frames;
  std::vector<uint8_t> frameBytes;  // 255 beyond the stored bytes
  std::vector<uint16_t> minimums;
  std::vector<uint16_t> maximums;
  int32_t tableValue = -1;
};

// (sound id, 3-bit value, frame byte, table-wide value, 5-bit value, random value)
using FrameSoundCallback =
    std::function<void(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&, int32_t&)>;

class EntityModelSet {
 public:
  static constexpr int32_t kTimingPausedSkips = 1;  // a pause delays the sequence
  static constexpr int32_t kTimingPausedEnds = 3;   // a pause finishes the sequence

  // Advances the state to `tick` and plays the sounds of the frames passed.
  // `clockNow` is the animation clock (nanoseconds) for a paused sequence's resume time.
  void Advance(int32_t tick, int32_t pause, uint64_t clockNow);

  bool hasSequence = false;  // a sequence definition is attached
  int32_t timingMode = 0;
  std::shared_ptr<const SequenceFrameSounds> frameSounds;
  std::shared_ptr<AnimationState> state;
  uint8_t finished = 0;
  int32_t lastPlayedFrame = -1;
  FrameSoundCallback frameSoundCallback;

 private:
  void AdvanceFrames(int32_t tick);
  void PlayFrameSounds();
};

}  // namespace hlx
