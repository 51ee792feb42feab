// DefinitionQueryWiring: registers the task, goal and phrase operations and
// binds them to the application's definition manager and the player's
// state (stats, variables and variable bits). Both belong to the
// application and outlive the script machine. Main thread only.
#pragma once

namespace hlx {

class DefinitionManager;
class PlayerStateReader;
class ScriptOpcodeTable;

void WireDefinitionQueryOperations(ScriptOpcodeTable& table, DefinitionManager* manager, PlayerStateReader* player);

}  // namespace hlx
