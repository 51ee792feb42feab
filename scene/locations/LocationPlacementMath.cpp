/*
 * Computes values a location needs when it is placed. The roof search scans the levels below the
 * location and stops at its first roofed tile, the decoration code turns shape and rotation into
 * an angle and a scaled offset, and the table comparison tells whether one cell entry differs
 * between two tables. Nothing here keeps state between calls.
 */
#include "scene/locations/LocationPlacementMath.h"

#include <cmath>
#include <utility>

namespace hlx {

namespace {

// Offset directions indexed by rotation: the inner pair gives diagonals, the wall pair one axis at
// a time. Rotation 0 is +x, -z for the inner pair and +x for the wall pair.
constexpr int32_t kInnerZSign[4] = {-1, -1, 1, 1};
constexpr int32_t kInnerXSign[4] = {1, -1, -1, 1};
constexpr int32_t kWallZSign[4] = {0, -1, 0, 1};
constexpr int32_t kWallXSign[4] = {1, 0, -1, 0};
constexpr float kPlacementHalfPi = 1.5707964f;
constexpr float kPlacementQuarterPi = 0.7853982f;
constexpr float kPlacementPi = 3.1415927f;

bool PlacementHasRoof(SceneOwner& tiles, int32_t level, int32_t x, int32_t y) {
  // The value -1 has every bit set, so without the first test a tile outside the map would count
  // as roofed.
  const int32_t f = tiles.GetTileFlags(level, x, y);
  return f != -1 && (f & kLocationRoofFlag) != 0;
}

}  // namespace

uint8_t FindRoofLevel(int32_t sizeX, int32_t sizeY, const std::function<bool(int32_t, int32_t, int32_t)>& hasRoof,
                      const std::function<int32_t(int32_t, int32_t, int32_t)>& flags, uint8_t level, int32_t x,
                      int32_t y, uint8_t rotation) {
  if (level == 0) return kNoRoofLevel;
  int32_t sx = sizeX, sy = sizeY;
  if (rotation == 1 || rotation == 3) std::swap(sx, sy);
  // A 2 x 1 footprint at (10, 20) with rotation 1 becomes 1 x 2, so x runs from 9 to 11 and y from
  // 19 to 22.
  for (int32_t n = level - 1; n >= 0; --n) {
    for (int32_t tx = x - 1; tx <= x + sx; ++tx) {
      for (int32_t ty = y - 1; ty <= y + sy; ++ty) {
        if (!hasRoof(n, tx, ty)) continue;
        const int32_t f = flags(1, tx, ty);
        const bool bridge = f != -1 && (f & kLocationBridgeFlag) != 0;
        // The first roofed tile decides alone, bridge adjustment included, so changing the scan
        // order can change the result.
        return static_cast<uint8_t>(n + (bridge ? 1 : 0));
      }
    }
  }
  return kNoRoofLevel;
}

uint8_t FindRoofLevel(int32_t sizeX, int32_t sizeY, SceneOwner& tiles, uint8_t level, int32_t x, int32_t y,
                      uint8_t rotation) {
  return FindRoofLevel(
      sizeX, sizeY, [&tiles](int32_t l, int32_t tx, int32_t ty) { return PlacementHasRoof(tiles, l, tx, ty); },
      [&tiles](int32_t l, int32_t tx, int32_t ty) { return tiles.GetTileFlags(l, tx, ty); }, level, x, y, rotation);
}

DecorationPlacement ComputeDecorationPlacement(uint8_t shape, uint8_t rotation, int32_t offset, bool inset,
                                               float sx, float sz) {
  DecorationPlacement p;
  const int32_t r = rotation & 3;
  p.angle = static_cast<float>(rotation) * kPlacementHalfPi;
  const bool decoration = (shape >= 4 && shape <= 8) || shape == 24;
  if (!decoration) {
    if (shape == 11) p.angle += kPlacementQuarterPi;
    return p;
  }
  if (shape == 5) {
    // Offset 16 gives a distance of 17; with rotation 1 and a scale of 1 that is offsetZ -17 and
    // offsetX 0.
    const int32_t dist = offset == 0 ? 65 : offset + 1;
    p.offsetX = static_cast<int32_t>(static_cast<float>(kWallXSign[r] * dist) * sx);
    p.offsetZ = static_cast<int32_t>(static_cast<float>(kWallZSign[r] * dist) * sz);
    return p;
  }
  // An inset moves the other decoration shapes too, and shape 4 then returns with just this shift.
  // Offset 16 gives 9 on both axes before scaling.
  if (shape == 6 || inset) {
    const int32_t half = offset == 0 ? 33 : offset / 2 + 1;
    p.offsetX = static_cast<int32_t>(static_cast<float>(kInnerXSign[r] * half) * sx);
    p.offsetZ = static_cast<int32_t>(static_cast<float>(kInnerZSign[r] * half) * sz);
  }
  if (shape == 4) return p;
  // The half turn must come before the sines and cosines, so that shape 7 is pushed the opposite
  // way. At rotation 0 and scale 1 the push is (180, -180), and (-180, 180) for shape 7. The
  // eighth turn is added last because it must not affect the push.
  if (shape == 7) p.angle += kPlacementPi;
  const float k = 256.0f * sx;
  const float a = 0.707f * k, b = -0.707f * k;
  p.offsetX += static_cast<int32_t>(a * std::cos(p.angle) + b * std::sin(p.angle));
  p.offsetZ += static_cast<int32_t>(b * std::cos(p.angle) - a * std::sin(p.angle));
  p.angle += kPlacementQuarterPi;
  return p;
}

bool CellTable::EntriesEqual(const CellTable& x, const CellTable& y, int32_t l, int32_t r, int32_t i) {
  const auto lu = static_cast<size_t>(l), ru = static_cast<size_t>(r), iu = static_cast<size_t>(i);
  if (l < 0 || lu >= y.levels.size()) return l < 0 || lu >= x.levels.size();
  if (lu >= x.levels.size()) return false;
  const auto& ly = y.levels[lu];
  const auto& lx = x.levels[lu];
  if (r < 0 || ru >= ly.size()) return r < 0 || ru >= lx.size();
  if (ru >= lx.size()) return false;
  const auto& ry = ly[ru];
  const auto& rx = lx[ru];
  if (i < 0 || iu >= ry.size()) return i < 0 || iu >= rx.size();
  if (iu >= rx.size()) return false;
  const CellTableEntry& ex = rx[iu];
  const CellTableEntry& ey = ry[iu];
  // Two entries with id -1 are equal whatever else they hold. The spare field is not compared.
  if (ex.id == -1) return ey.id == -1;
  return ey.id != -1 && ex.id == ey.id && ex.a == ey.a && ex.b == ey.b && ex.c == ey.c;
}

}  // namespace hlx
