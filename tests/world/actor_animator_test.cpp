// The actors' entity animators over real sequences built on the asset
// workers: a new model takes the playing sequences on at the frame they
// reached, a model that goes empties the channels until the next one, an
// action the definitions never answer stops holding the movement back, a
// hidden player shows no model, a click finds an NPC where its animation
// puts it, and the animator of an actor that goes serves the next actor of
// its kind without the heap and with nothing of the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "anim/FrameGroupCache.h"
#include "core/threads/ThreadPool.h"
#include "model/RenderModel.h"
#include "scene/node/ModelHandle.h"
#include "scene/picking/ModelHitTest.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/scene/DecodedTestModel.h"
#include "tests/scene/FlatSceneOwner.h"
#include "tests/world/SequenceTestData.h"
#include "world/update/ActorAnimator.h"

namespace hlx {
namespace {

using test::AnimBytes;
using test::PumpUntil;
using test::TestSequenceSource;
using test::FlatSceneOwner;

uint64_t ActorAnimatorTestClock() { return 0; }

struct ActorAnimatorRig {
  TestSequenceSource source;
  AssetWorkerPool pool{nullptr, nullptr, 2};
  SharedRef<FlatSceneOwner> owner = MakeShared<FlatSceneOwner>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(owner), 1);
  ActorAnimator* animator = nullptr;
  int32_t tick = 0;

  ActorAnimatorRig() {
    npc->model.model = Model(7);
    npc->animation.UseDriver(ActorAnimator::ForActor(*npc, &pool, &source, &ActorAnimatorTestClock));
    animator = static_cast<ActorAnimator*>(npc->animation.driver.get());
  }
  ~ActorAnimatorRig() {
    pool.Stop();
    npc.Reset();
  }
  static SharedRef<RenderModel> Model(int32_t serial) {
    SharedRef<RenderModel> m = MakeShared<RenderModel>();
    m->serial = serial;
    return m;
  }
  void Frame() { animator->StepFrame(static_cast<uint64_t>(tick) * 20000000u, tick); }
  template <typename Done>
  bool FramesUntil(Done done) {
    return PumpUntil(pool, [&] {
      Frame();
      return done();
    });
  }
  void Ticks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      ++tick;
      Frame();
    }
  }
};

TEST(ActorAnimator, ANewModelTakesThePlayingSequencesOnAtTheirFrame) {
  ActorAnimatorRig rig;
  ASSERT_NE(dynamic_cast<NpcAnimator*>(rig.animator), nullptr);
  rig.animator->WantBase(3);
  ASSERT_TRUE(rig.FramesUntil([&] { return rig.animator->BasePlaying(); }));
  rig.Ticks(5);
  const int32_t frame = rig.animator->base.current.set->CurrentFrame();
  ASSERT_GE(frame, 2);
  SharedRef<RenderModel> old = rig.npc->model.model;
  rig.npc->model.model = ActorAnimatorRig::Model(8);
  ASSERT_TRUE(rig.FramesUntil([&] { return rig.animator->builtModel.get() == rig.npc->model.model.get(); }));
  EXPECT_EQ(rig.animator->base.current.sequenceId, 3);
  EXPECT_EQ(rig.animator->base.current.set->CurrentFrame(), frame);
  EXPECT_TRUE(rig.animator->Cached(3, 8));

  // The model goes: nothing is posed, the walk waits for the next model.
  rig.npc->model.Reset();
  rig.Frame();
  EXPECT_FALSE(rig.animator->builtModel);
  EXPECT_TRUE(rig.animator->base.current.Empty());
  EXPECT_EQ(rig.animator->base.pending.sequenceId, 3);
  rig.npc->model.model = old;
  ASSERT_TRUE(rig.FramesUntil([&] { return rig.animator->base.current.sequenceId == 3; }));
  EXPECT_EQ(rig.animator->builtModel.get(), old.get());
}

TEST(ActorAnimator, AnActionNeverAnsweredStopsHoldingTheMovementBack) {
  ActorAnimatorRig rig;
  rig.animator->WantBase(1);
  ASSERT_TRUE(rig.FramesUntil([&] { return rig.animator->BasePlaying(); }));
  rig.npc->animation.PlayAction(99, 0, rig.tick, 0, nullptr);  // no such sequence
  rig.animator->WantBase(3);
  rig.Ticks(ActorAnimator::kActionWaitTicks / 2);
  EXPECT_EQ(rig.animator->base.current.sequenceId, 1);  // the pending action holds the switch
  EXPECT_EQ(rig.npc->animation.pendingActionId, 99);
  rig.Ticks(ActorAnimator::kActionWaitTicks);
  EXPECT_EQ(rig.npc->animation.actionId, -1);
  EXPECT_EQ(rig.npc->animation.pendingActionId, -1);
  ASSERT_TRUE(rig.FramesUntil([&] { return rig.animator->base.current.sequenceId == 3; }));
}

// An actor whose look is still loading (an NPC's definition asked for and
// not held, a player's decoded look without its first model) keeps the
// action it was told to play however long the load takes, and plays it over
// the model that comes; an actor with nothing loading gives the same action
// up after the wait.
TEST(ActorAnimator, AnActionWaitsForTheLookStillLoading) {
  struct LoadCase {
    const char* what;
    bool player;
    bool loading;
  };
  const LoadCase cases[] = {
      {"npc asking for its definition", false, true},
      {"player whose look is building", true, true},
      {"npc with nothing loading", false, false},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestSequenceSource source;
    AssetWorkerPool pool{nullptr, nullptr, 2};
    SharedRef<FlatSceneOwner> owner = MakeShared<FlatSceneOwner>();
    SharedRef<Actor> actor;
    if (c.player) {
      SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(owner), 2);
      if (c.loading) player->updates.appearanceBytes = {0, 1, 2};
      actor = player;
    } else {
      SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(owner), 1);
      if (c.loading) npc->SetDefinitionId(12);
      actor = npc;
    }
    ASSERT_TRUE(actor);
    EXPECT_EQ(actor->IsLoadPending(), c.loading);
    actor->animation.UseDriver(ActorAnimator::ForActor(*actor, &pool, &source, &ActorAnimatorTestClock));
    auto* animator = static_cast<ActorAnimator*>(actor->animation.driver.get());
    int32_t tick = 0;
    auto frame = [&] { animator->StepFrame(static_cast<uint64_t>(tick) * 20000000u, tick); };
    actor->animation.PlayAction(3, 0, tick, 0, nullptr);
    for (int32_t i = 0; i < 2 * ActorAnimator::kActionWaitTicks; ++i) {
      ++tick;
      frame();
    }
    if (!c.loading) {
      EXPECT_EQ(actor->animation.actionId, -1) << "nothing to wait for: the action is given up";
      EXPECT_EQ(actor->animation.pendingActionId, -1);
      pool.Stop();
      continue;
    }
    EXPECT_EQ(actor->animation.actionId, 3);
    EXPECT_EQ(actor->animation.pendingActionId, 3) << "the action waits for the look";
    // The look arrives: the definition is held (or the look built) and the
    // model shown; the action plays over it.
    if (!c.player) static_cast<NpcActor&>(*actor).ApplyDefinition(NpcDefinitionView{});
    actor->model.model = ActorAnimatorRig::Model(9);
    EXPECT_FALSE(actor->IsLoadPending());
    EXPECT_TRUE(PumpUntil(pool, [&] {
      ++tick;
      frame();
      return animator->action.current.sequenceId == 3;
    }));
    EXPECT_EQ(actor->animation.actionId, 3);
    pool.Stop();
  }
}

TEST(ActorAnimator, AHiddenPlayerShowsNoModel) {
  TestSequenceSource source;
  AssetWorkerPool pool{nullptr, nullptr, 1};
  SharedRef<FlatSceneOwner> owner = MakeShared<FlatSceneOwner>();
  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(owner), 2);
  ASSERT_TRUE(player);
  player->model.model = MakeShared<RenderModel>();
  player->animation.UseDriver(ActorAnimator::ForActor(*player, &pool, &source, &ActorAnimatorTestClock));
  ASSERT_NE(dynamic_cast<PlayerAnimator*>(player->animation.driver.get()), nullptr);
  EXPECT_TRUE(player->animation.driver->StepFrame(0, 0));  // the default model: its own
  player->hideValue = 1;
  EXPECT_FALSE(player->animation.driver->StepFrame(0, 1));
  pool.Stop();
}

TEST(ActorAnimator, AClickFindsTheNpcWhereItsAnimationPutsIt) {
  ActorAnimatorRig rig;
  // Sequence 4: a frame that moves group 0 three hundred units along x
  // (a base of one translation over label 0), shown for five ticks, looping.
  AnimBytes base;
  base.U16(1).U8(1).U8(0).U8(0).U8(0).Smart(1).Smart(0).U16(0).U8(0).U16(0);
  rig.source.files.files[{AnimationFileSource::kBaseArchive, 10, 0}] = base.bytes;
  AnimBytes frame;
  frame.U8(0).U16(10).U16(1).U8(0x01).SignedSmart(300);
  rig.source.files.files[{AnimationFileSource::kFrameArchive, 6, 0}] = frame.bytes;
  rig.source.files.groupIds[6] = {0};
  rig.source.sequences[4] = {{(6u << 16) | 0u, (6u << 16) | 0u}, {5, 5}, 0};
  rig.npc->model.model = test::BoneTriangleModel(128);
  ASSERT_TRUE(rig.npc->model.model);

  // The client's frame: the animator, the actor's placing, then the listed
  // models' animation step (which posts the player's sample).
  AnimatedModelList animated;
  auto clientFrame = [&] {
    animated.Clear();
    rig.Frame();
    rig.npc->UpdateForFrame(rig.tick, 0, &animated);
    animated.StepAll(rig.tick, 0);
  };
  // The front view over the actor's own place: one pixel is two units and
  // the model's origin is pixel (256, 256).
  auto hits = [&](int32_t x, int32_t y) {
    PickFrame f = test::FrontViewPickFrame();
    PickQuery q;
    q.viewProjection = f.viewProjection;
    q.width = f.width;
    q.height = f.height;
    const Matrix& place = rig.npc->DrawTransform();
    q.pointX = x + static_cast<int32_t>(place.m[12] / 2.0f);
    q.pointY = y + static_cast<int32_t>(place.m[13] / 2.0f);
    return rig.npc->HitTestModel(q);
  };
  struct Spot {
    int32_t x, y;
  };
  const Spot rest{270, 270};   // on the triangle where the unposed model stands
  const Spot posed{420, 270};  // on it 300 units (150 pixels) along x

  clientFrame();
  EXPECT_TRUE(hits(rest.x, rest.y)) << "before any pose the model stands at rest";
  EXPECT_FALSE(hits(posed.x, posed.y));

  rig.animator->WantBase(4);
  ASSERT_TRUE(PumpUntil(rig.pool, [&] {
    ++rig.tick;
    clientFrame();
    return rig.animator->BasePlaying() && hits(posed.x, posed.y);
  })) << "the pose the player sampled moves the hit test with the bone";
  EXPECT_FALSE(hits(rest.x, rest.y));
  const RenderModel& model = *rig.npc->model.model;
  ASSERT_FALSE(model.meshes.empty());
  EXPECT_EQ(model.meshes[0]->player, rig.animator->player.get());

  // Nothing plays any more: the model lets go of the player and is hit at rest again.
  rig.animator->WantBase(-1);
  ++rig.tick;
  clientFrame();
  EXPECT_TRUE(hits(rest.x, rest.y));
  EXPECT_FALSE(hits(posed.x, posed.y));
}

// The crowd walks in and out of view: each NPC that leaves lets its
// animator go, and an NPC that arrives takes one of those, cache nodes,
// player and sample claim with it, so that arriving, playing its walk and
// posting its first sample take nothing from the heap; and what it takes
// shows only the new NPC's own sequences, model and sounds, none of the
// sequence, action, cached sets, pose or sound of the NPC before.
TEST(ActorAnimator, AnNpcThatArrivesTakesTheAnimatorOfOneThatLeftWithNothingOfIt) {
  // The definitions as the client's store answers them: each view made
  // once and held (the test source makes one at every ask).
  struct HeldDefinitions final : SequenceAssetSource {
    TestSequenceSource& source;
    std::map<int32_t, std::shared_ptr<const SequenceDefinitionView>> views;
    explicit HeldDefinitions(TestSequenceSource& s) : source(s) {}
    bool Ready() override { return source.Ready(); }
    std::shared_ptr<SequenceAssets> GetSequenceAssets(int32_t id) override { return source.GetSequenceAssets(id); }
    std::shared_ptr<const SequenceDefinitionView> GetSequenceDefinition(int32_t id) override {
      std::shared_ptr<const SequenceDefinitionView>& view = views[id];
      if (!view) view = source.GetSequenceDefinition(id);
      return view;
    }
  };
  TestSequenceSource testSource;
  HeldDefinitions source(testSource);
  AssetWorkerPool pool{nullptr, nullptr, 2};
  SharedRef<FlatSceneOwner> owner = MakeShared<FlatSceneOwner>();
  // Sequence 4 moves the triangle's bone; sequence 3 is a looping walk.
  AnimBytes base;
  base.U16(1).U8(1).U8(0).U8(0).U8(0).Smart(1).Smart(0).U16(0).U8(0).U16(0);
  testSource.files.files[{AnimationFileSource::kBaseArchive, 10, 0}] = base.bytes;
  AnimBytes moved;
  moved.U8(0).U16(10).U16(1).U8(0x01).SignedSmart(300);
  testSource.files.files[{AnimationFileSource::kFrameArchive, 6, 0}] = moved.bytes;
  testSource.files.groupIds[6] = {0};
  testSource.sequences[4] = {{(6u << 16) | 0u, (6u << 16) | 0u}, {5, 5}, 0};
  constexpr int32_t kCrowd = 4;
  int32_t tick = 0;
  int32_t sounds = 0;  // what the first crowd's callables heard
  AnimatedModelList animated;
  // The samples go to a pool that never started: each post is dropped and
  // run by the wait at once, so that the claim is given back before the
  // next post as surely as a worker that has finished with it (a worker
  // still holding it when the next sample is asked for makes the player
  // take another, and when that happens would depend on the machine).
  ThreadPool samples;
  // The client's frame for one actor: its animator, its placing and its
  // model's animation step, which posts the player's sample.
  auto frame = [&](Actor& actor) {
    animated.Clear();
    auto& driver = static_cast<ActorAnimator&>(*actor.animation.driver);
    driver.StepFrame(static_cast<uint64_t>(tick) * 20000000u, tick);
    if (driver.player) driver.player->pool = &samples;
    actor.UpdateForFrame(tick, 0, &animated);
    animated.StepAll(tick, 0);
  };
  auto arrive = [&](const SharedRef<NpcActor>& npc) {
    npc->animation.UseDriver(ActorAnimator::ForActor(*npc, &pool, &source, &ActorAnimatorTestClock));
    return static_cast<ActorAnimator*>(npc->animation.driver.get());
  };
  auto playing = [&](ActorAnimator& animator, int32_t id) {
    return animator.base.current.sequenceId == id && animator.BasePlaying() && animator.player &&
           animator.player->hasOutput != 0;
  };

  // The first crowd: each plays the bone's sequence, then an action, over a
  // model of its own, with a sound callable, and has sampled its pose.
  const size_t keptBefore = ActorAnimator::Kept(false);
  std::vector<SharedRef<NpcActor>> crowd;
  std::vector<SharedRef<RenderModel>> firstModels;
  std::vector<const ActorAnimator*> firstAnimators;
  for (int32_t i = 0; i < kCrowd; ++i) {
    crowd.push_back(NpcActor::Create(SharedRef<SceneOwner>(owner), i));
    firstModels.push_back(test::BoneTriangleModel(128));
    firstModels.back()->serial = 100 + i;
    crowd.back()->model.model = firstModels.back();
    ActorAnimator* animator = arrive(crowd.back());
    animator->frameSoundCallback = [&sounds](int32_t&, int32_t&, int32_t&, int32_t&, int32_t&, int32_t&) { ++sounds; };
    animator->WantBase(4);
    ASSERT_TRUE(PumpUntil(pool, [&] {
      ++tick;
      frame(*crowd.back());
      return playing(*animator, 4);
    }));
    animator->WantAction(1, 0);
    crowd.back()->animation.actionId = 1;
    ASSERT_TRUE(PumpUntil(pool, [&] {
      ++tick;
      frame(*crowd.back());
      return animator->action.current.sequenceId == 1;
    }));
    firstAnimators.push_back(animator);
  }
  crowd.clear();  // they leave the view
  // The first crowd took what earlier NPCs left, if anything, and left its own.
  const size_t kept = std::max(keptBefore, static_cast<size_t>(kCrowd));
  ASSERT_EQ(ActorAnimator::Kept(false), kept);
  for (const SharedRef<RenderModel>& model : firstModels) {
    ASSERT_FALSE(model->meshes.empty());
    EXPECT_EQ(model->meshes[0]->player, nullptr) << "the model of one that left reads no kept player";
  }

  // The next crowd shows the models the first showed, each another one's
  // (a look shared by many actors, built and posed once before): arriving,
  // walking and posing take nothing from the heap.
  std::vector<SharedRef<NpcActor>> next;
  std::vector<SharedRef<RenderModel>> nextModels;
  for (int32_t i = 0; i < kCrowd; ++i) {
    next.push_back(NpcActor::Create(SharedRef<SceneOwner>(owner), 50 + i));
    nextModels.push_back(firstModels[static_cast<size_t>((i + 1) % kCrowd)]);
    next.back()->model.model = nextModels.back();
  }
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(6);
  for (int32_t i = 0; i < kCrowd; ++i) {
    SCOPED_TRACE(i);
    if (counted) watch.Start();
    ActorAnimator* animator = arrive(next[static_cast<size_t>(i)]);
    const uint64_t taken = counted ? watch.Stop() : 0;
    EXPECT_EQ(taken, 0u) << "heap allocations of an arrival's animator";
    EXPECT_NE(std::find(firstAnimators.begin(), firstAnimators.end(), animator), firstAnimators.end())
        << "one kept from those that left";
    // As made: nothing of the last NPC.
    EXPECT_EQ(animator->CachedSets(), 0u);
    EXPECT_FALSE(animator->builtModel);
    EXPECT_FALSE(animator->defaultModel);
    EXPECT_TRUE(animator->base.current.Empty());
    EXPECT_TRUE(animator->base.pending.Empty());
    EXPECT_TRUE(animator->action.current.Empty());
    EXPECT_TRUE(animator->action.pending.Empty());
    EXPECT_FALSE(static_cast<bool>(animator->frameSoundCallback));
    EXPECT_EQ(animator->useCounter, 0u);
    ASSERT_TRUE(animator->player) << "the player is kept with its animator";
    const AnimationPlayer& player = *animator->player;
    EXPECT_FALSE(player.Pending());
    EXPECT_EQ(player.hasOutput, 0);
    EXPECT_EQ(player.activeTrack, nullptr);
    EXPECT_EQ(player.primaryPlaying, 0);
    for (const SequenceSlot& slot : player.slots) EXPECT_EQ(slot.sequence, nullptr);
    EXPECT_EQ(player.clock, nullptr);
    const BoneMatrix rest{};
    for (const FrameTrack& track : player.frameTracks) {
      for (const BoneMatrix& bone : track.pose.boneMatrices) {
        EXPECT_EQ(std::memcmp(&bone, &rest, sizeof(BoneMatrix)), 0) << "no bone of the last pose";
      }
    }

    // Its own walk over its own model, its pose sampled through the kept claim.
    animator->WantBase(4);
    uint64_t walking = 0;
    ASSERT_TRUE(PumpUntil(pool, [&] {
      ++tick;
      if (counted) watch.Start();
      frame(*next[static_cast<size_t>(i)]);
      walking += counted ? watch.Stop() : 0;
      return playing(*animator, 4);
    }));
    EXPECT_EQ(walking, 0u) << "heap allocations of its walk's frames";
    EXPECT_EQ(animator->builtModel.get(), nextModels[static_cast<size_t>(i)].get());
    EXPECT_EQ(nextModels[static_cast<size_t>(i)]->meshes[0]->player, animator->player.get());
    EXPECT_EQ(animator->CachedSets(), 1u);
    EXPECT_TRUE(animator->Cached(4, nextModels[static_cast<size_t>(i)]->serial));
    EXPECT_EQ(animator->player->clock, &ActorAnimatorTestClock);
    EXPECT_TRUE(animator->action.current.Empty()) << "no action of the last NPC plays";
    EXPECT_EQ(next[static_cast<size_t>(i)]->animation.actionId, -1);
  }
  EXPECT_EQ(ActorAnimator::Kept(false), kept - kCrowd);
  // Leaving again: the animators go back with their cache's nodes, into
  // the room they took when they were made.
  if (counted) watch.Start();
  next.clear();
  const uint64_t leaving = counted ? watch.Stop() : 0;
  EXPECT_EQ(leaving, 0u) << "heap allocations of the crowd leaving";
  EXPECT_EQ(ActorAnimator::Kept(false), kept);
  pool.Stop();
}

}  // namespace
}  // namespace hlx
