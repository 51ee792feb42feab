#include "app/init/scripts/GameStateOperationWiring.h"

#include "app/tick/ClientState.h"
#include "ops/GameStateOperations.h"
#include "ops/LobbySession.h"
#include "ops/SpriteKeywordTable.h"
#include "protocol/ProtocolClient.h"

namespace hlx {

namespace {
// The client's one sprite keyword table; it lives as long as the process, so
// the binding never outlives it.
SpriteKeywordTable gSpriteKeywords;
// The lobby requests' session; the lobby connection code fills its key and
// stage through LobbySessionForConnection.
LobbySession gLobbySession;

class SessionStateObserver final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override { gLobbySession.OnStateChange(oldState, newState); }
};
SessionStateObserver gLobbySessionObserver;
}  // namespace

void WireGameStateOperations(ScriptOpcodeTable& table, ProtocolClient* protocol) {
  RegisterGameStateOperations(table);
  RegisterGroupChannelOperations(table);
  GameStateHosts hosts;
  hosts.spriteKeywords = &gSpriteKeywords;
  hosts.lobbySession = &gLobbySession;
  gLobbySession.status = protocol != nullptr ? &protocol->lobbyStatus : nullptr;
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

LobbySession& LobbySessionForConnection() { return gLobbySession; }

ClientStateObserver& LobbySessionObserver() { return gLobbySessionObserver; }

}  // namespace hlx
