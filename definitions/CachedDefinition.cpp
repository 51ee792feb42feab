/*
 * Guards a manager lookup, so that a null or unready manager gives the empty reference.
 */
#include "definitions/CachedDefinition.h"

#include "definitions/DefinitionManager.h"

namespace hlx {

DefinitionRef<Definition> LookUpWhenReady(DefinitionManager* manager, uint32_t kind, int32_t id) {
  if (manager == nullptr || !manager->Ready()) return DefinitionRef<Definition>();
  return manager->Lookup(kind, id);
}

}  // namespace hlx
