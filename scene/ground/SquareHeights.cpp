/*
 * Answers ground heights inside one map square by interpolating between tile corners and adding
 * the steps that locations put on their tiles. A lookup splits a local position into a tile and a
 * fraction, picks a set and its level table, interpolates, and adds the tile's ground value when a
 * kind is asked for. A ready primary set answers alone, even when it fails; the fallback is used
 * only while the primary is missing or not ready. Edits reach the primary alone.
 */
#include "scene/ground/SquareHeights.h"

#include <algorithm>

namespace hlx {

namespace {

// Rounds down, not toward zero, so the fraction left over stays within 0 to 511 for negative
// positions too: -1 gives -(512 / 512) = -1 with fraction 511, and -512 gives -(1023 / 512) = -1
// with fraction 0.
int32_t SquareFloorDiv512(int32_t v) { return v >= 0 ? v / 512 : -((-v + 511) / 512); }

// Bilinear interpolation of the table T at tile (tx, tz) with fractions; false
// when the corners fall outside the table.
bool SquareInterpolate(const HeightSet::CornerTable& t, int32_t tx, int32_t tz, int32_t fx, int32_t fz, int32_t& h) {
  if (tx < -1 || tz < -1) return false;
  // The margin shifts indices by one: tile -1 is index 0 and tile 64 is index 65, the last.
  const size_t i = static_cast<size_t>(tx + 1), j = static_cast<size_t>(tz + 1);
  // A zero fraction does not read the next corner, so the far edge (local
  // 32768) needs no row or column beyond the table.
  const size_t i1 = fx != 0 ? i + 1 : i, j1 = fz != 0 ? j + 1 : j;
  if (i1 >= t.size() || j1 >= t[i].size() || j1 >= t[i1].size()) return false;
  const int32_t c00 = t[i][j], c10 = t[i1][j], c01 = t[i][j1], c11 = t[i1][j1];
  int32_t a = c00, b = c01;
  if (fx != 0) {
    // The weights add up to 512: corners 100 and 200 with fx 128 give (38400 + 25600) / 512 = 125.
    a = (c00 * (512 - fx) + fx * c10) / 512;
    b = ((512 - fx) * c01 + fx * c11) / 512;
  }
  h = fz != 0 ? ((512 - fz) * a + fz * b) / 512 : a;
  return true;
}

}  // namespace

int32_t HeightSet::GetTileGroundValue(int32_t level, int32_t tileX, int32_t tileZ, int32_t kind) const {
  if (level < 0 || level >= static_cast<int32_t>(tileHeight.size())) return 0;
  // Margin tiles take the nearest edge tile's value: tile (-1, 64) reads index 0 * 64 + 63 = 63.
  const size_t i = static_cast<size_t>(std::clamp(tileX, 0, kTiles - 1) * kTiles + std::clamp(tileZ, 0, kTiles - 1));
  const auto& hv = tileHeight[static_cast<size_t>(level)];
  const auto& ov = static_cast<size_t>(level) < tileOffset.size() ? tileOffset[static_cast<size_t>(level)] : hv;
  if (i >= hv.size()) return 0;
  const int32_t h = hv[i];
  const int32_t o = i < ov.size() ? ov[i] : 0;
  if (kind == 1) return h;
  if (kind == 2) return std::max(h, o);
  return 0;
}

void HeightSet::EditGround(int32_t level, int32_t tileX, int32_t tileZ, int32_t width, int32_t length,
                           int32_t heightStep, int32_t offsetStep, int32_t sign) {
  if (level < 0 || level >= static_cast<int32_t>(tileHeight.size())) return;
  auto& hv = tileHeight[static_cast<size_t>(level)];
  auto& ov = tileOffset[static_cast<size_t>(level)];
  for (int32_t x = std::max(tileX, 0); x < std::min(tileX + width, kTiles); ++x) {
    for (int32_t z = std::max(tileZ, 0); z < std::min(tileZ + length, kTiles); ++z) {
      const size_t i = static_cast<size_t>(x * kTiles + z);
      if (i >= hv.size() || i >= ov.size()) continue;
      hv[i] = static_cast<int16_t>(hv[i] + sign * heightStep);
      // The test looks at heightStep without the sign, so removing with the arguments used for
      // adding touches the same values.
      if (heightStep <= 0) ov[i] = static_cast<int16_t>(ov[i] + sign * offsetStep);
    }
  }
}

SceneStatus SquareHeights::SampleHeight(int32_t& h, int32_t level, int32_t x, int32_t z, bool alternate,
                                        int32_t kind) const {
  const int32_t tx = SquareFloorDiv512(x), tz = SquareFloorDiv512(z);
  const int32_t fx = x - 512 * tx, fz = z - 512 * tz;
  auto table = [&](const HeightSet& s) -> const HeightSet::CornerTable* {
    if (level < 0 || level >= s.Levels()) return nullptr;
    if (level == 0 && alternate) return s.alternateLevel0.get();
    return s.corners[static_cast<size_t>(level)].get();
  };
  const HeightSet* p = primary.get();
  if (p != nullptr && p->Ready()) {
    // Set beforehand because SquareInterpolate writes h only on success.
    h = -1;
    if (p->noHeightMaps != 0) {
      h = 0;
      return SceneStatus::Failed;
    }
    const HeightSet::CornerTable* t = table(*p);
    if (t == nullptr || !SquareInterpolate(*t, tx, tz, fx, fz, h)) return SceneStatus::Failed;
    if (kind != 0) h += p->GetTileGroundValue(level, tx, tz, kind);
    return SceneStatus::Done;
  }
  const HeightSet* f = fallback.get();
  if (f == nullptr || !f->Ready()) {
    h = -1;
    return SceneStatus::Pending;
  }
  if (f->noHeightMaps != 0) {
    h = 0;
    return SceneStatus::Failed;
  }
  const HeightSet::CornerTable* t = table(*f);
  if (t == nullptr || !SquareInterpolate(*t, tx, tz, fx, fz, h)) {
    h = -1;
    return SceneStatus::Pending;
  }
  if (kind != 0) h += f->GetTileGroundValue(level, tx, tz, kind);
  // A sum of exactly -1 equals the no-height mark, so it counts as not known yet.
  return h != -1 ? SceneStatus::Done : SceneStatus::Pending;
}

void SquareHeights::EditTileGround(int32_t level, int32_t x0, int32_t z0, int32_t width, int32_t depth,
                                   int32_t heightStep, int32_t offsetStep, int32_t sign) {
  if (primary) primary->EditGround(level, x0, z0, width, depth, heightStep, offsetStep, sign);
}

void SquareHeights::BeginRebuild() {
  // A second call before a new primary arrives moves null here and drops the last set; lookups
  // then answer Pending.
  fallback = std::move(primary);
  primary.reset();
}

SceneStatus SquareHeights::LocalHeight(int32_t& height, int32_t level, int32_t x, int32_t z, int32_t flagsA,
                                       int32_t flagsB) {
  height = -1;
  return SampleHeight(height, level, x, z, flagsB != 0, flagsA);
}

}  // namespace hlx
