// ComponentClientLookups: what the component instructions read of the rest
// of the client -- an item's view values for a component that shows it, an
// entity definition's model lists and replacement tables for a model
// customisation, a parameter's defaults (from the definition manager once it
// is loaded; before that the empty definitions), and the friends list and
// chat channel members a component's target may name (from the game state),
// and the local player's index in the player table (the client's answer
// when given, else the default).
//
// Does not own the definition manager or the game state; either may be
// null. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "interface/ComponentOperationAdapter.h"

namespace hlx {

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
  int32_t LocalPlayerIndex() override {
    return localPlayerIndex ? localPlayerIndex() : ComponentOperationSource::LocalPlayerIndex();
  }

  std::function<int32_t()> localPlayerIndex;  // unset: the default answer

 private:
  DefinitionManager* definitions_;
  GameState* game_;
};

}  // namespace hlx
