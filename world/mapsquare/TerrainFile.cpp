/*
 * Decodes the level blocks of a terrain file into tile grids and gathers the ground ids those
 * tiles name. DecodeTile consumes just the fields that the attribute byte and the ids announce, so
 * one misread field shifts everything after it. The buffer's failure flag is what makes the block
 * loop stop and empty the square.
 */
#include "world/mapsquare/TerrainFile.h"

#include "core/buffer/ByteBuffer.h"

namespace hlx {
namespace {

constexpr uint8_t kWaterBit = 0x10;
constexpr int32_t kHighestShapeByte = 47;

void DecodeTile(ByteBuffer& in, TerrainTile& tile, int32_t level) {
  const uint8_t r = in.ReadUInt8();
  // A zero byte is the short form, two bytes in all: ids, flags and shape keep what the tile held,
  // which is the defaults in a new grid.
  if (r == 0) {
    tile.hasWater = 0;
    tile.surfaceHeight = 0;
    tile.height = in.ReadUInt8();
    return;
  }
  tile.hasWater = (r & kWaterBit) != 0 ? 1 : 0;
  // Bits 1-3 and 5-6 of the attribute byte, packed down into bits 0-4.
  tile.flags = static_cast<uint8_t>(((r >> 1) & 0x07) | (((r >> 5) & 0x03) << 3));
  tile.height = in.ReadUInt8();
  if (tile.hasWater) {
    tile.surfaceHeight = in.ReadUInt8();
  } else if (level == 0) {
    tile.surfaceHeight = 0;
  }
  tile.underlayId = static_cast<int32_t>(in.ReadSmart()) - 1;
  if (tile.underlayId != -1) tile.colourHsl = in.ReadUInt16();
  tile.overlayId = static_cast<int32_t>(in.ReadSmart()) - 1;
  if (tile.hasWater) tile.waterOverlayId = static_cast<int32_t>(in.ReadSmart()) - 1;
  if (tile.overlayId != -1) {
    const uint8_t s = in.ReadUInt8();
    tile.overlayRotation = s & 3;
    // 30 gives shape 7 with rotation 2; 47 is the last byte with a shape of its own, 11 with
    // rotation 3.
    tile.shape = s > kHighestShapeByte ? 0 : static_cast<int8_t>(s >> 2);
    if (tile.hasWater) tile.secondUnderlayId = static_cast<int32_t>(in.ReadSmart()) - 1;
  }
}

}  // namespace

bool DecodeTerrainFile(const uint8_t* bytes, size_t size, TerrainSquare& square) {
  for (auto& grid : square.levels) grid.clear();
  ByteBuffer in;
  // An empty file leaves `bytes` untouched and succeeds with four empty grids.
  if (size != 0) {
    in.Resize(size);
    in.WriteBytes(bytes, size);
  }
  in.SetPosition(0);
  while (in.Position() < size) {
    const uint8_t level = in.ReadUInt8();
    // Has to come before the level is used to index the four grids.
    if (level >= kTerrainLevels) in.MarkFailed();
    if (in.Failed()) break;
    TerrainTileGrid& grid = square.levels[level];
    grid.resize(kTerrainTileSide);
    for (auto& column : grid) {
      column.resize(kTerrainTileSide);
      for (auto& tile : column) DecodeTile(in, tile, level);
    }
    // Checked once per block: tiles after a failed read are still walked, then all levels are
    // emptied below.
    if (in.Failed()) break;
  }
  if (in.Failed()) {
    for (auto& grid : square.levels) grid.clear();
    return false;
  }
  return true;
}

void CollectTerrainDefinitionIds(const TerrainSquare& square, TerrainLevelIds& underlayIds, TerrainLevelIds& overlayIds) {
  const auto collect = [](std::set<int32_t>& set, int32_t id) {
    if (id >= 0) set.insert(id);
  };
  for (size_t level = 0; level < square.levels.size(); ++level) {
    for (const auto& column : square.levels[level]) {
      for (const TerrainTile& t : column) {
        collect(underlayIds[level], t.underlayId);
        collect(underlayIds[level], t.secondUnderlayId);
        collect(overlayIds[level], t.overlayId);
        collect(overlayIds[level], t.waterOverlayId);
      }
    }
  }
}

}  // namespace hlx
