// ProtocolClient: the client state that the server-packet handlers reach.
//
// Every handler captures one pointer to this record (the application owns
// it and outlives the PacketDecoderSet). It holds what the protocol's own
// decoders fill: the world list, the lobby status values, the player table,
// the local player and the game state of the state packets. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/text/String.h"
#include "protocol/EntityWorld.h"
#include "protocol/GameState.h"
#include "protocol/LocalPlayer.h"
#include "protocol/WorldList.h"

namespace hlx {

class ProtocolHost;

// The four status values that answer the lobby session's requests (-2 none,
// -3 waiting: set by the client itself) and its status text.
struct LobbyStatus {
  int32_t values[4] = {-2, -2, -2, -2};
  String statusText;
};

struct ProtocolClient {
  explicit ProtocolClient(ProtocolHost& owner) : host(owner) {}

  ProtocolHost& host;
  WorldList worldList;
  LobbyStatus lobbyStatus;
  PlayerTable players;
  std::unique_ptr<LocalPlayer> localPlayer;  // null before the first game login
  GameState gameState;
  EntityWorld entities;  // the world packets' tables and the scene they reach
};

}  // namespace hlx
