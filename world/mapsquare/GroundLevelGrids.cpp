#include "world/mapsquare/GroundLevelGrids.h"

namespace hlx {
namespace {

constexpr int32_t kLevelStep = 960;

const GroundLevelGrid* LevelAt(const GroundLevelGrids& grids, int32_t level) {
  if (level < 0 || level >= static_cast<int32_t>(grids.size())) return nullptr;
  return grids[static_cast<size_t>(level)].get();
}

int32_t HeightAt(const std::vector<std::vector<int32_t>>& rows, int32_t row, int32_t column) {
  if (row < 0 || column < 0 || row >= static_cast<int32_t>(rows.size())) return 0;
  const auto& r = rows[static_cast<size_t>(row)];
  return column < static_cast<int32_t>(r.size()) ? r[static_cast<size_t>(column)] : 0;
}

GroundTile* TileAt(GroundLevelGrid& grid, int32_t row, int32_t column) {
  if (row < 0 || column < 0 || row >= static_cast<int32_t>(grid.tiles.size())) return nullptr;
  auto& r = grid.tiles[static_cast<size_t>(row)];
  return column < static_cast<int32_t>(r.size()) ? &r[static_cast<size_t>(column)] : nullptr;
}

void CopyInto(GroundLevelGrids& grids, int32_t level, int32_t sourceLevel, int32_t sourceRow, int32_t sourceColumn,
              int32_t targetRow, int32_t targetColumn, int32_t value) {
  const int32_t from = sourceLevel == TerrainGrid::kSameLevel ? level : sourceLevel;
  GroundLevelGrid* source = const_cast<GroundLevelGrid*>(LevelAt(grids, from));
  GroundLevelGrid* target = const_cast<GroundLevelGrid*>(LevelAt(grids, level));
  if (source == nullptr || target == nullptr || source->tiles.size() != source->upperHeights.size()) return;
  GroundTile* to = TileAt(*target, targetRow, targetColumn);
  const GroundTile* src = TileAt(*source, sourceRow, sourceColumn);
  if (to == nullptr || src == nullptr || to->base.present) return;
  *to = *src;
  to->base.firstHeight = value;
  to->first.firstHeight = value;
  to->second.firstHeight = value;
  to->first.paint.scale = to->base.paint.scale;
  to->second.paint.scale = to->base.paint.scale;
}

}  // namespace

int32_t LevelHeightOffset(const GroundLevelGrids& grids, int32_t level, int32_t row, int32_t column, uint8_t code) {
  const int32_t base = code == 0 ? kLevelStep : (code == 1 ? 0 : code * 32);
  if (level == 0) return base;
  int32_t skipped = 0;
  for (int32_t k = level - 1; k >= level - 3; --k) {
    const GroundLevelGrid* found = LevelAt(grids, k);
    if (found == nullptr) {
      ++skipped;
      continue;
    }
    return base + kLevelStep * skipped + HeightAt(k == 0 ? found->groundHeights : found->upperHeights, row, column);
  }
  if (level <= 3) return base + kLevelStep * level;
  const GroundLevelGrid* ground = LevelAt(grids, 0);
  if (ground != nullptr) return base + 3 * kLevelStep + HeightAt(ground->groundHeights, row, column);
  return base + 4 * kLevelStep;
}

namespace TerrainGrid {

void PadRow(GroundLevelGrids& grids, int32_t level, int32_t sourceRow, int32_t targetRow, int32_t value,
            int32_t sourceLevel) {
  CopyInto(grids, level, sourceLevel, sourceRow, 64, targetRow, 65, value);
}

void PadColumn(GroundLevelGrids& grids, int32_t level, int32_t sourceColumn, int32_t targetColumn, int32_t value,
               int32_t sourceLevel) {
  CopyInto(grids, level, sourceLevel, 64, sourceColumn, 65, targetColumn, value);
}

}  // namespace TerrainGrid
}  // namespace hlx
