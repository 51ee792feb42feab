// The readers of a map area's data files and the tile-shape masks:
//
// - DecodeMapAreaData: the area's group of the map-area data archive (41):
//   whole map squares and single chunks, each with its chunk-presence bits
//   and its tiles, whose location placements go to a list;
// - ReadMapTileElements: one tile's record inside that file;
// - DecodeMapDetails: the details file (world-map archive 23, group 4): a
//   PNG picture of the area (one pixel per tile) and its overlay records,
//   one list per 64 x 64-tile cell;
// - BuildTileShapeMasks: the 32 tile-shape masks in four sizes.
//
// Bounds: all reads go through ByteBuffer; every record is checked before
// it is used and every position against the grids it writes (records
// outside the area are read and dropped). A cut or corrupt file answers
// false and leaves the outputs as the caller gave them. Counts from the
// data are checked against the bytes left before anything is allocated.
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image/Image.h"

namespace hlx {

class ByteBuffer;

// A location placed on a tile: level, tile x and y (relative to the area
// origin), location id, shape (bits 0-5) and rotation (bits 6-7).
struct MapLocationRecord {
  int32_t level = 0, x = 0, y = 0, locationId = -1;
  int32_t shapeRotation = 0;
};

// The chunk-presence grid of an area: one byte per 8 x 8-tile chunk,
// `chunksAcross` per row, origin at the area origin.
struct MapChunkGrid {
  int32_t originX = 0, originY = 0;  // tiles
  int32_t chunksAcross = 0, chunksUp = 0;
  std::vector<uint8_t> presence;
  uint8_t* At(int32_t cx, int32_t cy) {
    if (cx < 0 || cy < 0 || cx >= chunksAcross || cy >= chunksUp) return nullptr;
    return &presence[static_cast<size_t>(cy) * chunksAcross + cx];
  }
};

// Appends the tile's placements (with the tile's position x, y) to `out`;
// false when the record is cut.
bool ReadMapTileElements(ByteBuffer& in, int32_t x, int32_t y, std::vector<MapLocationRecord>& out);

// Reads the whole file: presence bits into `grid`, placements (only of tiles
// inside the grid) appended to `locations`. False when the file is cut or
// corrupt; then neither output is changed.
bool DecodeMapAreaData(ByteBuffer& in, MapChunkGrid& grid, std::vector<MapLocationRecord>& locations);

// One overlay record of a details cell.
struct MapDetailsMarker {
  uint8_t x = 0, y = 0;  // within the cell (0 to 63)
  uint32_t valueA = 0, valueB = 0;  // background and foreground colours (ARGB)
  uint8_t flag = 0;   // blend
  uint8_t value = 0;  // shape (low 6 bits, from 1) and rotation (high 2 bits)
};

struct MapDetails {
  Image image;  // one pixel per tile, rows from the top of the picture
  int32_t cellsAcross = 0, cellsUp = 0;
  std::vector<std::vector<MapDetailsMarker>> cells;  // row-major
};

// Reads a details file for an area `areaWidth` tiles wide. False when it is
// cut or its picture does not decode (then `out` is left empty).
bool DecodeMapDetails(ByteBuffer& in, int32_t areaWidth, MapDetails& out);

// 32 masks, each in sizes 8, 4, 2 and 1 (size class 0 to 3), n x n bytes in
// row-major order, 1 inside the shape.
struct TileShapeMasks {
  static constexpr int32_t kCount = 32;
  static constexpr int32_t kSizes[4] = {8, 4, 2, 1};
  std::vector<uint8_t> masks[kCount][4];
};
void BuildTileShapeMasks(TileShapeMasks& out);

}  // namespace hlx
