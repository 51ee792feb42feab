#include "app/init/EntityWiring.h"

#include "app/FrameClock.h"
#include "model/node/TransformNode.h"

namespace hlx {

ClientSceneOwner::ClientSceneOwner() : root_(TransformNode::Create(TransformNode::kInlineChildren)) {}

ClientSceneOwner::~ClientSceneOwner() { TransformNode::Destroy(root_); }

uint64_t ClientSceneOwner::FrameTimeNs() { return GetFrameClock().frameTimeNs; }

ClientEntities::ClientEntities() : world(MakeShared<ClientSceneOwner>()) {}

ClientEntities::~ClientEntities() {
  // Actors leave before the world that roots them.
  players.records.clear();
  npcs.Clear();
}

void ClientEntities::TickActors(int32_t tick) {
  lastTick = tick;
  animatedModels.Clear();
  const uint64_t now = animationClock != nullptr ? animationClock() : 0;
  auto step = [&](Actor& actor) {
    const float x = actor.tickPosition[0];
    const float z = actor.tickPosition[2];
    actor.lastTick = tick;
    actor.UpdateMovement(tick);
    actor.UpdateFacing();
    actor.UpdateGroundTilt();
    // Walking covers up to a tile in two ticks; more than that is running.
    const float dx = actor.tickPosition[0] - x;
    const float dz = actor.tickPosition[2] - z;
    const float moved = dx * dx + dz * dz;
    const int32_t gait = moved == 0.0f ? 0 : (moved > 256.0f * 256.0f ? 2 : 1);
    // Only a drawn actor (one with a model) has its pose sampled.
    actor.animation.Tick(tick, gait, now, sequences.get(), animationClock, static_cast<bool>(actor.model.model));
  };
  npcs.ForEach([&](const SharedRef<NpcActor>& a) { step(*a); });
  players.ForEach([&](const SharedRef<PlayerActor>& a, int32_t) { step(*a); });
}

void ClientEntities::UpdateFrame(uint64_t nowMs) {
  if (!world->inGame) return;
  auto place = [&](Actor& actor) { actor.UpdateForFrame(lastTick, nowMs, &animatedModels); };
  npcs.ForEach([&](const SharedRef<NpcActor>& a) { place(*a); });
  players.ForEach([&](const SharedRef<PlayerActor>& a, int32_t) { place(*a); });
  animatedModels.StepAll(lastTick, nowMs);
}

}  // namespace hlx
