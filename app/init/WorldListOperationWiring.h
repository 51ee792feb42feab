// WorldListOperationWiring: registers the world list's script operations and
// binds them to the protocol's world list and the application's client
// state, login controller, environment and web host (whose domain a script
// may name for the game world). The application outlives the binding.
// Main thread only.
#pragma once

namespace hlx {

class ClientApplication;
class ScriptOpcodeTable;

void WireWorldListOperations(ClientApplication& app, ScriptOpcodeTable& table);

}  // namespace hlx
