// Owns: nothing; the operations' table index cache is process-wide.
// Binds: the definition manager and the table-row readings to the definition operations.
// Order: wired in the client init's step 12, after the client-state operations.
//
// WireDefinitionOperations: registers the script operations that read game
// definitions (items, parameters, lookup tables, table rows, pair lists, the
// item and row searches) into the client's opcode table, and binds the
// client's definition manager, its data-table index cache and the table-row
// readings of the row-count operations. Called once by the client init on the
// main thread, after the client-state operations are wired; the definition
// manager outlives every script run.
#pragma once

namespace hlx {

class DefinitionManager;
class ScriptOpcodeTable;

// `definitions` is the client's definition manager (null before the definitions stage).
void WireDefinitionOperations(DefinitionManager* definitions, ScriptOpcodeTable& table);

}  // namespace hlx
