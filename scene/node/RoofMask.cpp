#include "scene/node/RoofMask.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace hlx {

void DirtyRect::Include(const DirtyRect& o) {
  if (o.x < x) {
    width += x - o.x;
    x = o.x;
  }
  if (o.z < z) {
    height += z - o.z;
    z = o.z;
  }
  if (x + width < o.x + o.width) width = o.x + o.width - x;
  if (z + height < o.z + o.height) height = o.z + o.height - z;
}

RoofMask::RoofMask()
    : visited_(static_cast<size_t>(kVisitSize) * kVisitSize, 0),
      stamps_(static_cast<size_t>(4) * kWindowTiles * kWindowTiles, 0) {}

bool RoofMask::HasRoof(SceneOwner& tiles, int32_t level, int32_t x, int32_t z) {
  const int32_t f = tiles.GetTileFlags(level, x, z);
  return f != -1 && (f & kRoofFlag) != 0;
}

bool RoofMask::IsVisited(int32_t level, int32_t x, int32_t z) const {
  const int32_t dx = x - visitX0_, dz = z - visitZ0_;
  // Outside the window counts as visited, so the search never leaves it.
  if (dx < 0 || dz < 0 || dx >= kVisitSize || dz >= kVisitSize) return true;
  return (visited_[static_cast<size_t>(dx) * kVisitSize + static_cast<size_t>(dz)] >> level & 1) != 0;
}

void RoofMask::MarkVisited(int32_t level, int32_t x, int32_t z) {
  const int32_t dx = x - visitX0_, dz = z - visitZ0_;
  if (dx < 0 || dz < 0 || dx >= kVisitSize || dz >= kVisitSize) return;
  visited_[static_cast<size_t>(dx) * kVisitSize + static_cast<size_t>(dz)] |= static_cast<uint8_t>(1 << level);
}

bool RoofMask::IsTileMarked(SceneOwner& tiles, int32_t level, int32_t x, int32_t z) const {
  int32_t used = level;
  const int32_t f = tiles.GetTileFlags(level, x, z);
  if (level > 0 && f != -1 && (f & kKeepVisibleFlag) != 0) used = level - 1;
  if (used < 0 || used > 3 || x < xMin || z < zMin || x >= xEnd || z >= zEnd) return false;
  return stamps_[(static_cast<size_t>(used) * kWindowTiles + static_cast<size_t>(x - xMin)) * kWindowTiles +
                 static_cast<size_t>(z - zMin)] == generation;
}

void RoofMask::FloodFill(SceneOwner& tiles, int32_t gen, const RoofTile& seed) {
  if (seed.level < 0 || seed.level > 3) return;
  if (gen != generation) {
    generation = gen;
    xMin = (centreSquareX - 1) * 64;
    zMin = (centreSquareZ - 1) * 64;
    xEnd = (centreSquareX + 2) * 64;
    zEnd = (centreSquareZ + 2) * 64;
    markedCount = 0;
    for (DirtyRect& r : dirtyRects) r = DirtyRect{};
    visitX0_ = seed.x - 128;
    visitZ0_ = seed.z - 128;
    visitX1_ = seed.x + 127;
    visitZ1_ = seed.z + 127;
    std::fill(visited_.begin(), visited_.end(), 0);
  }
  if (!HasRoof(tiles, seed.level, seed.x, seed.z)) return;
  std::deque<std::pair<int32_t, int32_t>> queue;
  queue.emplace_back(seed.x, seed.z);
  const int32_t sl = seed.level;
  auto inside = [&](int32_t x, int32_t z) { return x < visitX1_ && z < visitZ1_; };
  auto tryQueue = [&](int32_t x, int32_t z) {
    if (!inside(x, z) || IsVisited(sl, x, z)) return;
    queue.emplace_back(x, z);
    MarkVisited(sl, x, z);
  };
  while (!queue.empty()) {
    const auto [x, z] = queue.front();
    queue.pop_front();
    const bool roofed = HasRoof(tiles, sl, x, z);
    for (int32_t l = sl + 1; l <= 3; ++l) {
      if (!inside(x, z) || IsVisited(l, x, z)) continue;
      const int32_t f = tiles.GetTileFlags(l, x, z);
      if (f != -1 && (f & kKeepVisibleFlag) != 0) continue;
      if (generation != 0 && x >= xMin && z >= zMin && x < xEnd && z < zEnd) {
        stamps_[(static_cast<size_t>(l) * kWindowTiles + static_cast<size_t>(x - xMin)) * kWindowTiles +
                static_cast<size_t>(z - zMin)] = generation;
        ++markedCount;
        if (roofed) {
          const DirtyRect one{x, z, 1, 1};
          if (dirtyRects[l].width == 0) {
            dirtyRects[l] = one;
          } else {
            dirtyRects[l].Include(one);
          }
        }
      }
      MarkVisited(l, x, z);
    }
    if (!roofed) continue;
    auto roof = [&](int32_t tx, int32_t tz) { return HasRoof(tiles, sl, tx, tz); };
    tryQueue(x - 1, z);
    if (!roof(x, z + 1) && !roof(x - 1, z)) tryQueue(x - 1, z + 1);
    tryQueue(x, z + 1);
    if (!roof(x, z + 1) && !roof(x + 1, z)) tryQueue(x + 1, z + 1);
    tryQueue(x + 1, z);
    if (!roof(x, z - 1) && !roof(x - 1, z)) tryQueue(x - 1, z - 1);
    tryQueue(x, z - 1);
    if (!roof(x, z - 1) && !roof(x + 1, z)) tryQueue(x + 1, z - 1);
  }
}

bool RoofHiding::StopAtFirst(int32_t cameraState, bool eyePathDriven, int32_t focusKind) {
  if (cameraState == 2 || cameraState == 3) return true;
  if (cameraState != 6) return false;
  if (eyePathDriven) return true;
  return focusKind == 2 || focusKind == 4 || focusKind == 5 || focusKind == 6;
}

bool RoofHiding::TileOf(float v, int32_t& tile) {
  // Not a number, or beyond every map: no tile. The bound keeps the walk's
  // sums and the fill's window edges within 32 bits.
  const float t = v / 512.0f;
  if (!(t > -static_cast<float>(kTileLimit) && t < static_cast<float>(kTileLimit))) return false;
  tile = static_cast<int32_t>(t);
  return true;
}

void RoofMask::Reach(int32_t& x0, int32_t& z0, int32_t& x1, int32_t& z1) const {
  // A seed one tile outside the window still queues its neighbours inside it.
  x0 = visitX0_ - 1;
  z0 = visitZ0_ - 1;
  x1 = visitX1_ + 1;
  z1 = visitZ1_ + 1;
}

void RoofHiding::MarkCameraLine(RoofMask& mask, SceneOwner& tiles, bool stop, int32_t level, float focusX,
                                float focusZ, float lookAtX, float lookAtZ, float cameraX, float cameraZ,
                                int32_t generation) {
  // Roofs are marked only while hiding is on and only on the levels the
  // mask has; otherwise nothing the walk finds could mark a tile.
  if (mask.enabled == 0 || level < 0 || level > 3) return;
  auto region = [&](int32_t x, int32_t z) { mask.FloodFill(tiles, generation, RoofTile{level, x, z}); };
  int32_t fx = 0, fz = 0;
  if (!stop && TileOf(focusX, fx) && TileOf(focusZ, fz)) region(fx, fz);
  // A look-at point or a camera that lies on no map has no line to walk.
  int32_t cx = 0, cz = 0, dx = 0, dz = 0;
  if (!TileOf(lookAtX, cx) || !TileOf(lookAtZ, cz) || !TileOf(cameraX, dx) || !TileOf(cameraZ, dz)) return;
  if (!stop) region(cx, cz);
  if (cx == dx && cz == dz) return;
  region(dx, dz);
  // The generation's fill has its window now: only tiles in it or next to
  // it can start a fill that marks anything, so the walk covers the steps
  // whose major coordinate lies there.
  if (mask.generation != generation) return;
  int32_t reachX0 = 0, reachZ0 = 0, reachX1 = 0, reachZ1 = 0;
  mask.Reach(reachX0, reachZ0, reachX1, reachZ1);
  const bool majorX = std::abs(dx - cx) > std::abs(dz - cz);
  const int32_t majorStart = majorX ? cx : cz;
  const int32_t minorStart = majorX ? cz : cx;
  const int32_t majorEnd = majorX ? dx : dz;
  const int32_t minorEnd = majorX ? dz : dx;
  const int32_t majorStep = majorEnd > majorStart ? 1 : -1;
  const int32_t minorStep = minorEnd > minorStart ? 1 : -1;
  const int64_t majorSpan = std::abs(int64_t{majorEnd} - majorStart);
  const int64_t minorSpan = std::abs(int64_t{minorEnd} - minorStart);
  const int64_t m = minorSpan * 512 / majorSpan;
  // Steps k = 1 .. majorSpan land on majorStart + k * majorStep.
  const int64_t low = majorX ? reachX0 : reachZ0, high = int64_t{majorX ? reachX1 : reachZ1} - 1;
  int64_t first = majorStep > 0 ? low - majorStart : majorStart - high;
  int64_t last = majorStep > 0 ? high - majorStart : majorStart - low;
  first = std::max<int64_t>(first, 1);
  last = std::min<int64_t>(last, majorSpan);
  if (first > last) return;
  // The state before step `first`: the accumulator has had first - 1
  // additions, each passing of 511 moving the minor coordinate one tile
  // (never past D's).
  const int64_t sum = 256 + (first - 1) * m;
  int64_t n = sum % 512;
  int32_t major = static_cast<int32_t>(majorStart + (first - 1) * majorStep);
  int32_t minor = static_cast<int32_t>(minorStart + std::min(sum / 512, minorSpan) * minorStep);
  // True when the walk ends at this roof.
  auto test = [&](int32_t a, int32_t b) {
    const int32_t x = majorX ? a : b, z = majorX ? b : a;
    const int32_t f = tiles.GetTileFlags(level, x, z);
    if (f == -1 || (f & RoofMask::kRoofFlag) == 0) return false;
    region(x, z);
    return stop;
  };
  for (int64_t k = first; k <= last; ++k) {
    major += majorStep;
    if (test(major, minor) || test(major, minor + 1) || test(major, minor - 1)) return;
    n += m;
    if (n > 511) {
      n -= 512;
      if (test(major, minor + 2 * minorStep)) return;
      if (minor != minorEnd) minor += minorStep;
    }
  }
}

}  // namespace hlx
