// Owns: the process-wide sprite keyword table.
// Binds: the protocol's game state, the local player's name and the lobby connection's session to the
// game-state operations.
// Order: wired in the client init's step 12, right after the runner; the lobby stages exist since construction.
//
// WireGameStateOperations: registers the script operations on the game state
// and the client requests into the client's opcode table, and binds the game
// state the protocol keeps (with the local player's name) and the lobby
// connection's session record as their hosts. Called once by the client init
// on the main thread; the application owns the bound state and outlives every
// script run (the client init's release unbinds the session).
#pragma once

namespace hlx {

class ScriptOpcodeTable;
struct ProtocolClient;
struct LobbySession;

// `lobby`: the lobby connection's own session record, read in place by the
// lobby requests.
void WireGameStateOperations(ScriptOpcodeTable& table, ProtocolClient* protocol, LobbySession& lobby);

}  // namespace hlx
