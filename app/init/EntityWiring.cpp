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
  auto step = [tick](Actor& actor) {
    actor.lastTick = tick;
    actor.UpdateMovement(tick);
    actor.UpdateFacing();
  };
  npcs.ForEach([&](const SharedRef<NpcActor>& a) { step(*a); });
  players.ForEach([&](const SharedRef<PlayerActor>& a, int32_t) { step(*a); });
}

}  // namespace hlx
