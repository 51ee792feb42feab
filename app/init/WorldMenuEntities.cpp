#include "app/init/WorldMenuEntities.h"

#include <cstdlib>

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
#include "scene/picking/PointerPicking.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {
namespace {

constexpr uint32_t kItemDefinitionKind = 10;
constexpr uint32_t kLocationDefinitionKind = 6;
constexpr int32_t kPileHighlightStyle = 6;  // the piles' entry of the highlight styles

bool HasOption(const MenuLocationDefinition& d) {
  for (const std::string& op : d.ops) {
    if (!op.empty()) return true;
  }
  return false;
}

}  // namespace

PileMenuEntity::PileMenuEntity(const SharedRef<MultiModelNode>& pile, Vector3 position, int32_t worldState)
    : NodeMenuEntity(SharedRef<SceneNode>(pile)), pile_(pile), position_(position), worldState_(worldState) {}

void PileMenuEntity::StampHighlight(int32_t stamp, double distanceSquared) {
  if (stamp < 0) return;
  pile_->UpdateHighlight(stamp, true, static_cast<float>(distanceSquared),
                         ProcessHighlightStyles().styles[kPileHighlightStyle].mode, worldState_);
}
int32_t PileMenuEntity::Plane() const { return pile_->level; }

bool PileMenuEntity::PileItems(std::vector<int32_t>& items) const {
  // The records run bottom to top (the last is the top one); the node keeps
  // its top (most valuable) item first, so they are its entries reversed.
  items.clear();
  items.reserve(pile_->entries.size());
  for (auto it = pile_->entries.rbegin(); it != pile_->entries.rend(); ++it) items.push_back(it->definitionId);
  return !items.empty();
}

const MenuLocationDefinition* MenuLocationDefinitions::Find(DefinitionManager* definitions, int32_t id) {
  return FindKeptDefinitionCopy<LocationDefinition>(known_, definitions, kLocationDefinitionKind, id,
                                                    [](const LocationDefinition& d) {
                                                      auto options = std::make_unique<MenuLocationDefinition>();
                                                      options->name = std::string(d.name.View());
                                                      for (const String& text : d.optionTexts) {
                                                        options->ops.emplace_back(text.View());
                                                      }
                                                      return options;
                                                    });
}

const MenuItemDefinition* MenuItemDefinitions::Find(DefinitionManager* definitions, int32_t id) {
  return FindKeptDefinitionCopy<ItemDefinition>(known_, definitions, kItemDefinitionKind, id,
                                                [](const ItemDefinition& d) {
                                                  auto item = std::make_unique<MenuItemDefinition>();
                                                  item->name = std::string(d.name.View());
                                                  // The first six texts are the ground options.
                                                  for (size_t i = 0; i < item->ops.size(); ++i)
                                                    item->ops[i] = std::string(d.optionTexts[i].View());
                                                  return item;
                                                });
}

void CollectPilePicks(ClientApplication& app, PickFrame& frame) {
  ClientMembers* members = app.clientMembers.get();
  if (members == nullptr || !members->groundItems) return;
  members->groundItems->ForEachPile([&](const TileKey&, MultiModelNode& node) { node.CollectPick(frame); });
}

void CollectWorldPickables(ClientApplication& app, const MenuSceneView& view, MenuLocationDefinitions& locations,
                           const std::unordered_set<const SceneNode*>& offered,
                           std::vector<SharedRef<MenuWorldEntity>>& out) {
  ClientMembers* members = app.clientMembers.get();
  if (members == nullptr || !members->entities || !app.protocolClient || !app.protocolClient->localPlayer) return;
  const SharedRef<PlayerActor>& player = members->entities->players.Find(app.protocolClient->localPlayer->playerIndex);
  if (!player) return;
  const Vector3 at = player->GetPosition();
  const int32_t level = player->level;
  const int32_t playerX = static_cast<int32_t>(at.x) / 512, playerZ = static_cast<int32_t>(at.z) / 512;
  auto near = [&](int32_t x, int32_t z) {
    return std::abs(x - playerX) <= kPickTiles && std::abs(z - playerZ) <= kPickTiles;
  };

  if (members->groundItems) {
    members->groundItems->ForEachPileRef([&](const TileKey& tile, const SharedRef<MultiModelNode>& node) {
      if (node->entries.empty() || offered.count(node.get()) == 0) return;
      Vector3 p{static_cast<float>(tile.x * 512 + 256), 0.0f, static_cast<float>(tile.y * 512 + 256)};
      float height = 0.0f;
      if (view.GroundHeight(tile.level, p.x, p.z, height)) p.y = height;
      out.push_back(SharedRef<MenuWorldEntity>(MakeShared<PileMenuEntity>(node, p, members->entities->HighlightState())));
    });
  }

  World* world = members->world ? members->world->Get() : nullptr;
  DefinitionManager* definitions = app.DefinitionManagerOrNull();
  if (world == nullptr || definitions == nullptr) return;
  const int32_t squareX = playerX / 64, squareZ = playerZ / 64;
  for (int32_t sx = squareX - 1; sx <= squareX + 1; ++sx) {
    for (int32_t sz = squareZ - 1; sz <= squareZ + 1; ++sz) {
      if (sx < 0 || sz < 0) continue;
      const SharedRef<MapSquareNode>& node = world->Cells().GetCell(sx, sz).node;
      if (!node) continue;
      for (const SharedRef<LocationPlacement>& placement : node->placements) {
        if (!placement || placement->level != level) continue;
        const int32_t tileX = sx * 64 + placement->x, tileZ = sz * 64 + placement->y;
        if (!near(tileX, tileZ)) continue;
        const MenuLocationDefinition* d = locations.Find(definitions, placement->id);
        if (d == nullptr || !HasOption(*d)) continue;
        Vector3 p{static_cast<float>(tileX * 512 + 256), 0.0f, static_cast<float>(tileZ * 512 + 256)};
        float height = 0.0f;
        if (view.GroundHeight(level, p.x, p.z, height)) p.y = height;
        out.push_back(SharedRef<MenuWorldEntity>(
            MakeShared<LocationMenuEntity>(placement->id, level, tileX, tileZ, p, d, view)));
      }
    }
  }
}

}  // namespace hlx
