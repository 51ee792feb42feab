#include "definitions/CachedDefinition.h"

#include "definitions/DefinitionManager.h"

namespace hlx {

namespace {

constexpr uint32_t kCachedDefinitionsReady = 4;

}  // namespace

DefinitionRef<Definition> LookUpWhenReady(DefinitionManager* manager, uint32_t kind, int32_t id) {
  if (manager == nullptr || manager->State() != kCachedDefinitionsReady) return DefinitionRef<Definition>();
  return manager->Lookup(kind, id);
}

}  // namespace hlx
