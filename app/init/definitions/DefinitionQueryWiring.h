// Owns: nothing.
// Binds: the definition manager and the player's state to the task, goal and phrase operations.
// Order: wired in the client init's step 12, right after the game-state operations.
//
// DefinitionQueryWiring: registers the task, goal and phrase operations and
// binds them to the application's definition manager and the player's
// state (stats, variables and variable bits). Both belong to the
// application and outlive the script machine. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace hlx {

class DefinitionManager;
class PlayerStateReader;
class ScriptOpcodeTable;

// taskStatLevel: the level a task's stat requirement reads; empty reads the
// player's plain stat level.
void WireDefinitionQueryOperations(ScriptOpcodeTable& table, DefinitionManager* manager, PlayerStateReader* player,
                                   std::function<int32_t(int32_t stat)> taskStatLevel = {});

}  // namespace hlx
