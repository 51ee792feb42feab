// Placement helpers of locations: the roof level over a location's
// footprint (which level's roof it hides with), the angle and offset of a
// wall decoration from its shape, rotation and decoration offset, and the
// comparison of per-square cell tables.
//
// Tile flags come from a SceneOwner (-1 outside the loaded map). Pure
// functions; usable on the asset workers.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/node/SceneOwner.h"

namespace hlx {

inline constexpr int32_t kLocationRoofFlag = 4;
inline constexpr int32_t kLocationBridgeFlag = 2;
inline constexpr uint8_t kNoRoofLevel = 255;

// 255 when no roof covers the footprint (with a one-tile margin) below `level`.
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
