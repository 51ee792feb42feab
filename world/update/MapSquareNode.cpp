/*
 * Holds the built state of a map square and answers look-ups into it: tile flags from the ground,
 * location blocks by tile and environment records by chunk. Placements have to be in before
 * BuildLocationBlocks, which creates the blocks that BlockAt finds and BuildLocationBlockLevels
 * brings to their wanted levels. Teardown returns the node to its nothing-built state.
 */
#include "world/update/MapSquareNode.h"

namespace hlx {

MapSquareGround::~MapSquareGround() = default;

int32_t MapSquareGround::TileFlags(int32_t level, int32_t tileX, int32_t tileY) const {
  if (level < 0 || level >= 4 || !result) return -1;
  // The cast is unchecked and relies on result holding a SceneBuildResult.
  const auto* built = static_cast<const SceneBuildResult*>(result.get());
  const SharedRef<TerrainMesh>& mesh = built->meshes[static_cast<size_t>(level)];
  if (!mesh || !mesh->tileFlags) return -1;
  const TerrainByteGrid& grid = *mesh->tileFlags;
  // The table has a border entry before tile 0, so tile 0 is read at 1 and tile 63 at 64.
  const int64_t row = static_cast<int64_t>(tileX) + 1;
  const int64_t entry = static_cast<int64_t>(tileY) + 1;
  if (row < 0 || row >= static_cast<int64_t>(grid.size())) return -1;
  const auto& bytes = grid[static_cast<size_t>(row)];
  if (entry < 0 || entry >= static_cast<int64_t>(bytes.size())) return -1;
  return bytes[static_cast<size_t>(entry)];
}

MapSquareNode::MapSquareNode(int32_t x, int32_t y, SharedRef<MapRegionLayout> regionLayout)
    : squareX(x), squareY(y), layout(std::move(regionLayout)) {
  // Until a probe of the square is evaluated its models take the default
  // sky light, not an unlit (zero) block.
  AmbientLighting::Init(ambient.start);
  AmbientLighting::Init(ambient.end);
}

MapSquareNode::~MapSquareNode() = default;

void MapSquareNode::Teardown() {
  ground.reset();
  previousGround.reset();
  volumes.clear();
  volumeIds.clear();
  volumesLoaded = false;
  previousVolumes.clear();
  placements.clear();
  blocks.clear();
  // A side of 0 makes BlockAt answer null until the blocks are built again.
  blockSide = 0;
  locationsLoaded = false;
  levelBuilt = kLevelNothingBuilt;
  ReleasePointLights();
}

LocationBlock* MapSquareNode::BlockAt(int32_t tileX, int32_t tileY) const {
  if (blockSide <= 0 || tileX < 0 || tileX > 63 || tileY < 0 || tileY > 63) return nullptr;
  const int32_t tiles = 64 / blockSide;
  // Must match the order in which BuildLocationBlocks appends. With side 4, tile (35, 50) is in
  // column 2, entry 3, so index 11.
  const size_t index = static_cast<size_t>((tileX / tiles) * blockSide + tileY / tiles);
  return index < blocks.size() ? blocks[index].get() : nullptr;
}

void MapSquareNode::BuildLocationBlocks(const LocationDefinitionSource& definitions, const MapAreaTileFlags& tiles) {
  blockSide = layout ? 8 : 4;
  const int32_t size = 64 / blockSide;
  blocks.clear();
  blocks.reserve(static_cast<size_t>(blockSide * blockSide));
  for (int32_t bx = 0; bx < blockSide; ++bx) {
    for (int32_t by = 0; by < blockSide; ++by) {
      auto block = MakeShared<LocationBlock>();
      // The end tiles are inclusive: with 16-tile blocks the last one covers 48 to 63.
      block->Construct(definitions, tiles, squareX, squareY, bx * size, by * size, bx * size + size - 1,
                       by * size + size - 1, placements);
      blocks.push_back(std::move(block));
    }
  }
}

// The finished parameter is cleared here but never set, so the caller has to start it as true.
// With no blocks the answer is true.
bool MapSquareNode::BuildLocationBlockLevels(LocationLevelRequests* requests, LocationEntityUpdater* entities,
                                             bool allSquaresReady, bool keepLevels, bool& finished) {
  bool allZero = true;
  for (const SharedRef<LocationBlock>& block : blocks) {
    if (block->levelWanted != 0 && !allSquaresReady) {
      finished = false;
      continue;
    }
    const int32_t reportsBefore = block->loadedRegionReports;
    block->BuildLevels(requests, entities, keepLevels);
    // A block that is not current, or that just joined the newly loaded
    // regions, keeps the square's build going for another call.
    if (block->levelBuilt != block->levelWanted || block->loadedRegionReports != reportsBefore) finished = false;
    if (block->levelWanted == 0 && block->levelBuilt != 0) allZero = false;
  }
  // The parameter hides the member of the same name, so this-> is needed to mark the node itself.
  if (allZero && busy) this->finished = true;
  return allZero;
}

void MapSquareNode::KeepGroundAsPrevious() {
  // Without this test, a call with no ground would replace the older previous ground with null and
  // leave tile queries nothing to read.
  if (!ground) return;
  previousGround = std::move(ground);
}

}  // namespace hlx

namespace hlx {

const SharedRef<EnvironmentRecord>& SquareEnvironment::At(int32_t level, int32_t chunkX, int32_t chunkY) const {
  if (chunkTable.size() == 4 * 64 && level >= 0 && level < 4 && chunkX >= 0 && chunkX < 8 && chunkY >= 0 &&
      chunkY < 8) {
    // Level 1, chunk (2, 3) is entry 64 + 16 + 3 = 83. A table of another size or a chunk out of
    // range falls through to the square's own record, which may be empty.
    return chunkTable[static_cast<size_t>(level * 64 + chunkX * 8 + chunkY)];
  }
  return environment;
}

}  // namespace hlx
