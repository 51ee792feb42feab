// Placement helpers of locations: the roof level over a location's
// footprint (which level's roof it hides with), the angle and offset of a
// wall decoration from its shape, rotation and decoration offset, and the
// comparison of per-square cell tables.
//
// Tile flags come from a SceneOwner (-1 outside the loaded map). Pure
// functions; usable on the asset workers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "scene/node/SceneOwner.h"

namespace hlx {

inline constexpr int32_t kLocationRoofFlag = 4;
inline constexpr int32_t kLocationBridgeFlag = 2;
inline constexpr uint8_t kNoRoofLevel = 255;

// The roof level over a footprint of sizeX x sizeY tiles (sides swapped for
// rotations 1 and 3) at tile (x, y): the highest level below `level` with a
// roofed tile in the footprint or its one-tile margin (x outer, y inner),
// plus one when that tile is a bridge's (bit 2 of its level-1 flags); 255
// when there is none, and always on level 0. `hasRoof` answers the roof test
// of a tile, `flags` a tile's flags (-1 outside the loaded map).
uint8_t FindRoofLevel(int32_t sizeX, int32_t sizeY, const std::function<bool(int32_t, int32_t, int32_t)>& hasRoof,
                      const std::function<int32_t(int32_t, int32_t, int32_t)>& flags, uint8_t level, int32_t x,
                      int32_t y, uint8_t rotation);
// The same over a world's tile flags (roof bit 4).
uint8_t FindRoofLevel(int32_t sizeX, int32_t sizeY, SceneOwner& tiles, uint8_t level, int32_t x, int32_t y,
                      uint8_t rotation);

struct DecorationPlacement {
  float angle = 0.0f;
  int32_t offsetX = 0;
  int32_t offsetZ = 0;
};
DecorationPlacement ComputeDecorationPlacement(uint8_t shape, uint8_t rotation, int32_t offset, bool inset,
                                               float scaleX, float scaleZ);

struct CellTableEntry {
  int32_t id = -1;
  int32_t a = 0, b = 0, c = 0;
  int32_t spare = 0;
};

// Levels of rows of entries.
struct CellTable {
  std::vector<std::vector<std::vector<CellTableEntry>>> levels;
  // Whether entry (level, row, index) is the same in x and y (missing in both counts as the same).
  static bool EntriesEqual(const CellTable& x, const CellTable& y, int32_t level, int32_t row, int32_t index);
};

}  // namespace hlx
