#include "world/update/MapSquareNode.h"

namespace hlx {

MapSquareGround::~MapSquareGround() = default;

int32_t MapSquareGround::TileFlags(int32_t level, int32_t tileX, int32_t tileY) const {
  if (level < 0 || level >= 4 || !result) return -1;
  const auto* built = static_cast<const SceneBuildResult*>(result.get());
  const SharedRef<TerrainMesh>& mesh = built->meshes[static_cast<size_t>(level)];
  if (!mesh || !mesh->tileFlags) return -1;
  const TerrainByteGrid& grid = *mesh->tileFlags;
  const int64_t row = static_cast<int64_t>(tileX) + 1;
  const int64_t entry = static_cast<int64_t>(tileY) + 1;
  if (row < 0 || row >= static_cast<int64_t>(grid.size())) return -1;
  const auto& bytes = grid[static_cast<size_t>(row)];
  if (entry < 0 || entry >= static_cast<int64_t>(bytes.size())) return -1;
  return bytes[static_cast<size_t>(entry)];
}

MapSquareNode::MapSquareNode(int32_t x, int32_t y, SharedRef<MapRegionLayout> regionLayout)
    : squareX(x), squareY(y), layout(std::move(regionLayout)) {}

MapSquareNode::~MapSquareNode() = default;

void MapSquareNode::Teardown() {
  ground.reset();
  previousGround.reset();
  volumes.clear();
  volumeIds.clear();
  previousVolumes.clear();
  placements.clear();
  locationsLoaded = 0;
  levelBuilt = kLevelNothingBuilt;
}

void MapSquareNode::KeepGroundAsPrevious() {
  if (!ground) return;
  previousGround = std::move(ground);
}

}  // namespace hlx
