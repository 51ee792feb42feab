// ClientGroundItems: one ground-item pile node per tile that the zone
// packets hold items on, kept in step with the packets' piles every tick and
// sorted most valuable first by the item definitions' values.
//
// Owned by ClientMembers (after the entities, so it goes first: its nodes
// hang under the entities' world root). A pile that loses its last item
// loses its node. Item values come from the definition manager once loaded;
// until then every item counts as unknown and the nodes sort again each
// tick. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "protocol/EntityWorld.h"
#include "scene/ground/GroundItemPlacement.h"
#include "scene/ground/MultiModelNode.h"

namespace hlx {

class DefinitionManager;

class DefinitionItemWorth final : public ItemWorthLookup {
 public:
  explicit DefinitionItemWorth(DefinitionManager* definitions) : definitions_(definitions) {}
  bool Lookup(int32_t id, bool& stackable, int32_t& value) override;

 private:
  DefinitionManager* definitions_;  // not owned; may be null
};

class ClientGroundItems {
 public:
  ClientGroundItems(SharedRef<SceneOwner> world, DefinitionManager* definitions);
  ~ClientGroundItems();
  void Tick(const EntityWorld& packets);
  MultiModelNode* NodeAt(int32_t level, int32_t x, int32_t y);
  // The frame's placement of every pile; the drawn entries go to drawList.
  void UpdateFrame(uint64_t nowMs);

  std::vector<GroundItemDraw> drawList;  // this frame's, for the scene renderer

 private:
  struct Pile {
    SharedRef<MultiModelNode> node;
    std::vector<std::pair<int32_t, int32_t>> items;  // as last seen
  };
  SharedRef<SceneOwner> world_;
  DefinitionItemWorth worth_;
  std::map<TileKey, Pile> piles_;
  RandomState30 random_;  // the scatter of the piles' items
};

}  // namespace hlx
