// TerrainTile, TerrainSquare and DecodeTerrainFile: the terrain file of a map
// square (file 5 of the square's group), decoded into four 66 x 66 tile grids.
// CollectTerrainDefinitionIds walks a decoded square for the ground
// definition ids its tiles name, the one walk every reader of those ids uses.
//
// A file is a row of level blocks until its end: a level byte, then 66
// columns of 66 variable-length tiles (index 0 and 65 are the border taken
// from the neighbouring squares). Ids travel as smart values minus 1, so -1
// means none.
//
// Bounds: read through a bounded ByteBuffer. A level byte above 3 or a file
// that ends inside a block fails the whole file: the square is left with
// empty grids and the caller fails its build. A shape byte above 47 names no
// shape the generators know; the tile then takes the full-tile shape 0 (the
// rotation is kept), so every tile with an overlay has a shape to build with.
//
// Ownership: plain values. Threads: a pure function over its arguments; the
// asset workers call it, each on its own square.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace hlx {

inline constexpr int32_t kTerrainLevels = 4;
inline constexpr int32_t kTerrainTileSide = 66;
inline constexpr int32_t kTileShapeCount = 12;
inline constexpr int8_t kNoTileShape = -1;

struct TerrainTile {
  uint8_t flags = 0;
  uint8_t hasWater = 0;
  uint8_t height = 0;
  uint8_t surfaceHeight = 0;
  int32_t underlayId = -1;
  uint16_t colourHsl = 0;
  int32_t overlayId = -1;
  uint8_t overlayRotation = 0;
  int32_t secondUnderlayId = -1;
  int32_t waterOverlayId = -1;
  int8_t shape = kNoTileShape;  // shape index 0-11, or none
};

// [x][z]; empty until a block names its level.
using TerrainTileGrid = std::vector<std::vector<TerrainTile>>;

struct TerrainSquare {
  std::array<TerrainTileGrid, kTerrainLevels> levels;
};

// Decodes one file into `square` (blocks overwrite earlier blocks of the same
// level tile by tile). False, with `square` emptied, for a malformed file.
bool DecodeTerrainFile(const uint8_t* bytes, size_t size, TerrainSquare& square);

// Ordered id sets, one per level.
using TerrainLevelIds = std::array<std::set<int32_t>, kTerrainLevels>;
// Adds the ids the square's tiles name to the sets of their level: both
// underlay layers to `underlayIds`, the overlay and the water overlay to
// `overlayIds`; an id of -1 (none) is not collected.
void CollectTerrainDefinitionIds(const TerrainSquare& square, TerrainLevelIds& underlayIds, TerrainLevelIds& overlayIds);

}  // namespace hlx
