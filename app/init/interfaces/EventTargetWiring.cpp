/*
 * Registers the event-target operations, then binds empty hosts for them to use.
 */
#include "app/init/interfaces/EventTargetWiring.h"

#include "ops/EventTargetOperations.h"

namespace hlx {

void WireEventTargetOperations(ScriptOpcodeTable& table) {
  RegisterEventTargetOperations(table);
  BindEventTargetHosts(EventTargetHosts{});
}

}  // namespace hlx
