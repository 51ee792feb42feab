#include "app/init/scripts/GameStateOperationWiring.h"

#include "ops/GameStateOperations.h"
#include "ops/SpriteKeywordTable.h"
#include "protocol/ProtocolClient.h"

namespace hlx {

namespace {
// The client's one sprite keyword table; it lives as long as the process, so
// the binding never outlives it.
SpriteKeywordTable gSpriteKeywords;
}  // namespace

void WireGameStateOperations(ScriptOpcodeTable& table, ProtocolClient* protocol, LobbySession& lobby) {
  RegisterGameStateOperations(table);
  RegisterGroupChannelOperations(table);
  GameStateHosts hosts;
  hosts.spriteKeywords = &gSpriteKeywords;
  hosts.lobbySession = &lobby;
  if (protocol != nullptr) {
    hosts.game = &protocol->gameState;
    // The member flag is not kept with the local player record yet; the
    // operations then treat the player as a non-member.
    hosts.localPlayer = [protocol](String& name, bool& member) {
      if (!protocol->localPlayer) return false;
      name = String(protocol->localPlayer->GetDisplayName());
      member = false;
      return true;
    };
  }
  BindGameStateHosts(hosts);
}

}  // namespace hlx
