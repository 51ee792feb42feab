// MapRegionLayout: which source chunk fills each 8 x 8-tile chunk of one map
// square that is a region, for the square's 8 x 8 chunks and a one-chunk
// ring around them, on all four levels, with the distinct source squares.
//
// Two builders fill it: BuildFromPacked from the packed chunk words a region
// rebuild hands the world (PackedRegionData), and BuildFromOverrides from the
// world's RegionOverrides and the square's area record. A layout is built
// once, then only read (main thread builds it; readers take no lock).
//
// Bounds: rows and words outside the packed table's vectors count as
// missing; every index is checked before use.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "scene/locations/LocationPlacementMath.h"
#include "world/mapsquare/SceneBuildJob.h"

namespace hlx {

struct RegionChunkCell {
  int32_t sourceLevel = -1;  // -1: no source
  int32_t sourceChunkX = 0;
  int32_t sourceChunkY = 0;
  uint8_t rotation = 0;
  int32_t sourceIndex = 0;

  bool operator==(const RegionChunkCell&) const = default;
};

// Packed chunk words: [level][chunk x - lowest chunk x][chunk y - lowest chunk y], -1 for none.
struct PackedRegionData {
  std::array<std::vector<std::vector<int32_t>>, 4> levels;
};

struct RegionOverrides {
  int32_t currentAreaId = -1;
  // (kind, corner tile x, corner tile y) -> (source tile x, source tile y)
  std::map<std::tuple<int32_t, uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> squareOverrides;
  // (level, corner tile x, corner tile y) -> packed chunk word
  std::map<std::tuple<int32_t, uint32_t, uint32_t>, int32_t> chunkOverrides;
  std::vector<std::pair<int32_t, int32_t>> overriddenSquares;  // kept sorted by x, then y

  bool ContainsSquare(int32_t x, int32_t y) const;
};

class MapRegionLayout {
 public:
  static constexpr int32_t kSide = 10;

  // [level][row = chunk x - (squareX * 8 - 1)][entry = chunk y - (squareY * 8 - 1)]
  std::array<std::array<std::array<RegionChunkCell, kSide>, kSide>, 4> chunks{};
  std::vector<std::pair<int32_t, int32_t>> sourceSquares;
  uint8_t ringFilled = 0;

  // `chunkValues`: 64 area ids of the square's own chunks, chunk x major (may be empty).
  static bool BuildFromOverrides(MapRegionLayout& layout, const RegionOverrides& overrides,
                                 const std::vector<int32_t>& chunkValues, int32_t squareX, int32_t squareY);
  static void BuildFromPacked(MapRegionLayout& layout, const PackedRegionData& packed, int32_t lowestChunkX,
                              int32_t lowestChunkY, int32_t squareX, int32_t squareY);
  // The layout as the per-square cell table the world update compares: per
  // level, row and entry the source level as the id (-1: none), then source
  // chunk x, source chunk y and rotation; the source index is not compared.
  // A missing layout gives a table without levels.
  static CellTable ToCellTable(const MapRegionLayout* layout);

  // The copy plan the ground build job reads.
  void ToTerrainLayout(TerrainRegionLayout& out) const;
};

// Fields of a packed chunk word.
inline int32_t PackedSourceLevel(int32_t word) { return (word >> 24) & 3; }
inline int32_t PackedSourceChunkX(int32_t word) { return (word >> 14) & 0x3ff; }
inline int32_t PackedSourceChunkY(int32_t word) { return (word >> 3) & 0x7ff; }
inline uint8_t PackedRotation(int32_t word) { return static_cast<uint8_t>((word >> 1) & 3); }
inline std::pair<int32_t, int32_t> PackedSourceSquare(int32_t word) { return {(word >> 17) & 0x7f, (word >> 6) & 0xff}; }

}  // namespace hlx
