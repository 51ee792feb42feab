// MapCellGrid, MapCell and TileFlagView: one slot per map square inside the
// world's square bounds, and the per-tile flag questions answered over the
// same slots.
//
// A cell owns a shared reference to its square's node and the status of the
// square's last build step. A position outside the grid has no cell: the
// read-only look-up answers one immutable empty cell, the writable one
// answers null, so nothing a caller does there can reach another look-up.
// Flag queries read the square's ground once it is complete, else its
// previous ground, else answer 0. Constant time, no allocation. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/CacheTokens.h"
#include "core/containers/SharedRef.h"
#include "world/mapsquare/MapAreaLocationLoader.h"
#include "world/update/MapSquareNode.h"

namespace hlx {

inline constexpr int32_t kTileFlagBridge = 0x2;
inline constexpr int32_t kTileFlagRoof = 0x4;

struct MapCell {
  SharedRef<MapSquareNode> node;
  const AssetStatus* status = nullptr;
};

class MapCellGrid {
 public:
  // Slots for squares [minX, maxX] x [minY, maxY]; an empty grid when max < min.
  void Reset(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);
  // The cell of (squareX, squareY) to read; the immutable empty cell outside the grid.
  const MapCell& GetCell(int32_t squareX, int32_t squareY) const;
  // The cell of (squareX, squareY) to change; null outside the grid.
  MapCell* FindCell(int32_t squareX, int32_t squareY);
  bool Contains(int32_t squareX, int32_t squareY) const;

  int32_t baseX = 0;
  int32_t baseY = 0;
  std::vector<std::vector<MapCell>> rows;
};

class TileFlagView final : public MapAreaTileFlags {
 public:
  explicit TileFlagView(const MapCellGrid& grid) : grid_(grid) {}

  void SetBounds(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) {
    minSquareX = minX, maxSquareX = maxX, minSquareY = minY, maxSquareY = maxY;
  }
  int32_t GetTileFlags(int32_t level, int32_t tileX, int32_t tileY) const override;
  bool IsBridgeTile(int32_t tileX, int32_t tileY) const override;
  bool IsRoofTile(int32_t level, int32_t tileX, int32_t tileY) const override;

  int32_t minSquareX = 0;
  int32_t maxSquareX = -1;
  int32_t minSquareY = 0;
  int32_t maxSquareY = -1;

 private:
  const MapCellGrid& grid_;
};

}  // namespace hlx
