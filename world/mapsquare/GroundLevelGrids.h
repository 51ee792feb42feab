// GroundLevelGrids and the small operations over them that the ground build
// of a map square uses: the height of a level above the nearest lower level
// (LevelHeightOffset), the copy of the last grid row or column into the
// border slot 65 (TerrainGrid::PadRow, TerrainGrid::PadColumn), and a cursor
// over a circular list (RingCursor).
//
// A level entry holds its tile rows (GroundTile, slots 0-65: grid points
// 0-64 and the border slot 65), its upper height rows and its ground height
// rows, indexed [row][column]; an entry may be empty. Levels stand 960 units
// apart when nothing else is known.
//
// Bounds: positions outside a level's rows read as height 0 and copies to or
// from them do nothing. Ownership: the ground build owns the grids; these
// operations keep nothing. Threads: the worker that builds the ground.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "world/mapsquare/TileShapeBuilder.h"

namespace hlx {

struct GroundLevelGrid {
  std::vector<std::vector<GroundTile>> tiles;
  std::vector<std::vector<int32_t>> upperHeights;
  std::vector<std::vector<int32_t>> groundHeights;
};
using GroundLevelGrids = std::vector<std::shared_ptr<GroundLevelGrid>>;

int32_t LevelHeightOffset(const GroundLevelGrids& grids, int32_t level, int32_t row, int32_t column, uint8_t code);

namespace TerrainGrid {
inline constexpr int32_t kSameLevel = -999;
// Tile 64 of the source row into tile 65 of the target row.
void PadRow(GroundLevelGrids& grids, int32_t level, int32_t sourceRow, int32_t targetRow, int32_t value,
            int32_t sourceLevel = kSameLevel);
// Row 64 of the source column into row 65 of the target column.
void PadColumn(GroundLevelGrids& grids, int32_t level, int32_t sourceColumn, int32_t targetColumn, int32_t value,
               int32_t sourceLevel = kSameLevel);
}  // namespace TerrainGrid

// A position inside a circular array [start, end); Advance steps from the last entry to the first.
template <typename T>
struct RingCursor {
  T* start = nullptr;
  T* end = nullptr;
  T* position = nullptr;

  void Advance() {
    if (end - position > 1) {
      ++position;
    } else {
      position = start + (position + 1 - end);
    }
  }
};

}  // namespace hlx
