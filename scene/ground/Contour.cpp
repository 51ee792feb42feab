#include "scene/ground/Contour.h"

#include <algorithm>
#include <cmath>

namespace hlx {

namespace {

constexpr float kContourTwoPi = 6.2831855f;

float ContourLimit(float t, int32_t limit) {
  if (limit == 0) return t;
  const float m = static_cast<float>(limit);
  if (t > static_cast<float>(M_PI)) return std::max(t, kContourTwoPi - m);  // wrapped negative tilt
  return std::clamp(t, -m, m);
}

// M = M x R for a 3x3 rotation R given by rows; the fourth elements stay.
void ContourMultiply3(Matrix& m, const float r[9]) {
  for (int32_t row = 0; row < 3; ++row) {
    const float a = m.At(row, 0), b = m.At(row, 1), c = m.At(row, 2);
    for (int32_t col = 0; col < 3; ++col) m.At(row, col) = a * r[col] + b * r[3 + col] + c * r[6 + col];
  }
}

void ContourExtents(const ContourFootprint& d, int32_t rotation, int32_t& ex, int32_t& ez) {
  const bool odd = rotation == 1 || rotation == 3;
  ex = odd ? d.sizeZ : d.sizeX;
  ez = odd ? d.sizeX : d.sizeZ;
}

bool ContourFill(ContourGrid& g, int32_t ex, int32_t ez, GroundHeightQuery& q, int32_t level, int32_t tileX,
                 int32_t tileZ, bool alternate) {
  g.rows.assign(static_cast<size_t>(ex + 3), std::vector<int32_t>(static_cast<size_t>(ez + 3), 0));
  for (int32_t i = 0; i < ex + 3; ++i) {
    for (int32_t j = 0; j < ez + 3; ++j) {
      int32_t h = 0;
      if (q.Height(h, level, (tileX - 1 + i) * 512, (tileZ - 1 + j) * 512, alternate) == SceneStatus::Pending) {
        return false;
      }
      g.rows[static_cast<size_t>(i)][static_cast<size_t>(j)] = h;
    }
  }
  return true;
}

}  // namespace

int32_t ContourGrid::HeightAt(int32_t x, int32_t z, int32_t sx, int32_t sz, int32_t r, const ContourGrid& grid,
                              int32_t base) {
  if (grid.rows.empty() || grid.rows[0].size() < 2 || grid.rows.size() < 2) return kNoHeight;
  int32_t px = x, pz = z;
  if (r == 1) {
    px = z;
    pz = -x;
  } else if (r == 2) {
    px = -x;
    pz = -z;
  } else if (r == 3) {
    px = -z;
    pz = x;
  }
  const int32_t rows = static_cast<int32_t>(grid.rows.size());
  const int32_t cols = static_cast<int32_t>(grid.rows[0].size());
  int32_t gx = std::clamp(px + sx / 2 + 512, 0, rows * 512 - 513);
  int32_t gz = std::clamp(pz + sz / 2 + 512, 0, cols * 512 - 513);
  const int32_t i = gx / 512, j = gz / 512, fx = gx % 512, fz = gz % 512;
  const auto& r0 = grid.rows[static_cast<size_t>(i)];
  const auto& r1 = grid.rows[static_cast<size_t>(i + 1)];
  // Rows shorter than the first would be read past their end: treat as no height.
  if (static_cast<int32_t>(r0.size()) <= j + 1 || static_cast<int32_t>(r1.size()) <= j + 1) return kNoHeight;
  const int32_t a = (r0[j] * (512 - fx) + fx * r1[j]) / 512;
  const int32_t b = (fx * r1[j + 1] + (512 - fx) * r0[j + 1]) / 512;
  return ((512 - fz) * a + fz * b) / 512 - base;
}

int32_t ContourPoint(int32_t type, int32_t threshold, const ContourParameters& p, const ContourGrid& ground,
                     const ContourGrid& upper, float x, float y, float z) {
  const int32_t ix = static_cast<int32_t>(x), iz = static_cast<int32_t>(z), iy = static_cast<int32_t>(y);
  if (type == 2) {
    if (p.modelTop == 0) return iy;
    const int32_t r = static_cast<int32_t>(65535.0f * y / static_cast<float>(p.modelTop));
    if (r >= threshold || threshold == 0) return iy;  // a zero threshold would divide by zero
    const int32_t g = ContourGrid::HeightAt(ix, iz, p.sizeX, p.sizeZ, p.rotation, ground, p.base);
    if (g == ContourGrid::kNoHeight) return iy;
    return iy + (g * (threshold - r)) / threshold;
  }
  if (type == 4) {
    const int32_t u = ContourGrid::HeightAt(ix, iz, p.sizeX, p.sizeZ, p.rotation, upper, p.base);
    if (u == ContourGrid::kNoHeight) return iy;
    return iy - p.modelHeight + u;
  }
  if (type == 5) {
    const int32_t u = ContourGrid::HeightAt(ix, iz, p.sizeX, p.sizeZ, p.rotation, upper, p.base);
    const int32_t g = ContourGrid::HeightAt(ix, iz, p.sizeX, p.sizeZ, p.rotation, ground, p.base);
    if (u == ContourGrid::kNoHeight || g == ContourGrid::kNoHeight || p.modelHeight == 0) return iy;
    return iy * (u - g - threshold) / p.modelHeight + g;
  }
  return iy;
}

int32_t ContourPointAny(int32_t type, int32_t threshold, const ContourParameters& p, const ContourGrid& ground,
                        const ContourGrid& upper, float x, float y, float z) {
  if (type != 1) return ContourPoint(type, threshold, p, ground, upper, x, y, z);
  const int32_t g = ContourGrid::HeightAt(static_cast<int32_t>(x), static_cast<int32_t>(z), p.sizeX, p.sizeZ,
                                          p.rotation, ground, p.base);
  return static_cast<int32_t>(static_cast<float>(g) + y);
}

bool ContourTiltMatrix(Matrix& m, int32_t sx, int32_t sz, int32_t mx, int32_t mz, int32_t r, const ContourGrid& grid,
                       int32_t base) {
  const int32_t hx = sx / 2, hz = sz / 2;
  const int32_t a = ContourGrid::HeightAt(hx, -hz, sx, sz, r, grid, base);
  const int32_t b = ContourGrid::HeightAt(-hx, -hz, sx, sz, r, grid, base);
  const int32_t c = ContourGrid::HeightAt(hx, hz, sx, sz, r, grid, base);
  const int32_t d = ContourGrid::HeightAt(-hx, hz, sx, sz, r, grid, base);
  m = Matrix{};
  if (sz != 0) {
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
  const int32_t s = std::max(b + c, a + d);
  if (s != 0) {
    for (int32_t col = 0; col < 4; ++col) m.At(3, col) += static_cast<float>(s) * 0.5f * m.At(1, col);
  }
  return true;
}

int32_t AverageCornerHeight(const ContourFootprint& d, GroundHeightQuery& q, int32_t level, int32_t tileX,
                            int32_t tileZ, int32_t rotation, bool alternate) {
  int32_t ex = 0, ez = 0;
  ContourExtents(d, rotation, ex, ez);
  const double cx = tileX + ex / 2.0, cz = tileZ + ez / 2.0;
  const int32_t x0 = static_cast<int32_t>(std::floor(cx)), x1 = static_cast<int32_t>(std::ceil(cx));
  const int32_t z0 = static_cast<int32_t>(std::floor(cz)), z1 = static_cast<int32_t>(std::ceil(cz));
  const int32_t corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  int32_t sum = 0, count = 0;
  for (const auto& c : corners) {
    int32_t h = 0;
    const SceneStatus s = q.Height(h, level, c[0] * 512, c[1] * 512, alternate);
    if (s == SceneStatus::Pending) return -1;
    if (s == SceneStatus::Done) {
      sum += h;
      ++count;
    }
  }
  return count == 0 ? 0 : sum / count;
}

bool IsGroundFlat(const ContourFootprint& d, int32_t height, GroundHeightQuery& q, int32_t level, int32_t tileX,
                  int32_t tileZ, int32_t rotation, bool alternate) {
  int32_t ex = 0, ez = 0;
  ContourExtents(d, rotation, ex, ez);
  for (int32_t x = tileX == 0 ? 0 : tileX - 1; x <= tileX + ex + 1; ++x) {
    for (int32_t z = tileZ == 0 ? 0 : tileZ - 1; z <= tileZ + ez + 1; ++z) {
      int32_t h = 0;
      if (q.Height(h, level, x * 512, z * 512, alternate) == SceneStatus::Done && h > 0 && h != height) return false;
    }
  }
  return true;
}

bool SampleContourGrids(const ContourFootprint& d, ContourGrid& ground, ContourGrid& upper, GroundHeightQuery& q,
                        int32_t level, int32_t tileX, int32_t tileZ, int32_t rotation, bool alternate) {
  int32_t ex = 0, ez = 0;
  ContourExtents(d, rotation, ex, ez);
  const int32_t type = d.contourType;
  if (type == 1 || type == 2 || type == 3 || type == 5) {
    if (!ContourFill(ground, ex, ez, q, level, tileX, tileZ, alternate)) {
      ground.Clear();
      return false;
    }
  }
  if ((type == 4 || type == 5) && level <= 2) {
    const int32_t from = alternate ? level + 1 : level;
    if (!ContourFill(upper, ex, ez, q, from, tileX, tileZ, true)) {
      ground.Clear();
      upper.Clear();
      return false;
    }
  }
  return true;
}

}  // namespace hlx
