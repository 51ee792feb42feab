// Owns: ClientGroundItems (held by ClientMembers) and its pile nodes.
// Binds: the item definitions and the workers to the piles' models.
// Order: made in the client init right after the locations.
//
// ClientGroundItems: the scene's side of the zone packets' piles. Each pile's
// records are its node's entries (one list, in display order), so the tick
// only takes a new pile's node into the scene under the world's root, takes
// out the node of a pile that is gone, sorts again a node whose items had
// no definition yet, and asks the models of the drawn entries. Connected to
// the packets' piles it gives them the item definitions' values.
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
  // The packets' piles order their records by these definitions from now
  // on; Disconnect takes them back (before this object goes).
  void Connect(GroundItemPiles& piles);
  void Disconnect(GroundItemPiles& piles);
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
    SharedRef<MultiModelNode> node;  // the packets' pile's own node, while the pile is there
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
