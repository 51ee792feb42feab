// GroundLevelGrids and the small operations over them that the ground build
// of a map square uses: the height of a level above the nearest lower level
// (LevelHeightOffset), the copy of one tile's surface layers into another
// with a new corner height (TerrainGrid::CopyTile), the copy of the last
// grid row or column into the border slot 65 (TerrainGrid::PadRow,
// TerrainGrid::PadColumn), and a cursor over a circular list (RingCursor).
//
// The grids are the ground build's own levels (TerrainLevel), indexed by
// level; an entry may be empty. A level's tiles are its cells (slots 0-65:
// grid points 0-64 and the border slot 65), its upper heights its corner
// heights and, on level 0, its ground heights the surface heights, all
// indexed [row][column]. Levels stand 960 units apart when nothing else is
// known.
//
// Bounds: positions outside a level's rows read as height 0 and copies to or
// from them do nothing. Ownership: the ground build owns the grids; these
// operations keep nothing. Threads: the worker that builds the ground.
#pragma once

#include <array>
#include <cstdint>

#include "core/containers/SharedRef.h"
#include "world/mapsquare/TerrainFile.h"
#include "world/mapsquare/TerrainLevel.h"

namespace hlx {

using GroundLevelGrids = std::array<SharedRef<TerrainLevel>, kTerrainLevels>;

// The height step between two levels when nothing else is known.
inline constexpr int32_t kGroundLevelStep = 960;

// The base of a height code (0: one level step, 1: none, else code x 32)
// plus the height of the nearest lower level at (row, column), a level
// step for each missing level in between.
int32_t LevelHeightOffset(const GroundLevelGrids& grids, int32_t level, int32_t row, int32_t column, uint8_t code);

namespace TerrainGrid {
inline constexpr int32_t kSameLevel = -999;
// The three surface layers of the source tile (of sourceLevel; kSameLevel:
// of `level`) into the target tile of `level`, each with corner height
// `value` and the main layer's texture scale; nothing when the target is
// present already or the source level's tile and height rows disagree.
void CopyTile(GroundLevelGrids& grids, int32_t level, int32_t sourceRow, int32_t sourceColumn, int32_t targetRow,
              int32_t targetColumn, int32_t value, int32_t sourceLevel = kSameLevel);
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
