#include "app/init/definitions/DefinitionQueryWiring.h"

#include <utility>

#include "ops/DefinitionQueryOperations.h"

namespace hlx {

void WireDefinitionQueryOperations(ScriptOpcodeTable& table, DefinitionManager* manager, PlayerStateReader* player,
                                   std::function<int32_t(int32_t stat)> taskStatLevel) {
  RegisterDefinitionQueryOperations(table);
  DefinitionQueryHosts hosts;
  hosts.manager = manager;
  hosts.player = player;
  hosts.taskStatLevel = std::move(taskStatLevel);
  // Today comes from the client clock of the client-state hosts.
  BindDefinitionQueryHosts(hosts);
}

}  // namespace hlx
