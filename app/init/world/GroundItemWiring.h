// Owns: ClientGroundItems (held by ClientMembers) and its pile nodes.
// Binds: the item definitions and the workers to the piles' models.
// Order: made in the client init right after the locations.
//
// ClientGroundItems: one ground-item pile node per tile that the zone
// packets hold items on, kept in step with the packets' piles every tick
// (a new pile from its records, a known one by the changes the packets made,
// which the tick takes) and sorted most valuable first by the item
// definitions' values.
//
// The drawn items of every pile get their models from the item definitions,
// built on the asset workers (ClientItemModels, bound each tick to the
// archives and workers the boot made); an item still building is not drawn
// until its model is there, one without a model never is.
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

#include "app/init/models/ItemModelWiring.h"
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
  void Tick(EntityWorld& packets);
  // What the item models are read from and built on (each may be null).
  void BindModels(ArchiveSet* archives, const ArchiveInfo* modelArchive, AssetWorkerPool* pool);
  MultiModelNode* NodeAt(int32_t level, int32_t x, int32_t y);
  // The frame's placement of every pile; the drawn entries go to drawList.
  void UpdateFrame(uint64_t nowMs);

  // Every pile's tile and node, in tile order.
  template <typename F>
  void ForEachPile(F&& visit) {
    for (auto& [tile, pile] : piles_) {
      if (pile.node) visit(tile, *pile.node);
    }
  }

  std::vector<GroundItemDraw> drawList;  // this frame's, for the scene renderer
  ClientItemModels& Models() { return models_; }

 private:
  struct Pile {
    SharedRef<MultiModelNode> node;
    uint64_t serial = 0;  // of the packets' pile the node follows
  };
  SharedRef<SceneOwner> world_;
  // Asks the models of the drawn entries that have none yet.
  void RequestModels(MultiModelNode& node);

  DefinitionManager* definitions_;
  ClientItemModels models_;  // before the piles: their requests are cancelled after the nodes go
  DefinitionItemWorth worth_;
  std::map<TileKey, Pile> piles_;
  RandomState30 random_;  // the scatter of the piles' items
};

}  // namespace hlx
