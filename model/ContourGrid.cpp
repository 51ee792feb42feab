/*
 * Fits model points, or a whole location, to a grid of ground heights. HeightAt is the base of it
 * all: the point formulas add, fade or stretch by the heights it returns, and ContourTiltMatrix
 * calls it at the footprint's corners to derive two rotations and a raise. kNoHeight marks a grid
 * that cannot be interpolated, and the point formulas then keep the point's own y, truncated to an
 * integer.
 */
#include "model/ContourGrid.h"

#include <algorithm>
#include <cmath>

namespace hlx {

namespace {

constexpr float kContourTwoPi = 6.2831855f;

// Truncation toward zero; a value outside the 32-bit range (or not a
// number) answers `fallback`, so a formula never converts out of range.
int32_t ContourTruncate(double value, int32_t fallback) {
  // Written as a negated range test because comparisons with NaN are false, so NaN also takes the
  // fallback.
  if (!(value >= -2147483648.0 && value < 2147483648.0)) return fallback;
  return static_cast<int32_t>(value);
}

int32_t ContourClamp32(int64_t value) {
  // The lower bound is INT32_MIN + 1 because INT32_MIN is the bit pattern of kNoHeight; a clamped
  // height can therefore never be mistaken for a missing one.
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN + 1, INT32_MAX));
}

// The limit is in whole radians: with a limit of 1, a tilt of 1.3 becomes 1.
float ContourLimit(float t, int32_t limit) {
  if (limit == 0) return t;
  const float m = static_cast<float>(limit);
  if (t > static_cast<float>(M_PI)) return std::max(t, kContourTwoPi - m);  // wrapped negative tilt
  return std::clamp(t, -m, m);
}

// M = M x R for a 3x3 rotation R given by rows; the fourth elements stay.
void ContourMultiply3(Matrix& m, const float r[9]) {
  for (int32_t row = 0; row < 3; ++row) {
    // The row is read out first because the inner loop overwrites it in place.
    const float a = m.At(row, 0), b = m.At(row, 1), c = m.At(row, 2);
    for (int32_t col = 0; col < 3; ++col) m.At(row, col) = a * r[col] + b * r[3 + col] + c * r[6 + col];
  }
}

}  // namespace

int32_t ContourGrid::HeightAt(int32_t x, int32_t z, int32_t sx, int32_t sz, int32_t r, const ContourGrid& grid,
                              int32_t base) {
  // Two rows and two columns are the least that form a cell; with fewer, the upper bounds of the
  // clamps below would fall under 0.
  if (grid.rows.size() < 2 || grid.rows[0].size() < 2) return kNoHeight;
  int64_t px = x, pz = z;
  if (r == 1) {
    px = z;
    pz = -int64_t{x};
  } else if (r == 2) {
    px = -int64_t{x};
    pz = -int64_t{z};
  } else if (r == 3) {
    px = -int64_t{z};
    pz = x;
  }
  const int64_t rows = static_cast<int64_t>(grid.rows.size());
  const int64_t cols = static_cast<int64_t>(grid.rows[0].size());
  // Moves the origin from the footprint's centre to the grid's first corner, past the 512-unit
  // margin. With sx = 512, px = 0 gives 768: row 1, fraction 256. The upper bound keeps row i + 1
  // inside the grid; for 4 rows it is 1535, so i is at most 2.
  const int64_t gx = std::clamp<int64_t>(px + sx / 2 + 512, 0, rows * 512 - 513);
  const int64_t gz = std::clamp<int64_t>(pz + sz / 2 + 512, 0, cols * 512 - 513);
  const int64_t i = gx / 512, j = gz / 512, fx = gx % 512, fz = gz % 512;
  const auto& r0 = grid.rows[static_cast<size_t>(i)];
  const auto& r1 = grid.rows[static_cast<size_t>(i + 1)];
  // Rows shorter than the first would be read past their end: treat as no height.
  if (static_cast<int64_t>(r0.size()) <= j + 1 || static_cast<int64_t>(r1.size()) <= j + 1) return kNoHeight;
  const size_t j0 = static_cast<size_t>(j), j1 = static_cast<size_t>(j + 1);
  // Blends along the rows first, then between the two columns. Corners 100 and 200 at fx = 256
  // give 150. Each division truncates, so regrouping the steps can change the result by a unit.
  const int64_t a = (int64_t{r0[j0]} * (512 - fx) + fx * int64_t{r1[j0]}) / 512;
  const int64_t b = (fx * int64_t{r1[j1]} + (512 - fx) * int64_t{r0[j1]}) / 512;
  return ContourClamp32(((512 - fz) * a + fz * b) / 512 - base);
}

int32_t ContourPoint(int32_t type, int32_t threshold, const ContourParameters& p, const ContourGrid& ground,
                     const ContourGrid& upper, float x, float y, float z) {
  const int32_t iy = ContourTruncate(y, 0);
  const int32_t ix = ContourTruncate(x, 0), iz = ContourTruncate(z, 0);
  if (type == 2) {
    if (p.modelTop == 0) return iy;  // no height to fade over
    // The point's height as a fraction of the model's top, where 65535 is the top; threshold uses
    // the same scale. A value out of range becomes threshold, which leaves the point unmoved.
    const int32_t r = ContourTruncate(65535.0f * y / static_cast<float>(p.modelTop), threshold);
    if (r >= threshold || threshold == 0) return iy;  // a zero threshold would divide by zero
    const int32_t g = ContourGrid::HeightAt(ix, iz, p.sizeX, p.sizeZ, p.rotation, ground, p.base);
    if (g == ContourGrid::kNoHeight) return iy;
    // The ground's share falls from full at y = 0 to none at the threshold. With modelTop 200,
    // threshold 32768, y = 50 and g = 40, r is 16383 and the point rises by 20 to 70.
    return ContourClamp32(iy + int64_t{g} * (int64_t{threshold} - r) / threshold);
  }
  if (type == 4) {
    const int32_t u = ContourGrid::HeightAt(ix, iz, p.sizeX, p.sizeZ, p.rotation, upper, p.base);
    if (u == ContourGrid::kNoHeight) return iy;
    // A point at y = modelHeight lands on the upper height; the others keep their distance below
    // it.
    return ContourClamp32(int64_t{iy} - p.modelHeight + u);
  }
  if (type == 5) {
    const int32_t u = ContourGrid::HeightAt(ix, iz, p.sizeX, p.sizeZ, p.rotation, upper, p.base);
    const int32_t g = ContourGrid::HeightAt(ix, iz, p.sizeX, p.sizeZ, p.rotation, ground, p.base);
    if (u == ContourGrid::kNoHeight || g == ContourGrid::kNoHeight || p.modelHeight == 0) return iy;
    // Stretches the model between the ground and threshold units below the upper height. With g =
    // 10, u = 310, threshold 20 and modelHeight 140, y = 70 becomes 70 x 280 / 140 + 10 = 150.
    return ContourClamp32(int64_t{iy} * (int64_t{u} - g - threshold) / p.modelHeight + g);
  }
  return iy;
}

int32_t ContourPointAny(int32_t type, int32_t threshold, const ContourParameters& p, const ContourGrid& ground,
                        const ContourGrid& upper, float x, float y, float z) {
  if (type != 1) return ContourPoint(type, threshold, p, ground, upper, x, y, z);
  const int32_t g = ContourGrid::HeightAt(ContourTruncate(x, 0), ContourTruncate(z, 0), p.sizeX, p.sizeZ,
                                          p.rotation, ground, p.base);
  // Without a ground grid there is no height to add: the point stays.
  if (g == ContourGrid::kNoHeight) return ContourTruncate(y, 0);
  // Adds before truncating, so the fraction of y counts: g = 5 and y = -0.5 give 4, not 5.
  return ContourTruncate(static_cast<float>(g) + y, ContourTruncate(y, 0));
}

bool ContourTiltMatrix(Matrix& m, int32_t sx, int32_t sz, int32_t mx, int32_t mz, int32_t r, const ContourGrid& grid,
                       int32_t base) {
  m = Matrix{};
  // No corners to lean to: upright and unraised.
  if (ContourGrid::HeightAt(0, 0, sx, sz, r, grid, base) == ContourGrid::kNoHeight) return true;
  const int32_t hx = sx / 2, hz = sz / 2;
  const int64_t a = ContourGrid::HeightAt(hx, -hz, sx, sz, r, grid, base);
  const int64_t b = ContourGrid::HeightAt(-hx, -hz, sx, sz, r, grid, base);
  const int64_t c = ContourGrid::HeightAt(hx, hz, sx, sz, r, grid, base);
  const int64_t d = ContourGrid::HeightAt(-hx, hz, sx, sz, r, grid, base);
  if (sz != 0) {
    // Compares the higher corner of each z edge. Heights of 100 at -z and 0 at +z over sz = 512
    // give about 0.19 radians, lifting the -z edge.
    float t = std::atan2(static_cast<float>(std::max(a, b) - std::max(c, d)), static_cast<float>(sz));
    t = std::fmod(t, kContourTwoPi);
    if (t != 0.0f) {
      t = ContourLimit(t, mx);
      const float co = std::cos(t), si = std::sin(t);
      const float rx[9] = {1, 0, 0, 0, co, si, 0, -si, co};
      ContourMultiply3(m, rx);
    }
  }
  if (sx != 0) {
    float u = std::atan2(static_cast<float>(std::max(a, c) - std::max(b, d)), static_cast<float>(sx));
    u = std::fmod(u, kContourTwoPi);
    if (u != 0.0f) {
      u = ContourLimit(u, mz);
      const float co = std::cos(u), si = std::sin(u);
      const float rz[9] = {co, si, 0, -si, co, 0, 0, 0, 1};
      ContourMultiply3(m, rz);
    }
  }
  // Half of s is the higher of the two diagonals' midpoints: with a = b = 100 and c = d = 0 the
  // raise is 50. It follows row 1, the tilted up axis, so it has to come after both rotations.
  const int64_t s = std::max(b + c, a + d);
  if (s != 0) {
    for (int32_t col = 0; col < 4; ++col) m.At(3, col) += static_cast<float>(s) * 0.5f * m.At(1, col);
  }
  return true;
}

}  // namespace hlx
