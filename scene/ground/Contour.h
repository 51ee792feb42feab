// Ground sampling of a placed location: its base height from the corners of
// its footprint, the test whether the ground under it is flat at that
// height, and the filling of the contour grids (model/ContourGrid.h) that
// its contour type needs. The world update calls them when it places a
// location; the contour formulas then read the grids on the asset workers.
//
// Heights come from the world's WorldMap, whose lookups answer Done,
// Pending (the square is not loaded yet: the caller tries again on a later
// pass) or Failed (no ground there). Main thread (the map is the world's).
#pragma once

#include <cstdint>

#include "model/ContourGrid.h"
#include "scene/node/WorldMap.h"

namespace hlx {

// Footprint of a location definition as the ground code needs it: its size
// along x and z in tiles and its contour type (0 none, 1 follow the ground,
// 2 lower part follows, 3 tilt only, 4 follow the level above, 5 stretch
// between the ground and the level above).
struct ContourFootprint {
  int32_t sizeX = 1;
  int32_t sizeZ = 1;
  int32_t contourType = 0;
};

// What the world update stores with a placed location before its flatness
// was tested.
inline constexpr uint8_t kGroundFlatUntested = 255;

// The base height: the average of the ready corner samples round the
// footprint's centre; -1 when one is not ready, 0 when none is.
int32_t AverageCornerHeight(const ContourFootprint& d, WorldMap& map, int32_t level, int32_t tileX, int32_t tileZ,
                            int32_t rotation, bool alternate);
// False when a ready sample round the footprint (one tile of margin) is
// above 0 and differs from `height`.
bool IsGroundFlat(const ContourFootprint& d, int32_t height, WorldMap& map, int32_t level, int32_t tileX,
                  int32_t tileZ, int32_t rotation, bool alternate);
// Fills the ground grid (types 1, 2, 3, 5) and the upper grid (types 4, 5,
// levels 0-2); false, with the grids cleared, while a sample is not ready.
bool SampleContourGrids(const ContourFootprint& d, ContourGrid& ground, ContourGrid& upper, WorldMap& map,
                        int32_t level, int32_t tileX, int32_t tileZ, int32_t rotation, bool alternate);

}  // namespace hlx
