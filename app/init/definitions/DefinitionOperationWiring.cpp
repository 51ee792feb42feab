/*
 * Registers the definition operations and binds them to the definition manager, its table index
 * cache and the table-row readings.
 */
#include "app/init/definitions/DefinitionOperationWiring.h"

#include <memory>

#include "definitions/DefinitionManager.h"
#include "ops/DefinitionOperations.h"
#include "ops/TableIndexCache.h"

namespace hlx {

void WireDefinitionOperations(DefinitionManager* definitions, ScriptOpcodeTable& table) {
  RegisterDefinitionOperations(table);
  // One client per process; a later init (tests boot several) replaces them.
  static std::unique_ptr<TableIndexCache> tableIndexes;
  // Static because the client-state hosts keep its address after this function returns.
  static DefinitionTableRows tableRows;
  // Without a manager the old cache is dropped, and both host pointers are bound as null.
  tableIndexes = definitions != nullptr ? std::make_unique<TableIndexCache>(*definitions) : nullptr;
  DefinitionOperationHosts hosts;
  hosts.definitions = definitions;
  hosts.tableIndexes = tableIndexes.get();
  BindDefinitionOperationHosts(hosts);
  BoundClientStateHosts().tableRows = &tableRows;
}

}  // namespace hlx
