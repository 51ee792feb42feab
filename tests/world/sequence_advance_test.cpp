// Advancing a sequence to the game tick: delays, durations, loops, pauses
// and the frame sounds of the frames passed.
#include <gtest/gtest.h>

#include <map>

#include "world/mapsquare/EntityModelSet.h"

namespace hlx {
namespace {

struct Played {
  std::vector<int32_t> ids;
  std::vector<int32_t> randoms;
};

EntityModelSet MakeSet(std::vector<int32_t> lengths, int32_t loopFrames, int32_t playMode, Played& played,
                       int32_t maximumLoops = 99) {
  auto sequence = std::make_shared<SkeletalSequence>();
  sequence->frameLengths = std::move(lengths);
  SharedRef<AnimationState> state = MakeShared<AnimationState>();
  state->Init(sequence, playMode, 0, 0, loopFrames, maximumLoops, 0, 0);
  state->Start(0, 0, 0);
  EntityModelSet set;
  set.hasSequence = true;
  set.state = state;
  auto sounds = std::make_shared<SequenceFrameSounds>();
  for (int32_t f = 0; f < state->FrameCount(); ++f) sounds->frames.push_back({(100 + f) << 8});
  set.frameSounds = sounds;
  set.frameSoundCallback = [&played](int32_t& id, int32_t&, int32_t&, int32_t&, int32_t&, int32_t& random) {
    played.ids.push_back(id);
    played.randoms.push_back(random);
  };
  return set;
}

TEST(SequenceAdvance, FramesByDurationAndSoundsOnce) {
  Played played;
  EntityModelSet set = MakeSet({2, 2, 2, 2}, -1, 0, played);
  set.Advance(0, 0, 0);  // frame 0 at the start: its sound
  EXPECT_EQ(played.ids, (std::vector<int32_t>{100}));
  set.Advance(5, 0, 0);  // 5 ticks: frames 0 and 1 passed (2 + 2 < 5)
  EXPECT_EQ(set.state->currentFrame, 2);
  EXPECT_EQ(played.ids, (std::vector<int32_t>{100, 101}));  // the frame after the last played, then up to the current
  set.Advance(5, 0, 0);  // same tick: nothing more
  EXPECT_EQ(played.ids.size(), 2u);
  EXPECT_EQ(played.randoms[0], 256);  // no range arrays
  set.Advance(100, 0, 0);  // past the end without a loop: finished
  EXPECT_EQ(set.state->finished, 1);
}

TEST(SequenceAdvance, DelayServedFirst) {
  Played played;
  EntityModelSet set = MakeSet({2, 2}, -1, 0, played);
  set.state->delay = 5;
  set.Advance(3, 0, 0);
  EXPECT_EQ(set.state->delay, 2);
  EXPECT_EQ(set.state->currentFrame, 0);
  EXPECT_TRUE(played.ids.empty());  // still waiting: no sound
}

TEST(SequenceAdvance, LoopsCountedAndLongGapsSkipWholeSections) {
  Played played;
  EntityModelSet set = MakeSet({1, 3, 3}, 2, 0, played, 1000);  // loop section: frames 1-2, 6 ticks
  set.Advance(1000, 0, 0);
  // Frame 0 (1 tick), then 999 ticks over 6-tick sections: 166 whole loops, 3 ticks over.
  EXPECT_EQ(set.state->loopCounter, 166);
  EXPECT_EQ(set.state->finished, 0);
  // The maximum ends the sequence.
  Played few;
  EntityModelSet limited = MakeSet({1, 1}, 1, 0, few, 2);
  limited.Advance(50, 0, 0);
  EXPECT_EQ(limited.state->finished, 1);
  // A loop section that lasts no ticks ends instead of spinning.
  Played zero;
  EntityModelSet empty = MakeSet({1, 0, 0}, 2, 0, zero, 1000);
  empty.Advance(20, 0, 0);
  EXPECT_EQ(empty.state->finished, 1);
}

TEST(SequenceAdvance, PausesByTimingMode) {
  Played played;
  EntityModelSet ends = MakeSet({2, 2}, -1, 0, played);
  ends.timingMode = EntityModelSet::kTimingPausedEnds;
  ends.Advance(3, 1, 0);
  EXPECT_EQ(ends.finished, 1);
  EXPECT_TRUE(played.ids.empty());
  EntityModelSet paused = MakeSet({2, 2}, -1, 0, played);
  paused.timingMode = EntityModelSet::kTimingPausedSkips;
  paused.Advance(3, 1, 1000);
  EXPECT_EQ(paused.state->delay, 0);  // the pause's delay was served by the same advance
  EXPECT_EQ(paused.state->currentFrame, 0);
}

TEST(SequenceAdvance, AlternativesAndRanges) {
  Played played;
  EntityModelSet set = MakeSet({1, 1, 1, 1}, -1, 0, played);
  auto sounds = std::make_shared<SequenceFrameSounds>();
  sounds->frames = {{(7 << 8) | (2 << 5) | 3, 70, 71}};
  sounds->minimums = {40};
  sounds->maximums = {40};
  set.frameSounds = sounds;
  std::map<int32_t, int32_t> seen;
  for (int32_t round = 0; round < 300; ++round) {
    set.lastPlayedFrame = 5;
    set.state->currentFrame = 0;
    played.ids.clear();
    set.Advance(set.state->currentTick, 0, 0);
    ASSERT_EQ(played.ids.size(), 1u);
    seen[played.ids[0]] += 1;
    EXPECT_EQ(played.randoms[0], 40);  // min = max
    played.randoms.clear();
  }
  EXPECT_EQ(seen.size(), 3u);  // the packed id and both alternatives
  for (const auto& [id, count] : seen) EXPECT_GT(count, 50) << id;
}

}  // namespace
}  // namespace hlx
