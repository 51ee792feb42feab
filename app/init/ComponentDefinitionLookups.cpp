/*
 * Answers only the definition lookups of the component operations. Its three methods have the same
 * bodies as those of ComponentClientLookups, so a change to one set usually belongs in the other.
 * Chat members, friends and the local player's index are not overridden here and get the base
 * class's answers.
 */
#include "app/init/ComponentDefinitionLookups.h"

#include "definitions/DefinitionManager.h"
#include "definitions/types/CharacterDefinition.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/SmallDefinitions.h"

namespace hlx {
namespace {

constexpr uint32_t kEntityKind = 9;
constexpr uint32_t kItemKind = 10;
constexpr uint32_t kLoadedState = 4;

bool Loaded(const DefinitionManager* manager) { return manager != nullptr && manager->State() == kLoadedState; }

}  // namespace

bool ComponentDefinitionLookups::ItemView(int32_t item, ItemViewValues& out) {
  if (!Loaded(definitions_)) return false;
  // The kind number and the template type are given separately but must agree, so change them
  // together.
  DefinitionRef<ItemDefinition> definition = definitions_->LookupAs<ItemDefinition>(kItemKind, item);
  if (!definition) return false;
  out.zoom = definition->iconZoom;
  out.angles[0] = definition->iconAngle1;
  out.angles[1] = definition->iconAngle2;
  out.angles[2] = definition->iconAngle3;
  out.offsets[0] = definition->iconOffset1;
  out.offsets[1] = definition->iconOffset2;
  out.offsets[2] = 0;
  return true;
}

// The fields are assigned only once the definition is found; on false, out still holds what the
// caller gave it.
bool ComponentDefinitionLookups::EntityModel(int32_t id, EntityModelValues& out) {
  if (!Loaded(definitions_)) return false;
  DefinitionRef<CharacterDefinition> definition = definitions_->LookupAs<CharacterDefinition>(kEntityKind, id);
  if (!definition) return false;
  out.firstModels = definition->modelIds;
  out.secondModels = definition->secondModelIds;
  out.recolourReplacements = definition->recolourDestination;
  out.retextureReplacements = definition->retextureDestination;
  out.recolourIndexMap = definition->slotMapA;
  out.retextureIndexMap = definition->slotMapB;
  return true;
}

// A miss is not reported: an unknown parameter looks the same as one whose own defaults are 0 and
// an empty string.
void ComponentDefinitionLookups::ParamDefaults(int32_t param, int32_t& intDefault, std::string& stringDefault) {
  intDefault = 0;
  stringDefault.clear();
  if (!Loaded(definitions_)) return;
  DefinitionRef<ParamDefinition> definition = definitions_->LookupKind11(param);
  if (!definition) return;
  intDefault = definition->defaultInt;
  stringDefault = std::string(definition->defaultString.View());
}

}  // namespace hlx
