/*
 * Answers the component instructions' questions by copying values out of the definition manager,
 * the game state or the sprite images into the caller's out-parameters. The sources are consulted
 * anew at every call, so an answer follows whatever is loaded at that moment. The lookups that
 * return a bool leave their out values untouched when they return false, while ParamDefaults and
 * SpriteSize reset theirs before looking.
 */
#include "app/init/interfaces/ComponentClientLookups.h"

#include "definitions/DefinitionManager.h"
#include "definitions/types/CharacterDefinition.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/SmallDefinitions.h"
#include "protocol/GameState.h"
#include "protocol/GroupState.h"
#include "protocol/PlayerGroup.h"
#include "script/vm/ScriptState.h"
#include "app/tick/InterfaceSprites.h"

namespace hlx {
namespace {

constexpr uint32_t kEntityKind = 9;
constexpr uint32_t kItemKind = 10;
constexpr uint32_t kLoadedState = 4;

// A null manager counts as not loaded, so callers may dereference definitions_ once this has
// returned true.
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
  // The definition supplies two offsets; the third is zeroed so that a reused out record keeps no
  // earlier value.
  out.offsets[2] = 0;
  return true;
}

// Takes the replacement side of the recolour and retexture pairs together with the two index maps.
// An unknown id and a manager that is still loading give the same false.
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

// The defaults are set before the checks, so an unknown parameter or an unloaded manager reads as
// 0 and an empty string.
void ComponentClientLookups::ParamDefaults(int32_t param, int32_t& intDefault, std::string& stringDefault) {
  intDefault = 0;
  stringDefault.clear();
  if (!Loaded(definitions_)) return;
  DefinitionRef<ParamDefinition> definition = definitions_->LookupKind11(param);
  if (!definition) return;
  intDefault = definition->defaultInt;
  stringDefault = std::string(definition->defaultString.View());
}

// A channel with an empty name counts as no channel, and its member list is then not consulted.
bool ComponentClientLookups::ChatChannelMember(int32_t index, std::string& name) {
  if (game_ == nullptr || game_->chatChannel.name.Length() == 0) return false;
  const auto& members = game_->chatChannel.members;
  if (index < 0 || static_cast<size_t>(index) >= members.size()) return false;
  name = std::string(members[index].name.View());
  return true;
}

// The list's state must be exactly 2; in another state even an index inside the list gets false.
bool ComponentClientLookups::FriendName(int32_t index, std::string& name) {
  constexpr int32_t kLoaded = 2;
  if (game_ == nullptr || game_->social.friendsState != kLoaded) return false;
  const auto& friends = game_->social.friends;
  if (index < 0 || static_cast<size_t>(index) >= friends.size()) return false;
  name = std::string(friends[index].name.View());
  return true;
}

ComponentOperationSource::SpriteAnswer ComponentClientLookups::SpriteSize(int32_t sprite, int32_t& width,
                                                                         int32_t& height) {
  width = height = 0;
  InterfaceSprites* images = spriteImages ? spriteImages() : nullptr;
  if (images == nullptr) return SpriteAnswer::NoImages;
  const SpriteImage* image = nullptr;
  // A sprite the archive cannot give stays "loading": the script waits, as
  // it does for one still on its way.
  if (images->Find(sprite, image) != SpriteImageStatus::Ready || image == nullptr || !image->record ||
      image->record->subImages.empty()) {
    return SpriteAnswer::Loading;
  }
  // The size is that of the first sub-image; the check above has already turned away a record
  // without any.
  width = image->record->subImages[0].width;
  height = image->record->subImages[0].height;
  return SpriteAnswer::Ready;
}

bool ComponentClientLookups::BoundChannelMember(ScriptState& state, int32_t index, std::string& name,
                                                bool& firstGroupChannel) {
  // Only the group channel instructions bind a list.
  const auto* channel = static_cast<const GroupChannel*>(state.boundList.get());
  if (channel == nullptr || index < 0 || static_cast<size_t>(index) >= channel->members.size()) return false;
  name = std::string(channel->members[static_cast<size_t>(index)].name.View());
  // Object identity decides, not the name: a bound channel that is no longer the one in slot 0
  // still gives its members, but reports false here.
  firstGroupChannel = game_ != nullptr && game_->groups.channels[0].get() == channel;
  return true;
}

// Selector 1 reads the members' names and every other value reads the group's texts, so 0 and 2
// answer alike. The index is checked against the list that was chosen.
bool ComponentClientLookups::MemberGroupEntry(int32_t which, int32_t index, std::string& text) {
  const PlayerGroup* group = game_ != nullptr ? game_->playerGroup.get() : nullptr;
  if (group == nullptr || index < 0) return false;
  const size_t i = static_cast<size_t>(index);
  if (which == 1) {
    if (i >= group->members.size()) return false;
    text = std::string(group->members[i].name.View());
    return true;
  }
  if (i >= group->names.size()) return false;
  text = std::string(group->names[i].View());
  return true;
}

}  // namespace hlx
