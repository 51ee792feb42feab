// WorldMap: the world's grid of loaded map squares as the scene code asks
// it for ground heights, and the edits locations make to the ground values
// of their footprint.
//
// The world owns the map and its squares; a square's data (null until
// loaded) answers its own height lookup, which accepts the local
// coordinates -1 and 32768 at its edges. A point on a square edge whose
// square has no usable heights asks the neighbour square. Heights outside
// the loaded range answer 0 and Failed; a loading square -1 and Pending.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/node/SceneOwner.h"

namespace hlx {

class MapSquareData {
 public:
  static constexpr int32_t kTiles = 64;
  static constexpr int32_t kLevels = 4;

  virtual ~MapSquareData() = default;
  // Height at local (x, z) in [-1, 32768] of a level, with the lookup's
  // status (Failed for a level the square has no heights for).
  virtual SceneStatus LocalHeight(int32_t& height, int32_t level, int32_t x, int32_t z, int32_t flagsA,
                                  int32_t flagsB) = 0;
  // Adds (sign 1) or subtracts (-1) the steps on the tiles [x0, x0 + width)
  // x [z0, z0 + depth) of a level (0-3), stopping at the square's edge; the
  // caller has already dropped the offset step where the height step rises.
  // The tables below hold them unless the square keeps its own.
  virtual void EditTileGround(int32_t level, int32_t x0, int32_t z0, int32_t width, int32_t depth,
                              int32_t heightStep, int32_t offsetStep, int32_t sign);

  bool hasHeights = true;
  bool heightsUsable = true;
  // Per level, 64 x 64 tiles of (height value, offset value), x-major.
  int16_t tileHeight[kLevels][kTiles * kTiles] = {};
  int16_t tileOffset[kLevels][kTiles * kTiles] = {};
};

class WorldMap {
 public:
  static constexpr int32_t kSquareUnits = 32768;

  struct Entry {
    std::shared_ptr<MapSquareData> data;
    SceneStatus status = SceneStatus::Pending;
  };

  // The inclusive square range; every entry starts Pending without data.
  void SetRange(int32_t minX, int32_t maxX, int32_t minZ, int32_t maxZ);
  Entry* At(int32_t squareX, int32_t squareZ);

  SceneStatus GetGroundHeight(int32_t& height, int32_t level, int32_t x, int32_t z, int32_t flagsA, int32_t flagsB);
  void LowerGround(int32_t level, int32_t tileX, int32_t tileZ, int32_t width, int32_t depth, int32_t heightStep,
                   int32_t offsetStep);
  void RaiseGround(int32_t level, int32_t tileX, int32_t tileZ, int32_t width, int32_t depth, int32_t heightStep,
                   int32_t offsetStep);

  int32_t minX = 0, maxX = -1, minZ = 0, maxZ = -1;

 private:
  void EditGround(int32_t level, int32_t tileX, int32_t tileZ, int32_t width, int32_t depth, int32_t heightStep,
                  int32_t offsetStep, int32_t sign);
  std::vector<Entry> entries_;
};

}  // namespace hlx
