/*
 * Holds the one process-wide set of definition hosts, answers lookups through it, and registers
 * the operation groups in a single call.
 */
#include "ops/DefinitionOperations.h"

#include "definitions/DefinitionManager.h"

namespace hlx {

namespace {
}  // namespace

DefinitionOperationHosts& BoundDefinitionOperationHosts() {
  static DefinitionOperationHosts hosts;
  return hosts;
}

void BindDefinitionOperationHosts(const DefinitionOperationHosts& hosts) { BoundDefinitionOperationHosts() = hosts; }

DefinitionRef<Definition> DefinitionLookup(uint32_t kind, int32_t id) {
  DefinitionManager* manager = BoundDefinitionOperationHosts().definitions;
  // The order matters: the pointer is tested before it is used, and Lookup is reached only for a
  // kind that has a provider.
  if (manager == nullptr || !manager->Ready() || manager->Provider(kind) == nullptr) {
    return DefinitionRef<Definition>();
  }
  return manager->Lookup(kind, id);
}

void RegisterDefinitionOperations(ScriptOpcodeTable& table) {
  RegisterItemDefinitionOperations(table);
  RegisterDefinitionParamOperations(table);
  RegisterLookupTableOperations(table);
  RegisterTableRowOperations(table);
  RegisterPairListOperations(table);
  RegisterDefinitionSearchOperations(table);
}

}  // namespace hlx
