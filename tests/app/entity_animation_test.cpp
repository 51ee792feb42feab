// The client's entity tick: listed NPCs walk their steps and play the
// walking sequence of their base animation set on an animation player
// sampled on the thread pool (for drawn actors); standing again brings the
// standing sequence.
#include <gtest/gtest.h>

#include "anim/AnimationLoad.h"
#include "app/init/models/ActorAnimationWiring.h"
#include "app/FrameClock.h"
#include "app/init/world/EntityWiring.h"
#include "tests/world/SequenceTestData.h"
#include "world/update/ActorAnimator.h"

namespace hlx {
namespace {

class TwoSequences final : public SequenceSource {
 public:
  TwoSequences() {
    base->slotKinds = {TransformKind::Translate};
    base->labelGroups = {{0}};
    stand = Make(3.0f);
    walk = Make(9.0f);
  }
  std::shared_ptr<const AnimationSequence> GetSequence(int32_t id) override {
    return id == 10 ? stand : id == 11 ? walk : nullptr;
  }
  std::shared_ptr<AnimationSequence> Make(float x) {
    auto frame = std::make_shared<AnimationFrame>();
    frame->base = base;
    FrameTransform t;
    t.slot = 0;
    t.values[0] = x;
    frame->transforms = {t};
    auto s = std::make_shared<AnimationSequence>();
    FrameLengths lengths;
    lengths.lengths = {5};
    RunAnimationLoadJob(*s, {frame}, lengths, BoneReferences{}, nullptr, nullptr);
    return s;
  }
  std::shared_ptr<FrameBase> base = std::make_shared<FrameBase>();
  std::shared_ptr<AnimationSequence> stand;
  std::shared_ptr<AnimationSequence> walk;
};

// The frame clock moves on by one 20 ms tick: a walking actor's speed ramps
// up over frame time, so a frozen clock would keep it standing.
void NextFrame() {
  FrameClock& clock = GetFrameClock();
  clock.frameTimeNs += 20000000u;
  clock.frameTimeMs = clock.frameTimeNs / 1000000u;
}

float SampledX(Actor& actor) {
  actor.animation.player->WaitReady();
  BoneMatrix out[1];
  actor.animation.player->ApplyBones(out, 1, {{0, 0}}, -1);
  return out[0].m[9];
}

TEST(EntityAnimation, ActorsPlayTheirSequencesEachTick) {
  ClientEntities entities;
  entities.world->inGame = true;
  entities.sequences = std::make_unique<TwoSequences>();
  entities.animationClock = &ActorAnimationClockNs;
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), 3);
  ASSERT_TRUE(npc);
  npc->animation.base = BaseAnimationIds{10, 11, -1};
  npc->model.model = MakePooledModel();  // drawn: its pose is sampled every tick
  entities.npcs.Insert(3, npc);
  entities.npcs.AddLocal(3);
  npc->MoveTo(Step{0, 256.0f, 0.0f, 256.0f, &MoveKind::None}, true);
  entities.TickActors(1);
  EXPECT_EQ(npc->animation.movementId, 10);
  EXPECT_NEAR(SampledX(*npc), 3.0f, 1e-4f);
  // A step one tile east: the actor walks and plays the walking sequence.
  npc->MoveTo(Step{0, 768.0f, 0.0f, 256.0f, &MoveKind::Walk}, false);
  int32_t tick = 2;
  for (; tick < 20 && npc->tickPosition[0] == 256.0f; ++tick) {
    NextFrame();
    entities.TickActors(tick);
  }
  EXPECT_GT(npc->tickPosition[0], 256.0f);
  EXPECT_EQ(npc->animation.movementId, 11);
  EXPECT_NEAR(SampledX(*npc), 9.0f, 1e-4f);
  entities.UpdateFrame(0, 0);  // the drawn actor's model is listed for the animation step
  EXPECT_EQ(entities.animatedModels.Size(), 1u);
  for (; tick < 200 && npc->tickPosition[0] < 768.0f; ++tick) {
    NextFrame();
    entities.TickActors(tick);
  }
  entities.TickActors(300);
  EXPECT_EQ(npc->animation.movementId, 10);
  entities.npcs.Clear();
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The server's animation set reaches the actor's sequence player on the
// next tick: its first animation plays as the action, a cleared set stops it.
TEST(EntityAnimation, TheServersAnimationSetPlaysAsTheAction) {
  ClientEntities entities;
  entities.world->inGame = true;
  entities.sequences = std::make_unique<TwoSequences>();
  entities.animationClock = &ActorAnimationClockNs;
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), 4);
  ASSERT_TRUE(npc);
  entities.npcs.Insert(4, npc);
  entities.npcs.AddLocal(4);
  entities.TickActors(1);
  EXPECT_EQ(npc->animation.actionId, -1);

  ActorAnimationSet& set = npc->updates.animation;
  set.ids = {-1, 11, -1, -1};
  set.changes++;
  entities.TickActors(2);
  EXPECT_EQ(npc->animation.actionId, 11);

  set.ids = {12, -1, -1, -1};  // not loaded yet: waits as the pending action
  set.changes++;
  entities.TickActors(3);
  EXPECT_EQ(npc->animation.pendingActionId, 12);

  set.ids.clear();
  set.changes++;
  entities.TickActors(4);
  EXPECT_EQ(npc->animation.actionId, -1);
  EXPECT_EQ(npc->animation.pendingActionId, -1);
  entities.npcs.Clear();
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// With the asset workers and the world's sequence assets each actor plays
// through the entity animator of its kind: the walk and stand sequences
// switch its base channel, the server's animation set goes through its
// action channel, and the model it poses is the NPC's own.
TEST(EntityAnimation, AnNpcsSequencesGoThroughItsAnimatorsChannels) {
  test::TestSequenceSource source;  // stand: 1, walk: 3 (looping), action: 2
  AssetWorkerPool pool{nullptr, nullptr, 2};
  ClientEntities entities;
  entities.world->inGame = true;
  entities.animationClock = &ActorAnimationClockNs;
  entities.animatorSequences = &source;
  entities.animatorWorkers = [&pool] { return &pool; };
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), 5);
  ASSERT_TRUE(npc);
  npc->animation.base = BaseAnimationIds{1, 3, -1};
  npc->model.model = MakePooledModel();
  npc->model.model->serial = 41;
  entities.npcs.Insert(5, npc);
  entities.npcs.AddLocal(5);
  npc->MoveTo(Step{0, 256.0f, 0.0f, 256.0f, &MoveKind::None}, true);
  int32_t tick = 1;
  entities.TickActors(tick);
  auto* animator = dynamic_cast<NpcAnimator*>(npc->animation.driver.get());
  ASSERT_NE(animator, nullptr);
  auto framesUntil = [&](auto done) {
    return test::PumpUntil(pool, [&] {
      entities.UpdateFrame(0, 0);
      return done();
    });
  };
  ASSERT_TRUE(framesUntil([&] { return animator->base.current.sequenceId == 1 && animator->BasePlaying(); }));
  EXPECT_EQ(animator->builtModel.get(), npc->model.model.get());
  ASSERT_TRUE(animator->player);
  EXPECT_EQ(animator->player->clock, &ActorAnimationClockNs);
  EXPECT_EQ(animator->player->slots[AnimationPlayer::kRequestedPrimary].sequence,
            animator->base.current.set->state->sequence);

  // A step one tile east: the walk waits in the pending half, then plays.
  npc->MoveTo(Step{0, 768.0f, 0.0f, 256.0f, &MoveKind::Walk}, false);
  for (const int32_t first = tick; tick < first + 20 && npc->tickPosition[0] == 256.0f;) {
    NextFrame();
    entities.TickActors(++tick);
  }
  EXPECT_EQ(npc->animation.movementId, 3);
  EXPECT_EQ(animator->base.pending.sequenceId, 3);
  ASSERT_TRUE(framesUntil([&] { return animator->base.current.sequenceId == 3; }));
  EXPECT_TRUE(animator->Cached(3, 41));
  EXPECT_EQ(animator->player->slots[AnimationPlayer::kRequestedPrimary].sequence,
            animator->base.current.set->state->sequence);
  while (tick < 200 && npc->tickPosition[0] < 768.0f) {
    NextFrame();
    entities.TickActors(++tick);
    entities.UpdateFrame(0, 0);
  }
  entities.TickActors(++tick);
  ASSERT_TRUE(framesUntil([&] { return animator->base.current.sequenceId == 1; }));
  EXPECT_EQ(animator->CachedSets(), 2u);  // the stand's set came back from the cache

  // The server's animation set: its first animation plays on the action channel over the stand.
  ActorAnimationSet& set = npc->updates.animation;
  set.ids = {2, -1, -1, -1};
  set.changes++;
  entities.TickActors(++tick);
  EXPECT_EQ(npc->animation.actionId, 2);
  ASSERT_TRUE(framesUntil([&] { return animator->action.current.sequenceId == 2; }));
  EXPECT_EQ(npc->animation.pendingActionId, -1);
  EXPECT_EQ(animator->player->slots[AnimationPlayer::kRequestedPrimary + 1].sequence,
            animator->action.current.set->state->sequence);
  // It finishes: the channel empties and the actor hears its action ended.
  for (int32_t i = 0; i < 20 && npc->animation.actionId != -1; ++i) {
    entities.TickActors(++tick);
    entities.UpdateFrame(0, 0);
  }
  EXPECT_EQ(npc->animation.actionId, -1);
  EXPECT_TRUE(animator->action.current.Empty());
  EXPECT_EQ(animator->base.current.sequenceId, 1);
  pool.Stop();
  entities.npcs.Clear();
}

}  // namespace
}  // namespace hlx
