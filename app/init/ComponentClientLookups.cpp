/*
 * Fills the component operations' answers from two sources: the definition manager for items,
 * entities and parameters, and the game state for chat channel and friend names. Each lookup
 * checks its source first, and the boolean ones return false with their output untouched when
 * anything is missing. Strings are copied out, so the caller's text does not depend on the entry
 * it came from.
 */
#include "app/init/ComponentClientLookups.h"

#include "definitions/DefinitionManager.h"
#include "definitions/types/CharacterDefinition.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/SmallDefinitions.h"
#include "protocol/GameState.h"

namespace hlx {
namespace {

constexpr uint32_t kEntityKind = 9;
constexpr uint32_t kItemKind = 10;
constexpr uint32_t kLoadedState = 4;

// The null test must come first; a manager in any state other than 4 counts as not loaded.
bool Loaded(const DefinitionManager* manager) { return manager != nullptr && manager->State() == kLoadedState; }

}  // namespace

bool ComponentClientLookups::ItemView(int32_t item, ItemViewValues& out) {
  if (!Loaded(definitions_)) return false;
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

bool ComponentClientLookups::EntityModel(int32_t id, EntityModelValues& out) {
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

void ComponentClientLookups::ParamDefaults(int32_t param, int32_t& intDefault, std::string& stringDefault) {
  // Set before the checks, so that an unloaded manager or an unknown parameter leaves 0 and an
  // empty string, not the caller's old values.
  intDefault = 0;
  stringDefault.clear();
  if (!Loaded(definitions_)) return;
  DefinitionRef<ParamDefinition> definition = definitions_->LookupKind11(param);
  if (!definition) return;
  intDefault = definition->defaultInt;
  stringDefault = std::string(definition->defaultString.View());
}

bool ComponentClientLookups::ChatChannelMember(int32_t index, std::string& name) {
  // An empty channel name counts as being in no channel, whatever the member list holds.
  if (game_ == nullptr || game_->chatChannel.name.Length() == 0) return false;
  const auto& members = game_->chatChannel.members;
  // With three members, 0 to 2 pass, while 3 and -1 return false.
  if (index < 0 || static_cast<size_t>(index) >= members.size()) return false;
  name = std::string(members[index].name.View());
  return true;
}

bool ComponentClientLookups::FriendName(int32_t index, std::string& name) {
  constexpr int32_t kLoaded = 2;
  // In any state other than 2 the list is not read, so even an index within it gets false.
  if (game_ == nullptr || game_->social.friendsState != kLoaded) return false;
  const auto& friends = game_->social.friends;
  if (index < 0 || static_cast<size_t>(index) >= friends.size()) return false;
  name = std::string(friends[index].name.View());
  return true;
}

}  // namespace hlx
