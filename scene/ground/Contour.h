// Contouring: how a location follows the ground under it. The contour grid
// holds the corner heights round a location's footprint (one tile of
// margin); the lookups rotate a point into the grid, interpolate and
// subtract the base height. Also the location's base height from the
// corners of its footprint, the flatness test, the filling of the grids and
// the tilt that leans a location to the slope.
//
// Ground heights come from a GroundHeightQuery (the world map implements
// it). Pure functions of their inputs; usable on the asset workers.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"
#include "scene/node/SceneOwner.h"

namespace hlx {

class GroundHeightQuery {
 public:
  virtual ~GroundHeightQuery() = default;
  virtual SceneStatus Height(int32_t& height, int32_t level, int32_t x, int32_t z, bool alternate) = 0;
};

struct ContourGrid {
  static constexpr int32_t kNoHeight = static_cast<int32_t>(0x80000000u);
  std::vector<std::vector<int32_t>> rows;  // along x, each along z

  bool Empty() const { return rows.empty(); }
  void Clear() { rows.clear(); }
  static int32_t HeightAt(int32_t x, int32_t z, int32_t sizeX, int32_t sizeZ, int32_t rotation,
                          const ContourGrid& grid, int32_t base);
};

struct ContourParameters {
  int32_t sizeX = 0;  // world units
  int32_t sizeZ = 0;
  uint8_t rotation = 0;
  int32_t base = 0;
  int32_t modelTop = 0;
  int32_t modelHeight = 0;
};

// New y of a point for contour types 2, 4 and 5 (others leave y).
int32_t ContourPoint(int32_t type, int32_t threshold, const ContourParameters& p, const ContourGrid& ground,
                     const ContourGrid& upper, float x, float y, float z);
// Type 1 adds the ground height; every other type goes to ContourPoint.
int32_t ContourPointAny(int32_t type, int32_t threshold, const ContourParameters& p, const ContourGrid& ground,
                        const ContourGrid& upper, float x, float y, float z);
// The tilt of a location to the slope under its corners, limited by maxX/maxZ.
bool ContourTiltMatrix(Matrix& out, int32_t sizeX, int32_t sizeZ, int32_t maxX, int32_t maxZ, int32_t rotation,
                       const ContourGrid& grid, int32_t base);

// Footprint of a location definition as the ground code needs it.
struct ContourFootprint {
  int32_t sizeX = 1;
  int32_t sizeZ = 1;
  int32_t contourType = 0;
};

// The base height: the average of the ready corner samples round the centre;
// -1 when one is not ready, 0 when none is.
int32_t AverageCornerHeight(const ContourFootprint& d, GroundHeightQuery& ground, int32_t level, int32_t tileX,
                            int32_t tileZ, int32_t rotation, bool alternate);
bool IsGroundFlat(const ContourFootprint& d, int32_t height, GroundHeightQuery& ground, int32_t level, int32_t tileX,
                  int32_t tileZ, int32_t rotation, bool alternate);
bool SampleContourGrids(const ContourFootprint& d, ContourGrid& ground, ContourGrid& upper, GroundHeightQuery& query,
                        int32_t level, int32_t tileX, int32_t tileZ, int32_t rotation, bool alternate);

}  // namespace hlx
