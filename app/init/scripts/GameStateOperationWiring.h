// WireGameStateOperations: registers the script operations on the game state
// and the client requests into the client's opcode table, and binds the game
// state the protocol keeps (with the local player's name) as their host.
// Called once by the client init on the main thread; the application owns
// the bound state and outlives every script run.
#pragma once

namespace hlx {

class ClientStateObserver;
class ScriptOpcodeTable;
struct ProtocolClient;
struct LobbySession;

void WireGameStateOperations(ScriptOpcodeTable& table, ProtocolClient* protocol);

// The session the lobby requests read: the lobby connection code sets its
// cipher key, stage and connect reply; its replies are the protocol
// client's lobby status, which the reply decoders write.
LobbySession& LobbySessionForConnection();
// The session's client-state observer (the client init registers it).
ClientStateObserver& LobbySessionObserver();

}  // namespace hlx
