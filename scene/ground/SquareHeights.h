// HeightSet and SquareHeights: the corner heights of one map square by level
// (with a one-tile margin round the 64 x 64 tiles) and the tile ground values
// that locations raise, and the bilinear height lookup inside the square.
//
// A square holds a primary set and a fallback set: while the primary is
// being rebuilt the previous one answers. Sets are shared (the square build
// hands them over). Lookups are integer, constant-time, allocation-free;
// the margins (local -1 and 32768) are inside the tables. Main thread and
// asset workers read; only the main thread swaps sets.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/node/SceneOwner.h"
#include "scene/node/WorldMap.h"

namespace hlx {

class HeightSet {
 public:
  static constexpr int32_t kTiles = 64;
  static constexpr int32_t kCorners = kTiles + 2;  // margin row and column on both sides

  // An empty corner table for a level: kCorners x kCorners.
  using CornerTable = std::vector<std::vector<int32_t>>;

  bool Ready() const { return stateA == stateB; }
  int32_t Levels() const { return static_cast<int32_t>(corners.size()); }
  // The tile's ground value: kind 1 the height value, kind 2 the larger of
  // height and offset; 0 for other kinds and levels outside the set.
  int32_t GetTileGroundValue(int32_t level, int32_t tileX, int32_t tileZ, int32_t kind) const;
  // Adds (sign 1) or removes (-1) ground steps on a footprint of tiles.
  void EditGround(int32_t level, int32_t tileX, int32_t tileZ, int32_t width, int32_t length, int32_t heightStep,
                  int32_t offsetStep, int32_t sign);

  uint8_t stateA = 0, stateB = 0;
  uint8_t noHeightMaps = 0;
  std::vector<std::shared_ptr<CornerTable>> corners;  // per level; null: absent
  std::shared_ptr<CornerTable> alternateLevel0;
  // Per level, 64 x 64 tiles x-major of (height value, offset value).
  std::vector<std::vector<int16_t>> tileHeight;
  std::vector<std::vector<int16_t>> tileOffset;
};

class SquareHeights : public MapSquareData {
 public:
  // Height at local (x, z) on a level; Pending while no set is ready.
  SceneStatus SampleHeight(int32_t& height, int32_t level, int32_t x, int32_t z, bool alternate,
                           int32_t groundKind) const;
  // A rebuild: the primary set becomes the fallback until the new one comes.
  void BeginRebuild();

  // WorldMap's per-square lookup: flagsA is the ground kind, flagsB selects
  // the alternate level-0 heights.
  SceneStatus LocalHeight(int32_t& height, int32_t level, int32_t x, int32_t z, int32_t flagsA,
                          int32_t flagsB) override;
  // The steps go to the primary set's tile ground values, which the lookup adds.
  void EditTileGround(int32_t level, int32_t x0, int32_t z0, int32_t width, int32_t depth, int32_t heightStep,
                      int32_t offsetStep, int32_t sign) override;

  std::shared_ptr<HeightSet> primary;
  std::shared_ptr<HeightSet> fallback;
};

}  // namespace hlx
