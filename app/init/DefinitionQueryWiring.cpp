#include "app/init/DefinitionQueryWiring.h"

#include "ops/DefinitionQueryOperations.h"

namespace hlx {

void WireDefinitionQueryOperations(ScriptOpcodeTable& table, DefinitionManager* manager, PlayerStateReader* player) {
  RegisterDefinitionQueryOperations(table);
  DefinitionQueryHosts hosts;
  hosts.manager = manager;
  hosts.player = player;
  // Today comes from the client clock of the client-state hosts.
  BindDefinitionQueryHosts(hosts);
}

}  // namespace hlx
