/*
 * Recomputes contact flags from the client's social state and name mode, for one player actor or
 * the whole table.
 */
#include "app/init/world/ContactMarkers.h"

#include <string_view>

#include "app/init/world/EntityWiring.h"
#include "protocol/PlayerContactFlag.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"

namespace hlx {

void UpdatePlayerContactFlag(PlayerActor& actor, int32_t index, const ProtocolClient& client) {
  // With no local player yet, no index counts as local.
  const bool local = client.localPlayer && client.localPlayer->playerIndex == index;
  actor.contactFlag = ComputeContactFlag(String(std::string_view(actor.name)), local, client.gameState.social,
                                         client.gameState.nameMode);
}

void ContactMarkers::RefreshFriendMarkers() {
  // Every player entity, in view or not.
  for (int32_t index = 0; index < PlayerActorTable::kSlots; ++index) {
    PlayerActorRecord* record = entities_.players.Record(index);
    // Empty slots and records without an actor are skipped; the slot number serves as the player
    // index.
    if (record != nullptr && record->actor) UpdatePlayerContactFlag(*record->actor, index, client_);
  }
}

}  // namespace hlx
