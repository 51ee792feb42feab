// Owns: nothing (held by the interface runtime).
// Binds: the definition manager and the game state to the component instructions' lookups.
// Order: made with the interface runtime (client init step 11).
//
// ComponentClientLookups: what the component instructions read of the rest
// of the client -- an item's view values for a component that shows it, an
// entity definition's model lists and replacement tables for a model
// customisation, a parameter's defaults (from the definition manager once it
// is loaded; before that the empty definitions), and the friends list and
// chat channel members a component's target may name (from the game state),
// the local player's index in the player table (the client's answer
// when given, else the default), a sprite's pixel size from the client's
// sprite images, a member of a script's bound group channel and the
// current member group's members and texts.
//
// Does not own the definition manager or the game state; either may be
// null. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "interface/ComponentOperationAdapter.h"

namespace hlx {

class InterfaceSprites;
class DefinitionManager;
struct GameState;

class ComponentClientLookups final : public ComponentOperationSource {
 public:
  ComponentClientLookups(DefinitionManager* definitions, GameState* game) : definitions_(definitions), game_(game) {}

  bool ItemView(int32_t item, ItemViewValues& out) override;
  bool EntityModel(int32_t definition, EntityModelValues& out) override;
  void ParamDefaults(int32_t param, int32_t& intDefault, std::string& stringDefault) override;
  bool ChatChannelMember(int32_t index, std::string& name) override;
  bool FriendName(int32_t index, std::string& name) override;
  // Loading while the sprite's image is on its way (asking starts the load);
  // NoImages while the client has no sprite images.
  SpriteAnswer SpriteSize(int32_t sprite, int32_t& width, int32_t& height) override;
  bool BoundChannelMember(ScriptState& state, int32_t index, std::string& name, bool& firstGroupChannel) override;
  bool MemberGroupEntry(int32_t which, int32_t index, std::string& text) override;
  // The login's local player index; 0 until the client gives its source.
  int32_t LocalPlayerIndex() override { return localPlayerIndex ? localPlayerIndex() : 0; }

  std::function<int32_t()> localPlayerIndex;  // unset: index 0
  // The client's sprite images (the 2-D drawing's); unset or null: none yet.
  std::function<InterfaceSprites*()> spriteImages;

 private:
  DefinitionManager* definitions_;
  GameState* game_;
};

}  // namespace hlx
