/*
 * Keeps map cells in one vector per square column, offset by a base corner, and answers tile flag
 * queries from the ground those cells hold. Reset sets corner and size, and the look-ups pass
 * through Contains before they index. TileFlagView splits a tile into its square and the tile
 * inside it, and its bridge and roof tests build on that one query.
 */
#include "world/update/MapCellGrid.h"

namespace hlx {

void MapCellGrid::Reset(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
  rows.clear();
  baseX = minX;
  baseY = minY;
  if (maxX < minX || maxY < minY) return;
  rows.resize(static_cast<size_t>(maxX - minX + 1));
  for (auto& row : rows) row.resize(static_cast<size_t>(maxY - minY + 1));
}

bool MapCellGrid::Contains(int32_t squareX, int32_t squareY) const {
  // Widened to 64 bits so that a far-off square cannot overflow the subtraction and wrap into
  // range.
  const int64_t i = static_cast<int64_t>(squareX) - baseX;
  const int64_t j = static_cast<int64_t>(squareY) - baseY;
  if (i < 0 || i >= static_cast<int64_t>(rows.size())) return false;
  return j >= 0 && j < static_cast<int64_t>(rows[static_cast<size_t>(i)].size());
}

MapCell* MapCellGrid::FindCell(int32_t squareX, int32_t squareY) {
  if (!Contains(squareX, squareY)) return nullptr;
  return &rows[static_cast<size_t>(squareX - baseX)][static_cast<size_t>(squareY - baseY)];
}

const MapCell& MapCellGrid::GetCell(int32_t squareX, int32_t squareY) const {
  static const MapCell kEmpty;
  if (!Contains(squareX, squareY)) return kEmpty;
  return rows[static_cast<size_t>(squareX - baseX)][static_cast<size_t>(squareY - baseY)];
}

int32_t TileFlagView::GetTileFlags(int32_t level, int32_t tileX, int32_t tileY) const {
  if (grid_.rows.empty()) return -1;
  // The shift rounds down: tile 130 is tile 2 of square 2, and tile -1 falls in square -1, not 0.
  const int32_t sx = tileX >> 6;
  const int32_t sy = tileY >> 6;
  if (sx < minSquareX || sx > maxSquareX || sy < minSquareY || sy > maxSquareY) return -1;
  const MapCell& cell = grid_.GetCell(sx, sy);
  const MapSquareNode* node = cell.node.get();
  if (node == nullptr) return 0;
  const MapSquareGround* ground = nullptr;
  if (node->ground && node->ground->Complete()) {
    ground = node->ground.get();
  } else if (node->previousGround && node->previousGround->Complete()) {
    ground = node->previousGround.get();
  }
  if (ground == nullptr) return 0;
  return ground->TileFlags(level, tileX & 63, tileY & 63);
}

bool TileFlagView::IsBridgeTile(int32_t tileX, int32_t tileY) const {
  const int32_t flags = GetTileFlags(1, tileX, tileY);
  // -1 has every bit set, so without the first test an unknown tile would pass the mask as a
  // bridge.
  return flags != -1 && (flags & kTileFlagBridge) != 0;
}

bool TileFlagView::IsRoofTile(int32_t level, int32_t tileX, int32_t tileY) const {
  // On a bridge tile the level drops by one, so level 2 reads level 1; level 0 stays.
  const int32_t effective = level > 0 && IsBridgeTile(tileX, tileY) ? level - 1 : level;
  const int32_t flags = GetTileFlags(effective, tileX, tileY);
  return flags != -1 && (flags & kTileFlagRoof) != 0;
}

}  // namespace hlx
