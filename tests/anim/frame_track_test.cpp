// Frame sequences: pose buffers, finding the frame pair, live frame tracks,
// baking and the baked-frame track, the load job, skeletal track outputs,
// pose sources, the player's track choice and entity animation state.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <memory>
#include <tuple>

#include "anim/AnimationLoad.h"
#include "anim/AnimationPlayer.h"
#include "anim/AnimationState.h"
#include "anim/FrameTrack.h"
#include "core/threads/ThreadPool.h"
#include "tests/anim/FrameSequenceFixtures.h"

namespace hlx {
namespace {

constexpr uint64_t kTick = 20000000;

using test::SlotTransform;
using test::TestFrame;
using test::TestFrameBase;
using test::TestSequence;

TEST(PoseBufferTest, ReserveCopyAndGrow) {
  PoseBuffer p;
  p.Reserve(3, 8, 16);
  ASSERT_EQ(p.boneMatrices.size(), 3u);
  EXPECT_EQ(p.boneMatrices[2].m[4], 1.0f);
  EXPECT_EQ(p.colour, std::vector<float>(8, 0.0f));
  EXPECT_EQ(p.texture, (std::vector<float>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
  p.colour[0] = 5.0f;
  p.Reserve(2, 8, 8);  // smaller: kept
  EXPECT_EQ(p.colour[0], 5.0f);
  p.Reserve(3, 12, 16);  // larger colour alone: everything back to defaults
  EXPECT_EQ(p.colour.size(), 12u);
  EXPECT_EQ(p.colour[0], 0.0f);
  PoseBuffer q;
  PoseBuffer r;
  r.Reserve(1, 12, 0);
  r.colour[11] = 3.0f;
  q.CopyFrom(r);
  EXPECT_EQ(q.colour[11], 3.0f);
  r.boneMatrices[0].m[9] = 4.0f;
  r.Grow(5);
  EXPECT_EQ(r.bones, 5u);
  EXPECT_EQ(r.boneMatrices[0].m[9], 4.0f);
  EXPECT_EQ(r.boneMatrices[4].m[0], 1.0f);
}

TEST(FrameFind, LoopsHoldsAndWraps) {
  auto base = TestFrameBase();
  auto f = TestFrame(base, {});
  auto s = TestSequence({f, f, f}, {4, 4, 2});
  EXPECT_EQ(s->startTicks, (std::vector<uint32_t>{0, 4, 8}));
  EXPECT_EQ(s->totalLength, 10u);
  struct Case {
    uint64_t elapsed;
    int32_t loop, mode;
    uint8_t wrap;
    int32_t current, next;
    bool hasNext;
    float fraction;
  } cases[] = {
      {5 * kTick, -1, 0, 0, 1, 2, true, 0.25f},
      {15 * kTick, -1, 0, 0, 2, 0, false, 1.0f},
      {15 * kTick, -1, 0, 1, 2, 0, true, 1.0f},
      {12 * kTick, 2, 0, 0, 1, 2, true, 0.5f},   // 4 + fmod(8, 6) = tick 6
      {9 * kTick, 2, 0, 0, 2, 1, true, 0.5f},    // the last frame loops back to frame 1
      {15 * kTick, 2, 2, 1, 2, 0, false, 1.0f},  // mode 2 holds; the wrap flag does nothing
      {15 * kTick, 0, 0, 0, 2, 0, false, 1.0f},  // a loop of no frames plays once
  };
  for (const Case& c : cases) {
    const FramePosition p = FindFrame(*s, c.elapsed, c.loop, c.mode, c.wrap);
    EXPECT_EQ(p.current, c.current) << c.elapsed << " " << c.loop;
    EXPECT_EQ(p.hasNext, c.hasNext) << c.elapsed << " " << c.loop;
    if (c.hasNext) { EXPECT_EQ(p.next, c.next); }
    EXPECT_NEAR(p.fraction, c.fraction, 1e-5f);
  }
}

TEST(FrameFind, SlerpTakesTheShortWay) {
  const Quaternion q = SlerpRotation(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1), 0.5f);
  EXPECT_NEAR(q.w, 1.0f, 1e-6f);
  const float h = std::sqrt(0.5f);
  const Quaternion r = SlerpRotation(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 1, 0), 0.5f);
  EXPECT_NEAR(r.z, h, 1e-5f);
  EXPECT_NEAR(r.w, h, 1e-5f);
}

FrameTrack Played(std::shared_ptr<const AnimationSequence> s, uint64_t now, const BoneReferences& refs = {}) {
  FrameTrack track;
  track.slot.sequence = std::move(s);
  TrackInput in;
  in.now = now;
  in.references = refs;
  track.Sample(in);
  return track;
}

TEST(FrameTrackTest, InterpolatesTranslationScaleColourAndTexture) {
  auto base = TestFrameBase();
  FrameTransform colour = SlotTransform(4, 64, 64, 256);
  auto a = TestFrame(base,
                     {SlotTransform(1, 10, 0, 0), SlotTransform(3, 3, 3, 3), colour, SlotTransform(6, 0.5f, 0.25f, 0)});
  auto b = TestFrame(base, {SlotTransform(1, 20, 0, 0)});
  auto s = TestSequence({a, b}, {2, 2});
  FrameTrack track = Played(s, 1 * kTick);  // halfway through frame 0
  ASSERT_EQ(track.sampled, 1);
  ASSERT_EQ(track.pose.boneMatrices.size(), 1u);
  const BoneMatrix& m = track.pose.boneMatrices[0];
  // Translation 15 halfway, then scaled about the pivot (0) by the scale
  // 3 faded toward the missing side's 1.
  EXPECT_NEAR(m.m[9], 30.0f, 1e-4f);
  EXPECT_NEAR(m.m[0], 2.0f, 1e-4f);
  // Colour (64, 64, 256) x (1/64, 1/64, 1/256) faded toward 0 halfway.
  ASSERT_EQ(track.pose.colour.size(), 8u);
  EXPECT_NEAR(track.pose.colour[4], 0.5f, 1e-5f);
  EXPECT_NEAR(track.pose.colour[6], 0.5f, 1e-5f);
  EXPECT_NEAR(track.pose.texture[0], 0.25f, 1e-5f);
  EXPECT_NEAR(track.pose.texture[2], 1.0f, 1e-5f);
  // Mapping: bone 0 to entry 1, bone 5 (beyond the pose) to entry 0 as identity.
  BoneMatrix out[2];
  out[0].m[9] = 99.0f;
  track.Apply(out, 2, {{5, 0}, {0, 1}});
  EXPECT_EQ(out[0].m[9], 0.0f);
  EXPECT_NEAR(out[1].m[9], 30.0f, 1e-4f);
  float channels[8] = {};
  track.ApplyChannels(channels, 8, {{1, 1}}, kColourChannel);
  EXPECT_NEAR(channels[4], 0.5f, 1e-5f);
}

TEST(FrameTrackTest, OriginPivotsTheRotation) {
  auto base = TestFrameBase();
  // Bone 0's reference point sits at the origin; the origin offset moves
  // the pivot to (10, 0, 0); a half turn about y moves the bone's
  // translation (0) to (20, 0, 0).
  FrameTransform rot = SlotTransform(2, 0, 0, 0);
  rot.rotation = Quaternion(0, 1, 0, 0);
  auto a = TestFrame(base, {SlotTransform(0, 10, 0, 0), rot});
  auto s = TestSequence({a}, {1});
  BoneCentre centre{0, 0, 0, 1};
  FrameTrack track = Played(s, 0, BoneReferences{&centre, 1});
  const BoneMatrix& m = track.pose.boneMatrices[0];
  EXPECT_NEAR(m.m[9], 20.0f, 1e-4f);
  EXPECT_NEAR(m.m[0], -1.0f, 1e-4f);
}

TEST(FrameTrackTest, NotStartedAppliesNothing) {
  auto base = TestFrameBase();
  auto s = TestSequence({TestFrame(base, {SlotTransform(1, 10, 0, 0)})}, {1});
  FrameTrack track;
  track.slot.sequence = s;
  track.slot.state.startTime = kNotStarted;
  track.Sample(TrackInput{});
  EXPECT_EQ(track.sampled, 1);
  EXPECT_TRUE(track.pose.boneMatrices.empty());
}

TEST(BakedFrames, LoadJobBakesEachFrame) {
  auto base = TestFrameBase();
  auto none = TestFrame(base, {SlotTransform(4, 64, 0, 0)});
  auto s = TestSequence({none, none, none}, {3, 5, 2});
  EXPECT_EQ(s->startTicks, (std::vector<uint32_t>{0, 3, 8}));
  EXPECT_EQ(s->totalLength, 10u);
  ASSERT_EQ(s->bakedFrames.size(), 3u);
  EXPECT_EQ(s->bakedFrames[0]->startTick, 3);
  EXPECT_EQ(s->bakedFrames[1]->startTick, 8);
  EXPECT_EQ(s->bakedFrames[2]->startTick, 10);
  EXPECT_EQ(s->highestBone, -1);
  EXPECT_EQ(s->noColour, 0);
  EXPECT_EQ(s->loaded.load(), 1);
  // Loading again with the same count leaves nothing of the first load alive.
  std::weak_ptr<BakedFrame> old = s->bakedFrames[0];
  FrameLengths l;
  l.lengths = {3, 5, 2};
  RunAnimationLoadJob(*s, {none, none, none}, l, BoneReferences{}, nullptr, nullptr);
  EXPECT_TRUE(old.expired());
}

TEST(BakedFrames, TrackBlendsAndHolds) {
  auto base = TestFrameBase();
  FrameTransform held = SlotTransform(7, 40, 0, 0);
  held.mode = 2;  // not interpolated out of
  auto a = TestFrame(base, {SlotTransform(1, 10, 0, 0), held});
  auto b = TestFrame(base, {SlotTransform(1, 30, 0, 0), SlotTransform(7, 0, 0, 0)});
  auto s = TestSequence({a, b}, {2, 2});
  EXPECT_EQ(s->highestBone, 2);
  EXPECT_EQ(s->bakedFrames[0]->boneFlags[2], 2);
  BakedFrameTrack track;
  track.slot.sequence = s;
  track.Sample(TrackInput{{}, 1 * kTick});
  BoneMatrix out[3];
  track.Apply(out, 3, {{0, 0}, {2, 1}, {9, 2}});
  EXPECT_NEAR(out[0].m[9], 20.0f, 1e-4f);
  EXPECT_NEAR(out[1].m[9], 40.0f, 1e-4f);  // held: the current frame's matrix
  EXPECT_EQ(out[2].m[0], 1.0f);
  track.wholePose = 1;
  track.Sample(TrackInput{{}, 1 * kTick});
  ASSERT_GE(track.pose.boneMatrices.size(), 3u);
  EXPECT_NEAR(track.pose.boneMatrices[0].m[9], 20.0f, 1e-4f);
}

TEST(SkeletalOutputs, DefaultsAndTransitions) {
  SampledClipTrack clipTrack;
  float texture[16];
  clipTrack.ApplyChannels(texture, 16, {}, kTextureChannel);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(texture[i], (i % 8 == 2 || i % 8 == 3) ? 1.0f : 0.0f);
  clipTrack.Sample(TrackInput{});
  EXPECT_EQ(clipTrack.sampled, 0);  // no clip: not sampled

  LocalPosePoseSource empty;
  LocalPosePoseSource full;
  full.holder.base = TestFrameBase();
  full.pose.Resize(1, true);
  full.pose[0].translation[0] = 3.0f;
  PoseTransition t;
  t.Set(&empty, &full, 0, 10);
  EXPECT_EQ(t.Status().base, full.holder.base);
  // A to-source without data keeps giving the from-source's pose.
  PoseTransition back;
  back.Set(&full, &empty, 0, 10);
  LocalPose out;
  back.Sample(out, 100);
  ASSERT_EQ(out.Count(), 1u);
  EXPECT_EQ(out[0].translation[0], 3.0f);
}

TEST(PlayerTracks, ChoosesTheTrackPerLayer) {
  ThreadPool pool;
  pool.Start(2);
  auto base = TestFrameBase();
  auto primary = TestSequence({TestFrame(base, {SlotTransform(1, 10, 0, 0)})}, {1});
  auto secondary = TestSequence({TestFrame(base, {SlotTransform(1, 30, 0, 0)})}, {1});
  AnimationPlayerPool::Ptr player = NewAnimationPlayer();
  player->pool = &pool;
  EXPECT_THROW(player->WaitReady(), std::future_error);
  BoneMatrix out[1];
  player->ApplyBones(out, 1, {{0, 0}}, -1);  // nothing sampled yet
  EXPECT_EQ(out[0].m[9], 0.0f);
  // Neither layer playing: nothing sampled.
  player->Update(1, nullptr, 0, nullptr);
  player->WaitReady();
  EXPECT_EQ(player->hasOutput, 0);
  player->primaryPlaying = 1;
  player->slots[AnimationPlayer::kRequestedPrimary].sequence = primary;
  player->Update(2, nullptr, 0, nullptr);
  player->WaitReady();
  EXPECT_EQ(player->activeTrack, &player->frameTracks[0]);
  player->ApplyBones(out, 1, {}, 0);
  EXPECT_NEAR(out[0].m[9], 10.0f, 1e-4f);
  // The same sequence again: only the clip state moves on.
  const uint64_t switched = player->primarySwitchTime;
  player->slots[AnimationPlayer::kRequestedPrimary].state.loopFrames = 1;
  player->Update(3, nullptr, 0, nullptr);
  player->WaitReady();
  EXPECT_EQ(player->primarySwitchTime, switched);
  EXPECT_EQ(player->slots[AnimationPlayer::kCurrentPrimary].state.loopFrames, 1);
  EXPECT_FALSE(player->slots[AnimationPlayer::kPreviousPrimary].sequence);
  // Both layers, no mask: the secondary frame sequence plays alone.
  player->secondaryPlaying = 1;
  player->slots[AnimationPlayer::kRequestedSecondary].sequence = secondary;
  player->Update(4, nullptr, 0, nullptr);
  player->WaitReady();
  EXPECT_EQ(player->activeTrack, &player->frameTracks[1]);
  player->ApplyBones(out, 1, {{0, 0}}, -1);
  EXPECT_NEAR(out[0].m[9], 30.0f, 1e-4f);
  // With a mask of the translate slot for the primary: interleaved.
  std::vector<uint8_t> mask(8, 0);
  mask[1] = 1;
  player->layerMask = &mask;
  player->Update(5, nullptr, 0, nullptr);
  player->WaitReady();
  EXPECT_EQ(player->activeTrack, &player->interleavedTrack);
  player->ApplyBones(out, 1, {{0, 0}}, -1);
  EXPECT_NEAR(out[0].m[9], 10.0f, 1e-4f);
  player->Reset();
  EXPECT_EQ(player->hasOutput, 0);
  EXPECT_EQ(player->layerMask, nullptr);
  player.reset();
  pool.Stop();
}

// With the pool's only worker held busy, a sample is still there once asked
// for: a wait whose sample no worker has started runs the sample itself, and
// a player sampling on its caller does so in Update, leaving nothing
// pending. Either way each pose is the one asked for. The tasks the worker
// reaches afterwards, once the player is gone, find their samples taken and
// touch nothing of it.
TEST(PlayerTracks, SamplesWithNoWorkerFree) {
  for (const bool onCaller : {false, true}) {
    ThreadPool pool;
    pool.Start(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    auto held = pool.Post([released, &holding] {
      holding.set_value();
      released.wait();
    });
    holding.get_future().wait();
    auto base = TestFrameBase();
    auto near = TestSequence({TestFrame(base, {SlotTransform(1, 10, 0, 0)})}, {1});
    auto far = TestSequence({TestFrame(base, {SlotTransform(1, 40, 0, 0)})}, {1});
    auto player = std::make_unique<AnimationPlayer>();
    player->pool = &pool;
    player->sampleOnCaller = onCaller;
    player->primaryPlaying = 1;
    BoneMatrix out[1];
    for (const auto& [tick, sequence, expected] : {std::tuple{1, near, 10.0f}, std::tuple{2, far, 40.0f},
                                                   std::tuple{3, near, 10.0f}}) {
      player->slots[AnimationPlayer::kRequestedPrimary].sequence = sequence;
      player->Update(tick, nullptr, 0, nullptr);
      EXPECT_EQ(player->Pending(), !onCaller);
      if (player->Pending()) player->WaitReady();
      EXPECT_FALSE(player->Pending());
      EXPECT_EQ(player->activeTrack, &player->frameTracks[0]);
      player->ApplyBones(out, 1, {}, 0);
      EXPECT_NEAR(out[0].m[9], expected, 1e-4f) << "tick " << tick << (onCaller ? ", on the caller" : "");
    }
    player.reset();
    release.set_value();
    held.get();
    pool.Stop();
  }
}

TEST(EntityState, RandomStartAndPositions) {
  auto two = std::make_shared<AnimationSequence>();
  two->frameLengths = {5, 5};
  for (int i = 0; i < 20; ++i) {
    AnimationState state;
    state.Init(two, 0, 0, 100, true, -1, 1, 0, 1000000000);
    EXPECT_EQ(state.currentFrame, 0);
    EXPECT_EQ(state.resume, 1);
  }
  auto frames = std::make_shared<AnimationSequence>();
  frames->frameLengths = {3, 4, 5};
  frames->totalLength = 12;
  struct Case {
    int32_t loop, mode, position;
    int32_t frame, loops;
    uint8_t finished;
  } cases[] = {
      {-1, 0, 5, 1, 0, 0},    // 3 into frame 0, then 2 into frame 1
      {-1, 0, 20, 3, 0, 1},   // past the end: finished
      {2, 0, 14, 1, 1, 0},    // loops back over the last two frames once
  };
  for (const Case& c : cases) {
    AnimationState state;
    state.Init(frames, c.mode, 0, 100, c.loop, 5, 0, 1000000000);
    state.SetPosition(100, c.position, 0, 1000000000);
    EXPECT_EQ(state.currentFrame, c.frame) << c.position;
    EXPECT_EQ(state.loopCounter, c.loops) << c.position;
    EXPECT_EQ(state.finished, c.finished) << c.position;
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(BakedFrames, FullPoolBakesOnTheHeap) {
  std::vector<std::shared_ptr<BakedFrame>> held;
  while (BakedFramePool::Get().inUse() < kBakedFramePoolSlots) held.push_back(NewBakedFrame());
  auto base = TestFrameBase();
  auto s = TestSequence({TestFrame(base, {SlotTransform(1, 10, 0, 0)}), TestFrame(base, {SlotTransform(1, 20, 0, 0)})}, {1, 1});
  ASSERT_EQ(s->bakedFrames.size(), 2u);
  ASSERT_TRUE(s->bakedFrames[1]);
  EXPECT_NEAR(s->bakedFrames[1]->pose.boneMatrices[0].m[9], 20.0f, 1e-5f);
  EXPECT_EQ(BakedFramePool::Get().inUse(), kBakedFramePoolSlots);
  held.clear();
  s.reset();
  EXPECT_EQ(BakedFramePool::Get().inUse(), 0);
}

}  // namespace
}  // namespace hlx
