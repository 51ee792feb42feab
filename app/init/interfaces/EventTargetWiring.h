// Owns: nothing.
// Binds: the event-target operations; their hosts (marker, mouse-over) bind later through BindEventTargetHosts.
// Order: wired in the client init's step 12; the marker binds after the entities, the mouse-over after step 11.
//
// EventTargetWiring: registers the operations on the script's event
// objects, the mini-menu's mouse-over targets and the destination marker.
// The mouse-over records and the marker's renderer side bind themselves
// with BindEventTargetHosts once they exist; until then the operations
// answer "no target" and the marker keeps only its ids. Main thread only.
#pragma once

namespace hlx {

class ScriptOpcodeTable;

void WireEventTargetOperations(ScriptOpcodeTable& table);

}  // namespace hlx
