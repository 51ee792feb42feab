/*
 * Turns tile positions into height samples, 512 world units a tile, for placing a location. All
 * three entry points first turn the footprint by its rotation, then sample through one
 * range-checked helper. They treat a pending sample differently: the average returns -1, the grid
 * filling fails so it can be retried, and the flatness test skips it.
 */
#include "scene/ground/Contour.h"

#include <cmath>

namespace hlx {

namespace {

// The map's ground heights carry no ground values here: kind 0.
SceneStatus ContourSample(WorldMap& map, int32_t& height, int32_t level, int64_t x, int64_t z, bool alternate) {
  // Tile arithmetic is done in 64 bits; this check keeps the narrowing below from changing the
  // coordinate.
  if (x < INT32_MIN || x > INT32_MAX || z < INT32_MIN || z > INT32_MAX) {
    height = 0;
    return SceneStatus::Failed;
  }
  return map.GetGroundHeight(height, level, static_cast<int32_t>(x), static_cast<int32_t>(z), 0, alternate ? 1 : 0);
}

void ContourExtents(const ContourFootprint& d, int32_t rotation, int32_t& ex, int32_t& ez) {
  // Odd rotations swap the sides: a 2 by 3 footprint at rotation 1 covers 3 by 2 tiles.
  const bool odd = rotation == 1 || rotation == 3;
  ex = odd ? d.sizeZ : d.sizeX;
  ez = odd ? d.sizeX : d.sizeZ;
}

bool ContourFill(ContourGrid& g, int32_t ex, int32_t ez, WorldMap& map, int32_t level, int32_t tileX, int32_t tileZ,
                 bool alternate) {
  // A side of ex tiles has ex + 1 corners, and one more sample is added at either end. With tileX
  // 10 and ex 2, rows 0 to 4 sample tiles 9 to 13, so row 1 is the footprint's own edge.
  g.rows.assign(static_cast<size_t>(ex + 3), std::vector<int32_t>(static_cast<size_t>(ez + 3), 0));
  for (int32_t i = 0; i < ex + 3; ++i) {
    for (int32_t j = 0; j < ez + 3; ++j) {
      int32_t h = 0;
      // Only a pending sample stops the fill; a failed one is stored with whatever height the
      // lookup left, 0 if out of range.
      if (ContourSample(map, h, level, (int64_t{tileX} - 1 + i) * 512, (int64_t{tileZ} - 1 + j) * 512, alternate) ==
          SceneStatus::Pending) {
        return false;
      }
      g.rows[static_cast<size_t>(i)][static_cast<size_t>(j)] = h;
    }
  }
  return true;
}

}  // namespace

int32_t AverageCornerHeight(const ContourFootprint& d, WorldMap& map, int32_t level, int32_t tileX, int32_t tileZ,
                            int32_t rotation, bool alternate) {
  int32_t ex = 0, ez = 0;
  ContourExtents(d, rotation, ex, ez);
  const double cx = tileX + ex / 2.0, cz = tileZ + ez / 2.0;
  // An odd side straddles the centre: tileX 10 and size 1 give 10 and 11. An even side meets it
  // exactly: size 2 gives 11 twice, and the repeated sample leaves the average unchanged.
  const int64_t x0 = static_cast<int64_t>(std::floor(cx)), x1 = static_cast<int64_t>(std::ceil(cx));
  const int64_t z0 = static_cast<int64_t>(std::floor(cz)), z1 = static_cast<int64_t>(std::ceil(cz));
  const int64_t corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  int64_t sum = 0;
  int32_t count = 0;
  for (const auto& c : corners) {
    int32_t h = 0;
    const SceneStatus s = ContourSample(map, h, level, c[0] * 512, c[1] * 512, alternate);
    if (s == SceneStatus::Pending) return -1;
    if (s == SceneStatus::Done) {
      sum += h;
      ++count;
    }
  }
  return count == 0 ? 0 : static_cast<int32_t>(sum / count);
}

bool IsGroundFlat(const ContourFootprint& d, int32_t height, WorldMap& map, int32_t level, int32_t tileX,
                  int32_t tileZ, int32_t rotation, bool alternate) {
  int32_t ex = 0, ez = 0;
  ContourExtents(d, rotation, ex, ez);
  // The margin is left out below tile 0, so no negative coordinate is sampled for a location at
  // the map's edge.
  for (int64_t x = tileX == 0 ? 0 : int64_t{tileX} - 1; x <= int64_t{tileX} + ex + 1; ++x) {
    for (int64_t z = tileZ == 0 ? 0 : int64_t{tileZ} - 1; z <= int64_t{tileZ} + ez + 1; ++z) {
      int32_t h = 0;
      // Pending, failed and non-positive samples are no evidence of a slope, so true can also mean
      // that nothing usable was found.
      if (ContourSample(map, h, level, x * 512, z * 512, alternate) == SceneStatus::Done && h > 0 && h != height) {
        return false;
      }
    }
  }
  return true;
}

bool SampleContourGrids(const ContourFootprint& d, ContourGrid& ground, ContourGrid& upper, WorldMap& map,
                        int32_t level, int32_t tileX, int32_t tileZ, int32_t rotation, bool alternate) {
  int32_t ex = 0, ez = 0;
  ContourExtents(d, rotation, ex, ez);
  const int32_t type = d.contourType;
  if (type == 1 || type == 2 || type == 3 || type == 5) {
    if (!ContourFill(ground, ex, ez, map, level, tileX, tileZ, alternate)) {
      ground.Clear();
      return false;
    }
  }
  if ((type == 4 || type == 5) && level <= 2) {
    const int32_t from = alternate ? level + 1 : level;
    // The upper grid is sampled with the alternate flag on, whatever the caller passed.
    if (!ContourFill(upper, ex, ez, map, from, tileX, tileZ, true)) {
      // Type 5 may already have filled the ground grid, so both are cleared and a retry starts
      // afresh.
      ground.Clear();
      upper.Clear();
      return false;
    }
  }
  return true;
}

}  // namespace hlx
