/*
 * Answers height queries and copies border tiles over a set of terrain levels in which any level
 * may be missing. The three lookup helpers turn a bad level, row or column into null or 0, so the
 * public functions can probe without checking bounds first. LevelHeightOffset searches downwards
 * for the nearest existing level, while PadRow and PadColumn both go through CopyTile, which
 * writes into the target level's own cells.
 */
#include "world/mapsquare/GroundLevelGrids.h"

namespace hlx {
namespace {

const TerrainLevel* GroundLevelAt(const GroundLevelGrids& grids, int32_t level) {
  if (level < 0 || level >= static_cast<int32_t>(grids.size())) return nullptr;
  return grids[static_cast<size_t>(level)].get();
}

int32_t GroundHeightAt(const TerrainIntGrid* rows, int32_t row, int32_t column) {
  if (rows == nullptr || row < 0 || column < 0 || row >= static_cast<int32_t>(rows->size())) return 0;
  const auto& r = (*rows)[static_cast<size_t>(row)];
  return column < static_cast<int32_t>(r.size()) ? r[static_cast<size_t>(column)] : 0;
}

TerrainCell* GroundTileAt(const TerrainLevel& level, int32_t row, int32_t column) {
  if (!level.cells || row < 0 || column < 0 || row >= static_cast<int32_t>(level.cells->size())) return nullptr;
  // The cells hang off a pointer, so a const level still hands out a tile that CopyTile can write
  // to.
  auto& r = (*level.cells)[static_cast<size_t>(row)];
  return column < static_cast<int32_t>(r.size()) ? &r[static_cast<size_t>(column)] : nullptr;
}

}  // namespace

int32_t LevelHeightOffset(const GroundLevelGrids& grids, int32_t level, int32_t row, int32_t column, uint8_t code) {
  // Code 0 gives 960 and code 1 gives 0; from 2 on the code counts in 32s, so code 30 also comes
  // to 960.
  const int32_t base = code == 0 ? kGroundLevelStep : (code == 1 ? 0 : code * 32);
  if (level == 0) return base;
  int32_t skipped = 0;
  for (int32_t k = level - 1; k >= level - 3; --k) {
    const TerrainLevel* found = GroundLevelAt(grids, k);
    if (found == nullptr) {
      ++skipped;
      continue;
    }
    // With level 1 missing, level 2 over a ground height of 100 and code 1 gives 0 + 960 + 100 =
    // 1060.
    const TerrainIntGrid* heights = k == 0 ? found->surfaceHeights.get() : found->cornerHeights.get();
    return base + kGroundLevelStep * skipped + GroundHeightAt(heights, row, column);
  }
  // For levels 1 to 3 the loop has already tried level 0, so each level below counts as a plain
  // 960.
  if (level <= 3) return base + kGroundLevelStep * level;
  const TerrainLevel* ground = GroundLevelAt(grids, 0);
  if (ground != nullptr) {
    return base + 3 * kGroundLevelStep + GroundHeightAt(ground->surfaceHeights.get(), row, column);
  }
  return base + 4 * kGroundLevelStep;
}

namespace TerrainGrid {

void CopyTile(GroundLevelGrids& grids, int32_t level, int32_t sourceRow, int32_t sourceColumn, int32_t targetRow,
              int32_t targetColumn, int32_t value, int32_t sourceLevel) {
  const int32_t from = sourceLevel == kSameLevel ? level : sourceLevel;
  const TerrainLevel* source = GroundLevelAt(grids, from);
  const TerrainLevel* target = GroundLevelAt(grids, level);
  if (source == nullptr || target == nullptr || !source->cells || !source->cornerHeights ||
      source->cells->size() != source->cornerHeights->size()) {
    return;
  }
  TerrainCell* to = GroundTileAt(*target, targetRow, targetColumn);
  const TerrainCell* src = GroundTileAt(*source, sourceRow, sourceColumn);
  if (to == nullptr || src == nullptr || to->layers[0].present) return;
  for (int32_t k = 0; k < 3; ++k) {
    to->layers[k] = src->layers[k];
    to->layers[k].cornerHeight = value;
    to->layers[k].textureScale = src->layers[0].textureScale;
  }
  // A filled border tile counts as present, so a second copy leaves it alone.
  to->layers[0].present = 1;
}

void PadRow(GroundLevelGrids& grids, int32_t level, int32_t sourceRow, int32_t targetRow, int32_t value,
            int32_t sourceLevel) {
  CopyTile(grids, level, sourceRow, 64, targetRow, 65, value, sourceLevel);
}

void PadColumn(GroundLevelGrids& grids, int32_t level, int32_t sourceColumn, int32_t targetColumn, int32_t value,
               int32_t sourceLevel) {
  CopyTile(grids, level, 64, sourceColumn, 65, targetColumn, value, sourceLevel);
}

}  // namespace TerrainGrid
}  // namespace hlx
