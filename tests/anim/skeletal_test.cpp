// Skeletal sequences: ticks sampled over thread-pool workers, reading the
// sampled poses at a clock time (clamped and looping), world matrices down
// a bone chain and skinning matrices.
#include <gtest/gtest.h>

#include <memory>

#include "anim/AnimationFrame.h"
#include "anim/SkeletalSequence.h"
#include "core/threads/ThreadPool.h"
#include "tests/anim/SkeletalFixtures.h"

namespace hlx {
namespace {

using test::ChainBase;
using test::RampClip;

constexpr uint64_t kTick = 20000000;  // nanoseconds

TEST(Skeletal, BuildOverFourWorkers) {
  ThreadPool pool;
  pool.Start(4);
  const std::vector<TaskRange> ranges = pool.Partition(31, 0);
  EXPECT_EQ(ranges, (std::vector<TaskRange>{{0, 8}, {8, 16}, {16, 24}, {24, 31}}));
  SkeletalSequence sequence;
  SkeletalSequence::Build(sequence, RampClip(30), &pool);
  pool.Stop();
  EXPECT_EQ(sequence.loaded.load(), 1);
  ASSERT_EQ(sequence.poses.size(), 31u);
  EXPECT_EQ(sequence.frameLengths, std::vector<int32_t>(31, 1));
  EXPECT_EQ(sequence.rangeFutures.size(), 4u);
  EXPECT_EQ(sequence.outstandingRanges.load(), 0u);
  for (uint32_t i = 0; i < 31; ++i) {
    ASSERT_EQ(sequence.poses[i].Count(), 2u);
    EXPECT_NEAR(sequence.poses[i][0].translation[0], static_cast<float>(i), 1e-4f) << i;
  }
}

TEST(Skeletal, SampleClampedAndLooping) {
  SkeletalSequence sequence;
  SkeletalSequence::Build(sequence, RampClip(10), nullptr);
  ASSERT_EQ(sequence.poses.size(), 11u);
  struct Case {
    int32_t loop;
    int32_t mode;
    uint64_t time;
    float x;
  } cases[] = {
      {-1, 0, 25 * kTick / 2, 10.0f},  // past the end: frame 9 plus 1
      {-1, 0, 0, 0.0f},
      {4, 0, 23 * kTick / 2, 7.5f},     // 11.5 ticks loop back to frame 7
      {4, 0, 53 * kTick / 4, 9.25f},    // 13.25 ticks: frame 9, next 10
      {4, 2, 40 * kTick, 10.0f},        // play mode 2 does not loop
      {0, 0, 40 * kTick, 10.0f},        // no loop frames: clamped, no division by 0
      {50, 0, 40 * kTick, 10.0f},       // more loop frames than frames: clamped
  };
  for (const Case& c : cases) {
    ClipState state;
    state.loopFrames = c.loop;
    state.playMode = c.mode;
    LocalPose out;
    sequence.Sample(state, c.time, out);
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_NEAR(out[0].translation[0], c.x, 1e-4f) << c.loop << " " << c.time;
  }
  // A clock before the start samples frame 0.
  ClipState late;
  late.startTime = 100 * kTick;
  LocalPose out;
  sequence.Sample(late, 5, out);
  EXPECT_NEAR(out[0].translation[0], 0.0f, 1e-5f);
}

TEST(Skeletal, WorldAndSkinningMatrices) {
  auto base = ChainBase(3);
  const std::vector<SkeletonBone>& skeleton = base->skeletons[0];
  LocalPose pose;
  pose.Resize(3, true);
  for (uint32_t i = 0; i < 3; ++i) {
    pose[i].translation[0] = 1.0f + static_cast<float>(i);
    for (int k = 0; k < 4; ++k) pose[i].scale[k] = 1.0f;
  }
  std::vector<Matrix> world;
  pose.ToWorldMatrices(world, skeleton);
  ASSERT_EQ(world.size(), 3u);
  EXPECT_FLOAT_EQ(world[0].m[12], 1.0f);
  EXPECT_FLOAT_EQ(world[1].m[12], 3.0f);
  EXPECT_FLOAT_EQ(world[2].m[12], 6.0f);
  // A root with identity bind: inverse world bind is MirrorZ, so the
  // skinning matrix is the world matrix itself.
  const Matrix skin = SkinningMatrix(skeleton[0], world[0]);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(skin.m[i], world[0].m[i]);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(Skeletal, FrameFromCurves) {
  auto clip = RampClip(10);  // slots: origin, translate (x ramps), origin, translate
  clip->curves[2].assign(1, AnimationCurve{});  // an origin slot with a keyless curve
  CurveEvaluatorTable table = clip->MakeEvaluatorTable();
  AnimationFrame frame;
  AnimationFrame::BuildFromCurves(frame, clip->base, *clip, table, 5.0f);
  EXPECT_EQ(frame.ready, 1);
  ASSERT_EQ(frame.transforms.size(), 2u);
  const FrameTransform& t = frame.transforms[0];
  EXPECT_EQ(t.slot, 1);
  EXPECT_EQ(t.pivotSlot, -1);
  EXPECT_EQ(t.mode, 0);
  // Identity bind on a root: x passes through, y and z stay 0.
  EXPECT_NEAR(t.values[0], 5.0f, 1e-5f);
  EXPECT_EQ(t.values[1], 0.0f);
  EXPECT_EQ(t.values[2], 0.0f);
  EXPECT_EQ(frame.transforms[1].slot, 2);

  // More origin slots than origin bones: the extra ones drive no bone.
  auto base = std::make_shared<FrameBase>(*clip->base);
  base->originBones.resize(1);
  CurveClip shortClip = *clip;
  shortClip.base = base;
  shortClip.curves[3].assign(3, AnimationCurve{});
  table = shortClip.MakeEvaluatorTable();
  AnimationFrame::BuildFromCurves(frame, base, shortClip, table, 5.0f);
  EXPECT_EQ(frame.transforms.size(), 3u);
}

}  // namespace
}  // namespace hlx

#include "anim/CurveClipTrack.h"

namespace hlx {
namespace {

TEST(Skeletal, CurveClipTrackTimes) {
  CurveClip clip;
  clip.endFrame = 20;
  struct Case {
    int32_t loop;
    int32_t mode;
    uint64_t start;
    uint64_t now;
    float time;
  } cases[] = {
      {5, 0, 0, 23 * kTick + kTick / 4, 18.25f},  // looping the last 5 frames
      {-1, 0, 0, 40 * kTick, 20.0f},             // past the end: frame 19 plus 1
      {5, 2, 0, 40 * kTick, 20.0f},              // play mode 2
      {0, 0, 0, 40 * kTick, 20.0f},              // no loop frames
      {5, 0, 10 * kTick, 3 * kTick, 0.0f},       // clock before the start
  };
  for (const Case& c : cases) {
    ClipState state;
    state.loopFrames = c.loop;
    state.playMode = c.mode;
    state.startTime = c.start;
    EXPECT_NEAR(CurveClipTrack::ClipTime(clip, state, c.now), c.time, 1e-4f) << c.loop << " " << c.now;
  }
  CurveClipTrack track;
  track.Sample(nullptr, ClipState{}, 0, 3);
  EXPECT_EQ(track.sampled, 0);
  auto ramp = RampClip(10);
  track.Sample(ramp.get(), ClipState{}, 4 * kTick, 2);
  EXPECT_EQ(track.sampled, 1);
  ASSERT_EQ(track.pose.Count(), 2u);
  EXPECT_NEAR(track.pose[0].translation[0], 4.0f, 1e-4f);
}

}  // namespace
}  // namespace hlx

#include <atomic>

#include "anim/AnimationPlayer.h"

namespace hlx {
namespace {

std::atomic<uint64_t> gNow{0};
uint64_t TestClock() { return gNow.load(); }

std::shared_ptr<const SkeletalSequence> BuiltSequence(uint16_t endFrame, float scale, int32_t baseId) {
  auto clip = RampClip(endFrame);
  auto base = std::make_shared<FrameBase>(*clip->base);
  base->id = baseId;
  for (auto& skeleton : base->skeletons) {
    for (auto& bone : skeleton) bone.parent = bone.parentIndex >= 0 ? &skeleton[bone.parentIndex] : nullptr;
  }
  clip->base = base;
  clip->curves[1][0].keys[1].value *= scale;
  auto sequence = std::make_shared<SkeletalSequence>();
  SkeletalSequence::Build(*sequence, clip, nullptr);
  return sequence;
}

TEST(Player, SamplesOnThePoolAndFadesOnlyWithinOneBase) {
  ThreadPool pool;
  pool.Start(2);
  auto a = BuiltSequence(10, 1.0f, 5);    // x = frame
  auto b = BuiltSequence(10, 3.0f, 5);    // x = 3 x frame, same base
  auto c = BuiltSequence(10, 3.0f, 6);    // x = 3 x frame, another base
  struct Case {
    std::shared_ptr<const SkeletalSequence> next;
    float x;
  } cases[] = {{b, 4.0f}, {c, 6.0f}};  // half-way through the fade: (2 + 6) / 2; no fade: 6
  for (const Case& k : cases) {
    AnimationPlayerPool::Ptr player = NewAnimationPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->requestedTick, 2147483647);
    player->pool = &pool;
    player->clock = &TestClock;
    player->primaryPlaying = 1;
    player->slots[AnimationPlayer::kRequestedPrimary].sequence = a;
    gNow = 2 * kTick;
    player->Update(1, nullptr, 0, nullptr);
    player->WaitReady();
    ASSERT_EQ(player->hasOutput, 1);
    EXPECT_NEAR(player->poseSourceTrack.pose[0].translation[0], 2.0f, 1e-4f);
    player->slots[AnimationPlayer::kRequestedPrimary].sequence = k.next;
    player->Update(2, nullptr, 0, nullptr);  // switch at 2 ticks
    player->WaitReady();
    gNow = 2 * kTick + AnimationPlayer::kPrimarySwitchNs / 2;
    player->Update(3, nullptr, 0, nullptr);
    player->WaitReady();
    ClipState state;
    LocalPose direct;
    a->Sample(state, gNow, direct);
    const float from = direct[0].translation[0];
    k.next->Sample(state, gNow, direct);
    const float to = direct[0].translation[0];
    const float expected = k.next == b ? from + (to - from) * 0.5f : to;
    EXPECT_NEAR(player->poseSourceTrack.pose[0].translation[0], expected, 1e-3f);
    ASSERT_EQ(player->poseSourceTrack.skinning.size(), 2u);
    EXPECT_EQ(player->requestedTick, 3);
  }
  pool.Stop();
}

TEST(Player, SecondaryLayerFadesInAndOut) {
  ThreadPool pool;
  pool.Start(2);
  auto primary = BuiltSequence(10, 1.0f, 5);    // held at its end: x = 10
  auto secondary = BuiltSequence(10, 3.0f, 5);  // held at its end: x = 30
  AnimationPlayerPool::Ptr player = NewAnimationPlayer();
  player->pool = &pool;
  player->clock = &TestClock;
  player->primaryPlaying = 1;
  player->slots[AnimationPlayer::kRequestedPrimary].sequence = primary;
  const uint64_t t0 = 1000000000;
  auto sample = [&](uint64_t now) {
    gNow = now;
    player->Update(static_cast<int32_t>(now / 1000000), nullptr, 0, nullptr);
    player->WaitReady();
    return player->poseSourceTrack.pose[0].translation[0];
  };
  EXPECT_NEAR(sample(t0), 10.0f, 1e-3f);
  player->secondaryPlaying = 1;
  player->slots[AnimationPlayer::kRequestedSecondary].sequence = secondary;
  EXPECT_NEAR(sample(t0), 10.0f, 1e-3f);  // the fade in starts from the primary
  EXPECT_NEAR(sample(t0 + 100000000), 20.0f, 1e-3f);
  EXPECT_NEAR(sample(t0 + 250000000), 30.0f, 1e-3f);  // then the secondary alone
  EXPECT_EQ(player->held.valid, 1);
  // Stopping the secondary fades from its last pose back to the primary over 300 ms.
  player->secondaryPlaying = 0;
  player->slots[AnimationPlayer::kRequestedSecondary].sequence = nullptr;
  const uint64_t stop = t0 + 300000000;
  EXPECT_NEAR(sample(stop), 30.0f, 1e-3f);
  EXPECT_NEAR(sample(stop + 150000000), 20.0f, 1e-3f);
  EXPECT_NEAR(sample(stop + 400000000), 10.0f, 1e-3f);
  // Neither layer: nothing sampled, the output stays.
  player->primaryPlaying = 0;
  player->Update(9999, nullptr, 0, nullptr);
  player->WaitReady();
  EXPECT_EQ(player->hasOutput, 1);
  player.reset();
  pool.Stop();
}

TEST(Player, PoolFallsBackToTheHeap) {
  std::vector<AnimationPlayerPool::Ptr> players;
  int32_t fromHeap = 0;
  for (int32_t i = 0; i < kAnimationPlayerPoolSlots + 1; ++i) {
    players.push_back(NewAnimationPlayer());
    ASSERT_NE(players.back(), nullptr);
    fromHeap += players.back().get_deleter().fromHeap;
  }
  EXPECT_GE(fromHeap, 1);
  EXPECT_EQ(players.back().get_deleter().fromHeap, 1);
  players.clear();
  EXPECT_EQ(NewAnimationPlayer().get_deleter().fromHeap, 0);
}

}  // namespace
}  // namespace hlx

#include "anim/AnimationState.h"

namespace hlx {
namespace {

TEST(State, StartAdvanceAndPosition) {
  auto frames = std::make_shared<SkeletalSequence>();
  frames->frameLengths = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    int32_t loop;
    uint8_t wrap;
    int32_t next;
  } cases[] = {{3, 0, 7}, {-1, 0, 9}, {-1, 1, 0}};
  for (const Case& c : cases) {
    AnimationState state;
    state.Init(frames, 0, 0, 100, c.loop, 5, c.wrap, 1000);
    EXPECT_EQ(state.nextFrame, 1);
    state.currentFrame = 9;
    state.AdvanceNextFrame();
    EXPECT_EQ(state.nextFrame, c.next) << c.loop << " " << int(c.wrap);
  }
  AnimationState state;
  state.Init(frames, 0, 0, 100, -1, 5, 0, 1000);
  state.Start(200, 5, 1000);
  EXPECT_EQ(state.startTime, 1000u + 100000000u);
  state.currentFrame = 2;
  state.currentTick = 204;
  EXPECT_EQ(state.CurrentPosition(), 3 + 4 + 4);
}

}  // namespace
}  // namespace hlx
