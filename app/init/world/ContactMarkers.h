// Owns: ContactMarkers (held by ClientMembers).
// Binds: itself as the game state's entities host (cleared before it goes).
// Order: made in the client init after the effects, once the entity tables exist.
//
// ContactMarkers: keeps the contact flag of every player actor in step with
// the friends list: the game state's packets and script operations that
// change the list call RefreshFriendMarkers, and the entity update calls
// UpdatePlayerContactFlag when it sets a player's name.
//
// Owned by ClientMembers; it refers to the entity tables and the protocol
// client, which outlive it (the game state's pointer to it is cleared before
// it goes). Main thread only.
#pragma once

#include <cstdint>

#include "protocol/GameState.h"

namespace hlx {

struct ClientEntities;
struct ProtocolClient;
class PlayerActor;

// The flag of one player actor at table index index.
void UpdatePlayerContactFlag(PlayerActor& actor, int32_t index, const ProtocolClient& client);

class ContactMarkers final : public EntityNotices {
 public:
  ContactMarkers(ClientEntities& entities, ProtocolClient& client) : entities_(entities), client_(client) {}
  void RefreshFriendMarkers() override;

 private:
  ClientEntities& entities_;
  ProtocolClient& client_;
};

}  // namespace hlx
