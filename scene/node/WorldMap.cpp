/*
 * Maps world positions and tiles to map squares, reads ground heights from them and applies height
 * edits to their tiles. SetRange lays out the table and has to run before At finds anything;
 * lookups and edits both go through At, which answers null outside the range. FloorDiv picks the
 * square on either side of zero, and what remains is the local coordinate handed to the square's
 * data.
 */
#include "scene/node/WorldMap.h"

#include <algorithm>

namespace hlx {

namespace {

// Rounds toward minus infinity for a positive b, where plain division would put -1 in square 0.
// With b 32768, a of -1 gives -(32768 / 32768) = -1, so its local coordinate is -1 + 32768 =
// 32767.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void WorldMap::SetRange(int32_t minX_, int32_t maxX_, int32_t minZ_, int32_t maxZ_) {
  minX = minX_;
  maxX = maxX_;
  minZ = minZ_;
  maxZ = maxZ_;
  entries_.clear();
  // The new bounds stay set although the table is empty here and after the size check below; At
  // therefore also tests entries_.empty() before it indexes.
  if (maxX < minX || maxZ < minZ) return;
  const int64_t count = int64_t{maxX - minX + 1} * (maxZ - minZ + 1);
  if (count > 1 << 20) return;  // far beyond any real map: keep nothing rather than a huge table
  entries_.assign(static_cast<size_t>(count), Entry{});
}

WorldMap::Entry* WorldMap::At(int32_t sx, int32_t sz) {
  if (sx < minX || sx > maxX || sz < minZ || sz > maxZ || entries_.empty()) return nullptr;
  // Squares are stored x-major. With minX 10 and z from 20 to 22, square (11, 21) is entry 1 * 3 +
  // 1 = 4.
  return &entries_[static_cast<size_t>(int64_t{sx - minX} * (maxZ - minZ + 1) + (sz - minZ))];
}

SceneStatus WorldMap::GetGroundHeight(int32_t& height, int32_t level, int32_t x, int32_t z, int32_t flagsA,
                                      int32_t flagsB) {
  const int32_t sx = FloorDiv(x, kSquareUnits);
  const int32_t sz = FloorDiv(z, kSquareUnits);
  Entry* q = At(sx, sz);
  if (q == nullptr) {
    height = 0;
    return SceneStatus::Failed;
  }
  int32_t lx = x - sx * kSquareUnits;
  int32_t lz = z - sz * kSquareUnits;
  Entry* chosen = q;
  const MapSquareData* r = q->data.get();
  const bool unusable = r == nullptr || !r->hasHeights || !r->heightsUsable;
  const bool onEdge = lx == 0 || lx == kSquareUnits - 1 || lz == 0 || lz == kSquareUnits - 1;
  if (unusable && onEdge) {
    // The same world point is rewritten in the neighbour's coordinates. x 65536 is local 0 of
    // square 2 and becomes 32768 of square 1; x 65535 is local 32767 of square 1 and becomes -1 of
    // square 2. At a corner both axes move, so the diagonal neighbour is asked.
    int32_t nx = sx, nz = sz, nlx = lx, nlz = lz;
    if (lx == 0) { nx = sx - 1; nlx = kSquareUnits; }
    if (lx == kSquareUnits - 1) { nx = sx + 1; nlx = -1; }
    if (lz == 0) { nz = sz - 1; nlz = kSquareUnits; }
    if (lz == kSquareUnits - 1) { nz = sz + 1; nlz = -1; }
    Entry* n = At(nx, nz);
    if (n != nullptr && n != q) {
      // A failed neighbour cannot help, so the point's own square answers below, unless that one
      // is still loading, which is Pending. A neighbour outside the range also leaves the choice
      // with the own square.
      if (n->status == SceneStatus::Failed) {
        if (q->status != SceneStatus::Failed && r == nullptr) {
          height = -1;
          return SceneStatus::Pending;
        }
      } else {
        if (!n->data) {
          height = -1;
          return SceneStatus::Pending;
        }
        chosen = n;
        lx = nlx;
        lz = nlz;
      }
    }
  }
  if (chosen->status == SceneStatus::Failed) {
    height = -1;
    return SceneStatus::Failed;
  }
  if (!chosen->data) {
    height = -1;
    return SceneStatus::Pending;
  }
  return chosen->data->LocalHeight(height, level, lx, lz, flagsA, flagsB);
}

void WorldMap::EditGround(int32_t level, int32_t tileX, int32_t tileZ, int32_t width, int32_t depth,
                          int32_t heightStep, int32_t offsetStep, int32_t sign) {
  Entry* e = At(FloorDiv(tileX, MapSquareData::kTiles), FloorDiv(tileZ, MapSquareData::kTiles));
  // An edit to a square without data is dropped, not queued.
  if (e == nullptr || !e->data || !e->data->hasHeights || level < 0 || level > 3) return;
  if (heightStep == 0 && offsetStep == 0) return;
  if (heightStep > 0) offsetStep = 0;
  // Tile -3 lies in square -1 and becomes local tile 61. A footprint running past tile 63 is cut
  // there and does not continue in the next square.
  const int32_t x0 = tileX - FloorDiv(tileX, 64) * 64;
  const int32_t z0 = tileZ - FloorDiv(tileZ, 64) * 64;
  e->data->EditTileGround(level, x0, z0, width, depth, heightStep, offsetStep, sign);
}

void MapSquareData::EditTileGround(int32_t level, int32_t x0, int32_t z0, int32_t width, int32_t depth,
                                   int32_t heightStep, int32_t offsetStep, int32_t sign) {
  if (level < 0 || level >= kLevels) return;
  for (int32_t x = std::max(x0, 0); x < x0 + width && x < kTiles; ++x) {
    for (int32_t z = std::max(z0, 0); z < z0 + depth && z < kTiles; ++z) {
      const int32_t i = x * kTiles + z;
      tileHeight[level][i] = static_cast<int16_t>(tileHeight[level][i] + sign * heightStep);
      tileOffset[level][i] = static_cast<int16_t>(tileOffset[level][i] + sign * offsetStep);
    }
  }
}

void WorldMap::LowerGround(int32_t level, int32_t tileX, int32_t tileZ, int32_t width, int32_t depth,
                           int32_t heightStep, int32_t offsetStep) {
  EditGround(level, tileX, tileZ, width, depth, heightStep, offsetStep, -1);
}

void WorldMap::RaiseGround(int32_t level, int32_t tileX, int32_t tileZ, int32_t width, int32_t depth,
                           int32_t heightStep, int32_t offsetStep) {
  EditGround(level, tileX, tileZ, width, depth, heightStep, offsetStep, 1);
}

}  // namespace hlx
