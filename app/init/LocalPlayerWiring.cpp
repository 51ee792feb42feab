/*
 * Answers the scripts' questions about the local player by going from the protocol client's record
 * to the actor in the player table, anew on each call. WireLocalPlayerOperations keeps the one
 * host in a static and replaces it on each wiring.
 */
#include "app/init/LocalPlayerWiring.h"

#include <memory>

#include "camera/EntityHeading.h"
#include "model/node/TransformNode.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "script/vm/ScriptContext.h"

namespace hlx {

bool ClientLocalPlayerHost::HasLocalPlayer() { return protocol_ != nullptr && protocol_->localPlayer != nullptr; }

// The actor of the local player's slot in the world's player table.
const SharedRef<PlayerActor>* ClientLocalPlayerHost::LocalActor() const {
  if (protocol_ == nullptr || protocol_->localPlayer == nullptr || protocol_->entities.players == nullptr) return nullptr;
  const SharedRef<PlayerActor>& actor = protocol_->entities.players->Find(protocol_->localPlayer->playerIndex);
  // This is the address of the table's own reference, so callers use it at once and do not store
  // it.
  return actor ? &actor : nullptr;
}

bool ClientLocalPlayerHost::HasEntity() {
  // Either source is enough: the record's own entity or an actor in the table.
  return HasLocalPlayer() && (protocol_->localPlayer->GetEntityRef().entity != nullptr || LocalActor() != nullptr);
}

std::string ClientLocalPlayerHost::Name() {
  return HasLocalPlayer() ? std::string(protocol_->localPlayer->GetDisplayName().View()) : std::string();
}

int32_t ClientLocalPlayerHost::AppearanceFlag() const {
  auto* self = const_cast<ClientLocalPlayerHost*>(this);
  // Appearance is null for this host, so the answer is LoginAppearanceFlag's -1. The cast is there
  // because both calls are non-const.
  if (ScriptPlayerAppearance* look = self->Appearance()) return look->Flag() ? 1 : 0;
  return self->LoginAppearanceFlag();
}

float ClientLocalPlayerHost::FacingYaw() {
  const SharedRef<PlayerActor>* actor = LocalActor();
  if (actor == nullptr || (*actor)->transform == nullptr) return 0.0f;
  const float* r = (*actor)->transform->rotation;
  return GetHeading(Quaternion(r[0], r[1], r[2], r[3]));
}

bool ClientLocalPlayerHost::GetPosition(int32_t& level, float& x, float& y, float& z) const {
  const SharedRef<PlayerActor>* found = LocalActor();
  // The four outputs stay unchanged when there is no actor.
  if (found == nullptr) return false;
  const PlayerActor& actor = **found;
  level = actor.level;
  x = actor.tickPosition[0];
  y = actor.tickPosition[1];
  z = actor.tickPosition[2];
  return true;
}

void WireLocalPlayerOperations(ScriptOpcodeTable& table, ScriptContext& context, ProtocolClient* protocol) {
  static std::unique_ptr<ClientLocalPlayerHost> host;
  // The assignment below destroys the former host, so a context still pointing at it is cleared
  // first.
  if (context.localPlayer == host.get()) context.localPlayer = nullptr;
  host = std::make_unique<ClientLocalPlayerHost>(protocol);
  RegisterLocalPlayerOperations(table);
  BindLocalPlayerOperations(host.get());
  context.localPlayer = host.get();
}

}  // namespace hlx
