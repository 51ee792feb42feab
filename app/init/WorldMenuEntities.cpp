/*
 * Finds the ground-item piles and locations that the world menu can offer and wraps them as menu
 * entities. CollectPilePicks and CollectLocationPicks let the nodes add themselves to a pick
 * frame; CollectWorldPickables then makes an entity for each node in the caller's offered set that
 * has something to show. Both location passes share one walk over the map squares round the local
 * player. An entity keeps its node alive but only points at its option texts, which the caller's
 * MenuLocationDefinitions owns, so that list must not be cleared while the entities are in use.
 */
#include "app/init/WorldMenuEntities.h"

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/EntityWiring.h"
#include "app/init/GroundItemWiring.h"
#include "app/init/KeptDefinitionCopies.h"
#include "app/init/WorldWiring.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/LocationDefinition.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/EntityTables.h"
#include "scene/actors/HighlightStyleTable.h"
#include "scene/ground/MultiModelNode.h"
#include "scene/locations/LocationBatch.h"
#include "scene/picking/PointerPicking.h"
#include "world/update/LocationBlock.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {
namespace {

// Each kind number is paired with a definition type where it is looked up, in the two Find methods
// below; number and type have to change together.
constexpr uint32_t kItemDefinitionKind = 10;
constexpr uint32_t kLocationDefinitionKind = 6;
constexpr int32_t kPileHighlightStyle = 6;      // the piles' entry of the highlight styles
constexpr int32_t kLocationHighlightStyle = 5;  // the locations' entry

// Options may be blank, so the count alone says nothing: the texts "", "Open" give true, while two
// blanks or an empty list give false.
bool HasOption(const MenuLocationDefinition& d) {
  for (const std::string& op : d.ops) {
    if (!op.empty()) return true;
  }
  return false;
}

// The local player's level and square; false without a world or a local player.
bool PlayerSquare(ClientApplication& app, int32_t& level, int32_t& squareX, int32_t& squareZ) {
  ClientMembers* members = app.clientMembers.get();
  if (members == nullptr || !members->entities || !app.protocolClient || !app.protocolClient->localPlayer) return false;
  // The protocol knows the local player by index; the actor with the position is found in the
  // entity tables and may be absent, which also gives false.
  const SharedRef<PlayerActor>& player = members->entities->players.Find(app.protocolClient->localPlayer->playerIndex);
  if (!player) return false;
  const Vector3 at = player->GetPosition();
  level = player->level;
  // A tile is 512 units and a square 64 tiles. An x of 1650000 is tile 3222, which lies in square
  // 50. The outputs are written only on success.
  squareX = static_cast<int32_t>(at.x) / 512 / 64;
  squareZ = static_cast<int32_t>(at.z) / 512 / 64;
  return true;
}

// Every location node that can be picked in the blocks of the squares round
// the local player's: the blocks' location entities and the nodes of their
// batched locations.
template <typename Visit>
void ForEachPickableLocation(ClientApplication& app, Visit&& visit) {
  // Locations of every level in these blocks are visited; the player's level is fetched but does
  // not filter them, so a visitor that cares has to check for itself.
  ClientMembers* members = app.clientMembers.get();
  World* world = members != nullptr && members->world ? members->world->Get() : nullptr;
  int32_t level = 0, squareX = 0, squareZ = 0;
  if (world == nullptr || !PlayerSquare(app, level, squareX, squareZ)) return;
  auto entities = [&](const std::vector<SharedRef<LocationEntity>>& list) {
    for (const SharedRef<LocationEntity>& e : list) {
      if (e) visit(SharedRef<Location>(e));
    }
  };
  // Covers three by three squares: a player in square 50, 50 gets 49 to 51 on both axes.
  for (int32_t sx = squareX - 1; sx <= squareX + 1; ++sx) {
    for (int32_t sz = squareZ - 1; sz <= squareZ + 1; ++sz) {
      // At the map's low edge the neighbour would be square -1, which must not reach the cell
      // lookup.
      if (sx < 0 || sz < 0) continue;
      const SharedRef<MapSquareNode>& node = world->Cells().GetCell(sx, sz).node;
      if (!node) continue;
      for (const SharedRef<LocationBlock>& block : node->blocks) {
        if (!block) continue;
        entities(block->standaloneEntities);
        entities(block->batchEntities);
        entities(block->extraEntities);
        for (const LocationLevelSlot& slot : block->slots) {
          for (const SharedRef<LocationBatch>& batch : slot.models) {
            if (!batch) continue;
            for (const BatchedLocation& r : batch->records) {
              // A batched record can be without a node, and then there is nothing to pick or
              // highlight.
              if (r.node) visit(SharedRef<Location>(r.node));
            }
          }
        }
      }
    }
  }
}

}  // namespace

// The location is held twice, as the base's scene node and under its own type for the calls below.
// The definition is a plain pointer that this entity does not own.
LocationMenuEntity::LocationMenuEntity(const SharedRef<hlx::Location>& location, Vector3 position,
                                       const MenuLocationDefinition* definition, int32_t worldState)
    : NodeMenuEntity(SharedRef<SceneNode>(location)),
      location_(location),
      position_(position),
      definition_(definition),
      worldState_(worldState) {}

int32_t LocationMenuEntity::Plane() const { return location_->level; }

// A negative stamp means no highlight and leaves the node untouched. The style's mode is read at
// each call, so a change to the table shows on the next stamp.
void LocationMenuEntity::StampHighlight(int32_t stamp, double distanceSquared) {
  if (stamp < 0) return;
  location_->UpdateHighlight(stamp, true, static_cast<float>(distanceSquared),
                             ProcessHighlightStyles().styles[kLocationHighlightStyle].mode, worldState_);
}

// Id and tile are read from the node at the time of the call, while the definition is the one
// found at gathering. The node's second tile axis, called y there, is z here.
const MenuLocationDefinition* LocationMenuEntity::Location(int32_t& id, int32_t& tileX, int32_t& tileZ) const {
  id = location_->GetLocationId();
  tileX = location_->TileX();
  tileZ = location_->TileY();
  return definition_;
}

// The menu asks every entity the same questions; a location answers only Location and declines the
// rest.
bool LocationMenuEntity::Stacked() const { return false; }
bool LocationMenuEntity::NpcInfo(MenuNpcInfo&) const { return false; }
bool LocationMenuEntity::PlayerInfo(MenuPlayerInfo&) const { return false; }
bool LocationMenuEntity::PileItems(std::vector<int32_t>&) const { return false; }

PileMenuEntity::PileMenuEntity(const SharedRef<MultiModelNode>& pile, Vector3 position, int32_t worldState)
    : NodeMenuEntity(SharedRef<SceneNode>(pile)), pile_(pile), position_(position), worldState_(worldState) {}

// Works as for locations, but with the piles' own entry of the style table.
void PileMenuEntity::StampHighlight(int32_t stamp, double distanceSquared) {
  if (stamp < 0) return;
  pile_->UpdateHighlight(stamp, true, static_cast<float>(distanceSquared),
                         ProcessHighlightStyles().styles[kPileHighlightStyle].mode, worldState_);
}
int32_t PileMenuEntity::Plane() const { return pile_->level; }
bool PileMenuEntity::Stacked() const { return false; }
bool PileMenuEntity::NpcInfo(MenuNpcInfo&) const { return false; }
bool PileMenuEntity::PlayerInfo(MenuPlayerInfo&) const { return false; }
// Null tells the menu that this is no location; the three outputs are not written, so they must
// not be read.
const MenuLocationDefinition* PileMenuEntity::Location(int32_t&, int32_t&, int32_t&) const { return nullptr; }

// Entries with ids 30, 20, 10, where 30 is the top item, come out as 10, 20, 30. The caller's list
// is cleared first, and an emptied pile gives false.
bool PileMenuEntity::PileItems(std::vector<int32_t>& items) const {
  // The records run bottom to top (the last is the top one); the node keeps
  // its top (most valuable) item first, so they are its entries reversed.
  items.clear();
  items.reserve(pile_->entries.size());
  for (auto it = pile_->entries.rbegin(); it != pile_->entries.rend(); ++it) items.push_back(it->definitionId);
  return !items.empty();
}

// The lambda builds the menu's copy of a definition. Its texts are copied into strings of their
// own, so the copy does not lean on the definition's storage.
const MenuLocationDefinition* MenuLocationDefinitions::Find(DefinitionManager* definitions, int32_t id) {
  return FindKeptDefinitionCopy<LocationDefinition>(known_, definitions, kLocationDefinitionKind, id,
                                                    [](const LocationDefinition& d) {
                                                      auto options = std::make_unique<MenuLocationDefinition>();
                                                      options->name = std::string(d.name.View());
                                                      for (const String& text : d.optionTexts) {
                                                        // Blank texts are kept, so an option's place in the
                                                        // list stays its option number: "Open", "", "Search"
                                                        // leaves "Search" at index 2.
                                                        options->ops.emplace_back(text.View());
                                                      }
                                                      return options;
                                                    });
}

const MenuItemDefinition* MenuItemDefinitions::Find(DefinitionManager* definitions, int32_t id) {
  return FindKeptDefinitionCopy<ItemDefinition>(known_, definitions, kItemDefinitionKind, id,
                                                [](const ItemDefinition& d) {
                                                  // The item's option list has a fixed size that
                                                  // bounds the loop below, so the definition must hold
                                                  // at least that many texts.
                                                  auto item = std::make_unique<MenuItemDefinition>();
                                                  item->name = std::string(d.name.View());
                                                  // The first six texts are the ground options.
                                                  for (size_t i = 0; i < item->ops.size(); ++i)
                                                    item->ops[i] = std::string(d.optionTexts[i].View());
                                                  return item;
                                                });
}

// Every pile is handed to the frame whatever its distance from the player; no world or square is
// consulted here.
void CollectPilePicks(ClientApplication& app, PickFrame& frame) {
  ClientMembers* members = app.clientMembers.get();
  if (members == nullptr || !members->groundItems) return;
  members->groundItems->ForEachPile([&](const TileKey&, MultiModelNode& node) { node.CollectPick(frame); });
}

void CollectLocationPicks(ClientApplication& app, PickFrame& frame) {
  ForEachPickableLocation(app, [&](const SharedRef<Location>& location) { location->CollectPick(frame); });
}

void CollectWorldPickables(ClientApplication& app, const MenuSceneView& view, MenuLocationDefinitions& locations,
                           const std::unordered_set<const SceneNode*>& offered,
                           std::vector<SharedRef<MenuWorldEntity>>& out) {
  ClientMembers* members = app.clientMembers.get();
  int32_t level = 0, squareX = 0, squareZ = 0;
  // The level and square are not used further; the call serves as a guard. Its success also proves
  // that members->entities exists, which the highlight state reads below rely on.
  if (members == nullptr || !PlayerSquare(app, level, squareX, squareZ)) return;

  if (members->groundItems) {
    members->groundItems->ForEachPileRef([&](const TileKey& tile, const SharedRef<MultiModelNode>& node) {
      // The offered set holds bare node addresses, so a pile counts only if this very node is in
      // it. A pile without entries has nothing to offer.
      if (node->entries.empty() || offered.count(node.get()) == 0) return;
      // The position is the middle of the tile: tile 3200 gives 3200 * 512 + 256 = 1638656. The
      // height stays 0 when the view knows no ground there.
      Vector3 p{static_cast<float>(tile.x * 512 + 256), 0.0f, static_cast<float>(tile.y * 512 + 256)};
      float height = 0.0f;
      if (view.GroundHeight(tile.level, p.x, p.z, height)) p.y = height;
      out.push_back(SharedRef<MenuWorldEntity>(MakeShared<PileMenuEntity>(node, p, members->entities->HighlightState())));
    });
  }

  // The piles are already in the list by now, so they are still offered when there is no
  // definition manager; only the locations need one.
  DefinitionManager* definitions = app.DefinitionManagerOrNull();
  if (definitions == nullptr) return;
  ForEachPickableLocation(app, [&](const SharedRef<Location>& location) {
    // The set is tested before the definition is looked up, so no copy is made for locations that
    // were not offered.
    if (offered.count(location.get()) == 0) return;
    const MenuLocationDefinition* d = locations.Find(definitions, location->GetLocationId());
    if (d == nullptr || !HasOption(*d)) return;
    // A location larger than one tile also stands at the middle of the tile it reports, not at the
    // centre of its footprint.
    Vector3 p{static_cast<float>(location->TileX() * 512 + 256), 0.0f,
              static_cast<float>(location->TileY() * 512 + 256)};
    float height = 0.0f;
    if (view.GroundHeight(location->level, p.x, p.z, height)) p.y = height;
    // The highlight state is read now and kept in the entity, so later stamps use the state from
    // the time of gathering.
    out.push_back(SharedRef<MenuWorldEntity>(
        MakeShared<LocationMenuEntity>(location, p, d, members->entities->HighlightState())));
  });
}

}  // namespace hlx
