// The script instructions on interface components: where a component lies
// and how large it is, its scroll area, colour and transparency, the fields
// of texts, sprites, models and lines, a model's customisation, the item a
// component shows, its options, focus settings, cursors and option keys, its
// visibility, pointer, drag and target settings, its parameters, its place
// in its siblings' drawing order, its event hooks, the selection of the
// component instructions act on, the component tree built at run time, and
// the instructions that use a component as the player would (options,
// focus, continue) or list the open interfaces.
//
// Most instructions come in an active form and a uid form built from one
// operation (ComponentOperationAdapter.h); RegisterComponentScriptOperations
// puts every one in the opcode table. Setters change the component's fields,
// which the next frame draws, and end the server's record of the property
// they set. Operations are plain functions of the opcode table, so they
// reach the interfaces through the registered interface manager (or a set
// registered alone); without one the lookups find nothing. Main thread only.
#pragma once

namespace hlx {

class InterfaceSet;
class ScriptOpcodeTable;

void RegisterComponentScriptOperations(ScriptOpcodeTable& table);
// The set the operations act on when no interface manager is registered;
// null detaches it.
void SetScriptInterfaceSet(InterfaceSet* set);
// The set registered with SetScriptInterfaceSet, or null.
InterfaceSet* RegisteredScriptInterfaceSet();

}  // namespace hlx
