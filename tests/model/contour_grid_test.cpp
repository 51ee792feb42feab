// The contour grids: the grid lookup with its rotation and clamping, the
// point formulas of every contour type, and the tilt to the slope.
#include <gtest/gtest.h>

#include <cmath>

#include "model/ContourGrid.h"

namespace hlx {
namespace {

ContourGrid GridOf(std::vector<std::vector<int32_t>> rows) { return ContourGrid{std::move(rows)}; }
ContourGrid FlatGrid(int32_t height) { return GridOf(std::vector<std::vector<int32_t>>(3, std::vector<int32_t>(3, height))); }

TEST(ContourGridTest, HeightAtRotatesClampsAndInterpolates) {
  const ContourGrid slope = GridOf({{0, 0, 0}, {512, 512, 512}, {1024, 1024, 1024}});
  const ContourGrid two = GridOf({{0, 0}, {512, 512}});
  struct Case {
    const ContourGrid* grid;
    int32_t x, z, sx, sz, rotation, base, want;
  } cases[] = {
      {&slope, -100, 0, 0, 0, 0, 0, 412},
      {&slope, 100, 0, 0, 0, 2, 0, 412},        // rotation 2 samples (-100, 0)
      {&two, -1024, 0, 1024, 0, 0, 0, 0},       // clamped to the first row
      {&two, -768, 0, 1024, 0, 0, 10, 256 - 10},  // half-way between the rows, less the base
      {&slope, 5000000, 0, 0, 0, 0, 0, 1023},   // far outside: clamped to the last cell
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContourGrid::HeightAt(c.x, c.z, c.sx, c.sz, c.rotation, *c.grid, c.base), c.want) << c.x;
  }
  EXPECT_EQ(ContourGrid::HeightAt(0, 0, 512, 512, 0, ContourGrid{}, 0), ContourGrid::kNoHeight);
  EXPECT_EQ(ContourGrid::HeightAt(0, 0, 512, 512, 0, GridOf({{5, 5}}), 0), ContourGrid::kNoHeight);
  // A ragged grid is never read past a row's end.
  EXPECT_EQ(ContourGrid::HeightAt(600, 600, 0, 0, 0, GridOf({{0, 0, 0}, {0, 0}, {0}}), 0), ContourGrid::kNoHeight);
}

TEST(ContourGridTest, PointFormulasOfEveryType) {
  const ContourGrid g = FlatGrid(40);
  ContourParameters p;
  p.sizeX = 512;
  p.sizeZ = 512;
  p.modelTop = 100;
  p.modelHeight = 100;
  struct Case {
    int32_t type, threshold;
    bool withUpper;
    float y;
    int32_t want;
  } cases[] = {
      {1, 0, false, 10.0f, 50},
      {4, 0, false, 10.0f, 10},          // no upper grid: unchanged
      {4, 0, true, 10.0f, 10 - 100 + 40},
      {2, 0, true, 10.0f, 10},           // a zero threshold never divides
      {2, 65535, false, 0.0f, 40},       // the foot follows the ground whole
      {2, 65535, false, 50.0f, 70},      // half-way up: half of it (40 x 32768 / 65535 truncated)
      {2, 65535, false, 100.0f, 100},    // the top stays
      {5, 0, true, 50.0f, 40},           // upper and ground equal: squeezed onto the ground
      {3, 0, true, 10.0f, 10},           // tilt only: points stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContourPointAny(c.type, c.threshold, p, g, c.withUpper ? g : ContourGrid{}, 0, c.y, 0), c.want)
        << c.type << " " << c.y;
  }
  // Type 1 without a ground grid adds nothing.
  EXPECT_EQ(ContourPointAny(1, 0, p, ContourGrid{}, ContourGrid{}, 0, 10.0f, 0), 10);
  // A model of no height is left alone by type 2 and type 5.
  ContourParameters flat = p;
  flat.modelTop = 0;
  flat.modelHeight = 0;
  EXPECT_EQ(ContourPoint(2, 65535, flat, g, g, 0, 5.0f, 0), 5);
  EXPECT_EQ(ContourPoint(5, 0, flat, g, g, 0, 5.0f, 0), 5);
  // Deep ground under a full threshold: the product does not overflow.
  EXPECT_EQ(ContourPoint(2, 65535, p, FlatGrid(40000), ContourGrid{}, 0, 0.0f, 0), 40000);
}

TEST(ContourGridTest, TiltLeansToTheSlopeWithinItsLimit) {
  // Flat corners: identity tilt, raised by the diagonal sum / 2.
  Matrix m;
  ContourTiltMatrix(m, 512, 512, 0, 0, 0, FlatGrid(40), 0);
  EXPECT_FLOAT_EQ(m.At(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(m.At(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(m.At(3, 1), 40.0f);
  // A slope steeper than the limit tilts by exactly the limit (1 radian).
  const ContourGrid steep = GridOf({{0, 0, 0}, {2048, 2048, 2048}, {4096, 4096, 4096}});
  ContourTiltMatrix(m, 512, 512, 0, 0, 0, steep, 0);
  EXPECT_GT(std::atan2(m.At(0, 1), m.At(0, 0)), 1.3f);
  ContourTiltMatrix(m, 512, 512, 0, 1, 0, steep, 0);
  EXPECT_NEAR(std::atan2(m.At(0, 1), m.At(0, 0)), 1.0, 1e-5);
  // No grid: upright and unraised.
  EXPECT_TRUE(ContourTiltMatrix(m, 512, 512, 0, 0, 0, ContourGrid{}, 0));
  EXPECT_EQ(m.At(3, 1), 0.0f);
  EXPECT_EQ(m.At(0, 0), 1.0f);
}

}  // namespace
}  // namespace hlx
