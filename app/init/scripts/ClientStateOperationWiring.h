// Owns: nothing.
// Binds: the graphics settings, window, input report, mini-menu, runner and texts to the client-state operations.
// Order: wired in the client init's step 12, before the script context hosts and definition operations.
//
// WireClientStateOperations: registers the script operations on client state
// (calendar, interface support, mini-menu style, world-map elements and
// goal points, text search, graphics queries and presets, social entries,
// group and event records, input and login values, progress values,
// highlight styles) into the client's opcode table and binds what the
// client already has: the graphics settings, the window's full-screen
// state and the input report's settings flag, the mini-menu of the
// interface runtime, the local player's entity key, the runner, the display
// language, and the client's component texture references and search
// results. Pieces whose owner does not exist yet stay unbound (the
// operations answer their neutral values). Called once by the client init
// on the main thread; each host is given the parts of the application it
// reads, which outlive every script run.
#pragma once

namespace hlx {

class ClientApplication;
class ScriptOpcodeTable;
class ScriptRunner;

void WireClientStateOperations(ClientApplication& app, ScriptOpcodeTable& table, const ScriptRunner* runner);

}  // namespace hlx
