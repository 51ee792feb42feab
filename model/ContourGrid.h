// ContourGrid and the contour formulas: how a location's model follows the
// ground under it. The grid holds the corner heights round a location's
// footprint (one tile of margin on every side, 512 units apart; rows along
// the location's x, each row along z); the lookup rotates a point into the
// grid, interpolates between its four corners and subtracts the base
// height. ContourPoint and ContourPointAny move one point of a model by its
// contour type; ContourTiltMatrix leans a whole location to the slope under
// its corners.
//
// The grids are filled from the world's ground by SampleContourGrids
// (scene/ground/Contour.h); the model's ground contour operation, the
// location fitting job on the asset workers and the scene build read them
// here. Pure functions of their inputs: any thread. Products are taken in 64
// bits, so no height from data overflows them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"

namespace hlx {

struct ContourGrid {
  static constexpr int32_t kNoHeight = static_cast<int32_t>(0x80000000u);
  std::vector<std::vector<int32_t>> rows;  // along x, each along z

  bool Empty() const { return rows.empty(); }
  void Clear() { rows.clear(); }
  // The grid height under (x, z) in the location's own coordinates, minus
  // `base`; kNoHeight for an empty grid (or one too small or ragged to
  // interpolate in).
  static int32_t HeightAt(int32_t x, int32_t z, int32_t sizeX, int32_t sizeZ, int32_t rotation,
                          const ContourGrid& grid, int32_t base);
};

struct ContourParameters {
  int32_t sizeX = 0;  // footprint, world units
  int32_t sizeZ = 0;
  uint8_t rotation = 0;
  int32_t base = 0;
  int32_t modelTop = 0;     // integer part of the model's largest y
  int32_t modelHeight = 0;  // integer part of its largest minus its smallest y
};

// New y of a point for contour types 2, 4 and 5 (others leave y).
int32_t ContourPoint(int32_t type, int32_t threshold, const ContourParameters& p, const ContourGrid& ground,
                     const ContourGrid& upper, float x, float y, float z);
// Type 1 adds the ground height; every other type goes to ContourPoint.
int32_t ContourPointAny(int32_t type, int32_t threshold, const ContourParameters& p, const ContourGrid& ground,
                        const ContourGrid& upper, float x, float y, float z);
// The tilt of a location to the slope under its corners, limited by maxX/maxZ
// (radians, 0: no limit); an empty grid gives the identity. Always true.
bool ContourTiltMatrix(Matrix& out, int32_t sizeX, int32_t sizeZ, int32_t maxX, int32_t maxZ, int32_t rotation,
                       const ContourGrid& grid, int32_t base);

}  // namespace hlx
