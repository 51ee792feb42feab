// The script operations on components that the interfaces need first: the
// text of a text component by uid (set and get) and the key hook (kind 10)
// by uid, with which an input field's load script installs its typing
// script. The rest of the component operations come with the script
// operations on interfaces.
//
// Operations are plain functions of the opcode table, so they reach the
// interfaces through one registered InterfaceSet (the interface manager
// registers its own); without one they pop their operands and do nothing.
// Main thread only.
#pragma once

namespace hlx {

class InterfaceSet;
class ScriptOpcodeTable;

void RegisterComponentScriptOperations(ScriptOpcodeTable& table);
// The set the operations act on; null detaches it.
void SetScriptInterfaceSet(InterfaceSet* set);

}  // namespace hlx
