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

void ClientEntities::Connect(EntityWorld& packets) {
  packets.npcs = &npcs;
  packets.players = &players;
  packets.scene = SharedRef<SceneOwner>(world);
  packets.definitions = &definitions;
  packets.host = &packetHost;
}

void ClientEntities::Disconnect(EntityWorld& packets) {
  if (packets.npcs != &npcs) return;
  packets.previews.clear();
  packets.npcs = nullptr;
  packets.players = nullptr;
  packets.scene.Reset();
  packets.definitions = nullptr;
  packets.host = nullptr;
}

void ClientEntities::TickWorldPackets(EntityWorld& packets, int32_t tick) {
  packets.tick = tick;
  packets.objects.locations.Apply();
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
