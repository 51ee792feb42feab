// The client's entity tick: listed NPCs walk their steps and play the
// walking sequence of their base animation set on an animation player
// sampled on the thread pool (for drawn actors); standing again brings the
// standing sequence.
#include <gtest/gtest.h>

#include "anim/AnimationLoad.h"
#include "app/init/ActorAnimationWiring.h"
#include "app/init/EntityWiring.h"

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
  npc->model.model = CreateRenderModel();  // drawn: its pose is sampled every tick
  entities.npcs.Insert(3, npc);
  entities.npcs.AddLocal(3);
  npc->MoveTo(Step{0, 256.0f, 0.0f, 256.0f, &MoveKind::None}, true);
  entities.TickActors(1);
  EXPECT_EQ(npc->animation.movementId, 10);
  EXPECT_NEAR(SampledX(*npc), 3.0f, 1e-4f);
  // A step one tile east: the actor walks and plays the walking sequence.
  npc->MoveTo(Step{0, 768.0f, 0.0f, 256.0f, &MoveKind::Walk}, false);
  entities.TickActors(2);
  EXPECT_GT(npc->tickPosition[0], 256.0f);
  EXPECT_EQ(npc->animation.movementId, 11);
  EXPECT_NEAR(SampledX(*npc), 9.0f, 1e-4f);
  entities.UpdateFrame(0);  // the drawn actor's model is listed for the animation step
  EXPECT_EQ(entities.animatedModels.Size(), 1u);
  for (int32_t tick = 3; tick < 200 && npc->tickPosition[0] < 768.0f; ++tick) entities.TickActors(tick);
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
