/*
 * Reads the state, tile flags, scene node and location nodes of a map square straight from the
 * world's cell grid. Each query starts in Node(), which checks the cell and yields its node, or
 * null when there is nothing to read. No result is cached, and the pointers handed out carry no
 * ownership.
 */
#include "app/init/renderer/MinimapWorldSquares.h"

#include "scene/locations/Location.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/update/LocationBlock.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {

MapSquareNode* MinimapWorldSquares::Node(int32_t cellX, int32_t cellY, bool& inGrid, bool& failed) {
  inGrid = failed = false;
  // The bounds check must come before GetCell(). Both flags are already false here, so a null
  // result with inGrid false means no such cell, and with inGrid true a cell without a node.
  if (world == nullptr || !world->Cells().Contains(cellX, cellY)) return nullptr;
  inGrid = true;
  const MapCell& cell = world->Cells().GetCell(cellX, cellY);
  failed = cell.status != nullptr && IsFailed(*cell.status);
  return cell.node.get();
}

MinimapSquareInfo MinimapWorldSquares::Square(int32_t cellX, int32_t cellY) {
  MinimapSquareInfo info;
  // The flags are written straight into info, so even the early return below reports whether the
  // cell exists and whether it failed.
  MapSquareNode* node = Node(cellX, cellY, info.inGrid, info.failed);
  info.insideLoadedArea = info.inGrid;
  if (node == nullptr) return info;
  info.hasData = true;
  info.loaded = node->ground != nullptr && node->ground->levelBuilt != kLevelNothingBuilt;
  info.currentLevel = node->levelBuilt;
  info.targetLevel = node->levelWanted;
  info.busy = node->busy != 0;
  info.waterReady = world->SquareWaterMade(*node);
  return info;
}

int32_t MinimapWorldSquares::TileFlags(int32_t plane, int32_t tileX, int32_t tileY) {
  bool inGrid = false, failed = false;
  // A square is 64 tiles wide: tile 3210 lies in cell 50 (3210 >> 6) at local tile 10 (3210 & 63).
  MapSquareNode* node = Node(tileX >> 6, tileY >> 6, inGrid, failed);
  // As a bit mask -1 has every flag set, so callers must compare with -1 before testing single
  // bits.
  if (node == nullptr || !node->ground) return -1;
  return node->ground->TileFlags(plane, tileX & 63, tileY & 63);
}

MapSquareSceneNode* MinimapWorldSquares::SquareScene(int32_t cellX, int32_t cellY) {
  bool inGrid = false, failed = false;
  MapSquareNode* node = Node(cellX, cellY, inGrid, failed);
  return node != nullptr ? node->sceneNode.get() : nullptr;
}

void MinimapWorldSquares::SquareLocations(int32_t cellX, int32_t cellY, std::vector<SceneNode*>& out) {
  out.clear();
  bool inGrid = false, failed = false;
  MapSquareNode* node = Node(cellX, cellY, inGrid, failed);
  if (node == nullptr) return;
  for (const SharedRef<LocationBlock>& block : node->blocks) {
    if (!block) continue;
    // Each placement sits in one level slot: the built slots together hold
    // the block's merged locations once each.
    for (const LocationLevelSlot& slot : block->slots) {
      if (slot.built == 0) continue;
      for (const SharedRef<LocationBatch>& batch : slot.models) {
        if (batch) out.push_back(batch.get());
      }
    }
    // These lists do not depend on the slots' built state, so a block's entities are listed even
    // when none of its batches is.
    for (const auto* list : {&block->standaloneEntities, &block->batchEntities, &block->extraEntities}) {
      for (const SharedRef<LocationEntity>& entity : *list) {
        if (entity) out.push_back(entity.get());
      }
    }
  }
}

}  // namespace hlx
