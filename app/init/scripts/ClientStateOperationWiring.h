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

#include <memory>

namespace hlx {

struct ClientGameProtocol;
struct ClientMembers;
struct ClientRendering;
struct ClientSettings;
struct ClientSignInSession;
class ScriptOpcodeTable;
class ScriptRunner;
struct TickSubsystems;
class Window;

// What the client-state operations' hosts read; the window and the members
// are the application's slots, read when an operation runs.
struct ClientStateOperationParts {
  const std::unique_ptr<Window>& window;
  const ClientGameProtocol& gameProtocol;
  const std::unique_ptr<ClientMembers>& clientMembers;
  const ClientSignInSession& signInSession;
  const TickSubsystems& subsystems;
  const ClientRendering& rendering;
  const ClientSettings& clientSettings;
};

void WireClientStateOperations(const ClientStateOperationParts& parts, ScriptOpcodeTable& table,
                               const ScriptRunner* runner);

}  // namespace hlx
