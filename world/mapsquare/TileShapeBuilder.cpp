/*
 * Turns ground tiles into triangles, three vertices each. TileShapeFor picks the calling thread's
 * builder for a shape, and its Build asks the GroundBuildContext for corner and edge vertices and
 * collects them in the builder's own list. Corner vertices call back into PaintAtCorner of the
 * builders around the corner, and PickDominantPaint settles on one paint so that blending tiles
 * agree where they meet. Builders are reused, so the list Build returns holds only until the next
 * Build on the same builder.
 */
#include "world/mapsquare/TileShapeBuilder.h"

#include <cmath>
#include <memory>

namespace hlx {
namespace {

// Corners 0 to 3 as x and z steps around the tile. A rotation is added to the index, so the order
// here and in kMidpoint has to stay in step.
constexpr int32_t kCornerOffset[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// Entry i is the middle of the side between corners i and i + 1, in the -1 to 1 tile coordinates
// EdgeVertex takes.
constexpr int32_t kMidpoint[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};

const TilePaint* FirstOf(const GroundTile& tile) { return tile.first.present ? &tile.first.paint : nullptr; }
const TilePaint* SecondOf(const GroundTile& tile) { return tile.second.present ? &tile.second.paint : nullptr; }

// Leaves position and normal alone, which lets EdgeFor repaint a vertex without moving it.
void CopyPaintFields(GroundVertex& v, const TilePaint& p) {
  v.textureId = p.textureId;
  v.scale = p.scale;
  v.colour = p.colour;
  v.secondColour = p.secondColour;
  v.tileInteger = p.tileInteger;
  v.tileFloat = p.tileFloat;
  v.trailingBytes[0] = p.trailingBytes[0];
  v.trailingBytes[1] = p.trailingBytes[1];
}

// An edge vertex computed with the dominant paint, put into a triangle of `paint`.
GroundVertex EdgeFor(const GroundVertex& dominant, const TilePaint& paint) {
  // A blending paint keeps the dominant look, so both sides of the cut match. Any other paint
  // takes its own fields back for a hard edge, still at the same position, so no gap opens.
  if (paint.blendFlag) return dominant;
  GroundVertex v = dominant;
  CopyPaintFields(v, paint);
  return v;
}

// Vertices copy tileInteger and tileFloat from their paint, so the parts of a shaped tile need the
// base's values before a vertex is made. This writes into the caller's paints.
void CopyTilePair(const GroundTile& tile, TilePaint* first, TilePaint* second) {
  for (TilePaint* p : {first, second}) {
    if (p == nullptr) continue;
    p->tileInteger = tile.base.paint.tileInteger;
    p->tileFloat = tile.base.paint.tileFloat;
  }
}

class BuilderBase : public TileShapeBuilder {
 public:
  using TileShapeBuilder::TileShapeBuilder;

 protected:
  // `room` is the largest vertex count the shape can emit: 6 for two triangles, 12 for four.
  // Clearing keeps the capacity, so later tiles do not allocate.
  void Begin(size_t room) {
    vertices_.clear();
    if (vertices_.capacity() < room) vertices_.reserve(room);
  }
  GroundVertex Corner(int32_t k, int32_t r, int32_t x, int32_t z, const TilePaint& paint, GroundBuildContext& c) {
    // `k` is the corner of the unrotated shape. Corner 3 with rotation 2 gives index 1, the point
    // (x, z + 1).
    const int32_t i = (k + r) & 3;
    GroundVertex v;
    c.CornerVertex(v, x + kCornerOffset[i][0], z + kCornerOffset[i][1], paint);
    return v;
  }
  GroundVertex Mid(int32_t k, int32_t r, int32_t x, int32_t z, const TilePaint& paint, GroundBuildContext& c) {
    const int32_t i = (k + r) & 3;
    GroundVertex v;
    c.EdgeVertex(v, x, z, paint, static_cast<float>(kMidpoint[i][0]), static_cast<float>(kMidpoint[i][1]));
    return v;
  }
  void Emit(const GroundVertex& a, const GroundVertex& b, const GroundVertex& c) {
    vertices_.push_back(a);
    vertices_.push_back(b);
    vertices_.push_back(c);
  }
  // The default paint leads the list, so the result is never null and can be dereferenced even
  // when both parts are absent. With its priority of -1 it loses to a visible blending paint of
  // priority 0 or more.
  static const TilePaint* Dominant(const TilePaint* first, const TilePaint* second) {
    const TilePaint* list[3] = {&DefaultTilePaint(), first, second};
    return PickDominantPaint(false, list, 3);
  }
  static bool Drawn(const TilePaint* p) { return p != nullptr && p->Visible(); }
};

// Shape 0 is the whole tile in the base paint and ignores both parts. Shape 1 is cut along the
// diagonal between corners 1 and 3, with the first paint at corner 0 and the second at corner 2.
// Rotation 1 moves that diagonal to the points (0, 0) and (1, 1).
class SquareTileBuilder final : public BuilderBase {
 public:
  using BuilderBase::BuilderBase;
  const std::vector<GroundVertex>& Build(GroundTile& tile, TilePaint* first, TilePaint* second, int32_t x, int32_t z,
                                         GroundBuildContext& c) override {
    Begin(6);
    const int32_t r = tile.base.rotation;
    if (shape_ == 0) {
      const TilePaint& base = tile.base.paint;
      if (!base.Visible()) return vertices_;
      Emit(Corner(0, r, x, z, base, c), Corner(3, r, x, z, base, c), Corner(1, r, x, z, base, c));
      Emit(Corner(3, r, x, z, base, c), Corner(2, r, x, z, base, c), Corner(1, r, x, z, base, c));
      return vertices_;
    }
    if (Drawn(first)) Emit(Corner(0, r, x, z, *first, c), Corner(3, r, x, z, *first, c), Corner(1, r, x, z, *first, c));
    if (Drawn(second)) {
      Emit(Corner(3, r, x, z, *second, c), Corner(2, r, x, z, *second, c), Corner(1, r, x, z, *second, c));
    }
    return vertices_;
  }
  const TilePaint* PaintAtCorner(const GroundTile& tile, const TilePaint* first, const TilePaint* second,
                                 int32_t code) const override {
    if (shape_ == 0) return &tile.base.paint;
    // Codes 4 to 7 name the real corners 0 to 3; taking the rotation off gives the corner of the
    // unrotated shape, the reverse of Corner. Code 4 with rotation 3 is -3, which the mask turns
    // into 1.
    const int32_t l = (code - 4 - tile.base.rotation) & 3;
    if (l == 0) return first;
    if (l == 2) return second;
    // Corners 1 and 3 lie on the diagonal and touch both triangles, so the paints compete; the
    // first one wins a tie.
    const TilePaint* list[2] = {first, second};
    return PickDominantPaint(false, list, 2);
  }
};

// Cuts the tile in two rectangles through the midpoints of opposite sides. Unrotated, the first
// paint has corners 0 and 1 (low x) and the second has corners 2 and 3.
class HalfTileBuilder final : public BuilderBase {
 public:
  using BuilderBase::BuilderBase;
  const std::vector<GroundVertex>& Build(GroundTile& tile, TilePaint* first, TilePaint* second, int32_t x, int32_t z,
                                         GroundBuildContext& c) override {
    Begin(12);
    CopyTilePair(tile, first, second);
    const int32_t r = tile.base.rotation;
    // Both cut points are made once, with the dominant paint, and shared by the two halves through
    // EdgeFor.
    const TilePaint* d = Dominant(first, second);
    const GroundVertex e1 = Mid(1, r, x, z, *d, c);
    const GroundVertex e2 = Mid(3, r, x, z, *d, c);
    if (Drawn(first)) {
      const TilePaint& p = *first;
      Emit(EdgeFor(e1, p), Corner(1, r, x, z, p, c), Corner(0, r, x, z, p, c));
      Emit(EdgeFor(e1, p), Corner(0, r, x, z, p, c), EdgeFor(e2, p));
    }
    if (Drawn(second)) {
      const TilePaint& p = *second;
      Emit(EdgeFor(e1, p), EdgeFor(e2, p), Corner(3, r, x, z, p, c));
      Emit(EdgeFor(e1, p), Corner(3, r, x, z, p, c), Corner(2, r, x, z, p, c));
    }
    return vertices_;
  }
  const TilePaint* PaintAtCorner(const GroundTile& tile, const TilePaint* first, const TilePaint* second,
                                 int32_t code) const override {
    if (code < 4 || code > 7) return nullptr;
    const int32_t l = (code - 4 - tile.base.rotation) & 3;
    return l <= 1 ? first : second;
  }
};

// Cuts corner 0 off through the midpoints of its two sides: one triangle for the corner and three
// for the five-sided rest. `swap` gives the corner the first paint, otherwise it gets the second.
class CornerTileBuilder final : public BuilderBase {
 public:
  CornerTileBuilder(uint8_t shape, bool swap) : BuilderBase(shape), swap_(swap) {}
  const std::vector<GroundVertex>& Build(GroundTile& tile, TilePaint* first, TilePaint* second, int32_t x, int32_t z,
                                         GroundBuildContext& c) override {
    Begin(12);
    CopyTilePair(tile, first, second);
    const int32_t r = tile.base.rotation;
    const TilePaint* cornerPaint = swap_ ? first : second;
    const TilePaint* restPaint = swap_ ? second : first;
    const TilePaint* d = Dominant(first, second);
    const GroundVertex e1 = Mid(0, r, x, z, *d, c);
    const GroundVertex e2 = Mid(3, r, x, z, *d, c);
    if (Drawn(cornerPaint)) {
      const TilePaint& p = *cornerPaint;
      Emit(EdgeFor(e1, p), Corner(0, r, x, z, p, c), EdgeFor(e2, p));
    }
    if (Drawn(restPaint)) {
      const TilePaint& p = *restPaint;
      Emit(EdgeFor(e1, p), Corner(2, r, x, z, p, c), Corner(1, r, x, z, p, c));
      Emit(EdgeFor(e1, p), EdgeFor(e2, p), Corner(2, r, x, z, p, c));
      Emit(EdgeFor(e2, p), Corner(3, r, x, z, p, c), Corner(2, r, x, z, p, c));
    }
    return vertices_;
  }
  const TilePaint* PaintAtCorner(const GroundTile& tile, const TilePaint* first, const TilePaint* second,
                                 int32_t code) const override {
    if (code < 4 || code > 7) return nullptr;
    const int32_t l = (code - 4 - tile.base.rotation) & 3;
    const TilePaint* cornerPaint = swap_ ? first : second;
    const TilePaint* restPaint = swap_ ? second : first;
    return l == 0 ? cornerPaint : restPaint;
  }

 private:
  bool swap_;
};

// Draws a fan: one triangle from a shared apex to each side of the tile. The side codes choose the
// paint, 2 for the first, 1 for the second and 0 for no triangle, as on the side the apex lies on.
class FanTileBuilder final : public BuilderBase {
 public:
  FanTileBuilder(uint8_t shape, int32_t e0, int32_t e1, int32_t e2, int32_t e3, float apexX, float apexZ)
      : BuilderBase(shape), codes_{e0, e1, e2, e3}, apexX_(apexX), apexZ_(apexZ) {}

  const std::vector<GroundVertex>& Build(GroundTile& tile, TilePaint* first, TilePaint* second, int32_t x, int32_t z,
                                         GroundBuildContext& c) override {
    Begin(12);
    const int32_t r = tile.base.rotation & 3;
    for (int32_t e = 0; e < 4; ++e) {
      // The records outlive the call, so each is reset; otherwise a side with no source would be
      // drawn with the previous tile's paint.
      records_[e] = EdgeRecord{};
      const TilePaint* source = codes_[e] == 0 ? nullptr : (codes_[e] == 2 ? first : second);
      if (source == nullptr) continue;
      TilePaint& p = records_[e].paint;
      p.textureId = source->textureId;
      p.scale = source->scale;
      p.colour = source->colour;
      p.secondColour = source->secondColour;
      p.blendFlag = source->blendFlag;
      p.priority = source->priority;
      p.trailingBytes[0] = source->trailingBytes[0];
      p.trailingBytes[1] = source->trailingBytes[1];
      // Goes into the record's copy, so unlike CopyTilePair this leaves the caller's paints
      // unchanged.
      p.tileInteger = tile.base.paint.tileInteger;
      p.tileFloat = tile.base.paint.tileFloat;
      records_[e].set = 1;
    }
    float px = apexX_;
    float pz = apexZ_;
    // Quarter turns in the same direction as the corner table: the apex (0, 1) becomes (1, 0) for
    // rotation 1, then (0, -1) and (-1, 0).
    if (r == 1) {
      px = apexZ_;
      pz = -apexX_;
    } else if (r == 2) {
      px = -apexX_;
      pz = -apexZ_;
    } else if (r == 3) {
      px = -apexZ_;
      pz = apexX_;
    }
    const TilePaint* d = Dominant(first, second);
    GroundVertex apex;
    c.EdgeVertex(apex, x, z, *d, px, pz);
    static constexpr int32_t kEdgeCorners[4][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
    for (int32_t e = 0; e < 4; ++e) {
      // The code index turns together with the apex. With code 0 at index 2 and rotation 1, side 1
      // is left out, which is the x + 1 side where the apex (0, 1) now lies.
      const EdgeRecord& record = records_[(e + r) & 3];
      if (!record.set || (record.paint.secondColour & 0xFF) == 0) continue;
      GroundVertex start;
      GroundVertex end;
      c.CornerVertex(start, x + kEdgeCorners[e][0], z + kEdgeCorners[e][1], record.paint);
      c.CornerVertex(end, x + kEdgeCorners[e][2], z + kEdgeCorners[e][3], record.paint);
      Emit(EdgeFor(apex, record.paint), start, end);
    }
    return vertices_;
  }

  const TilePaint* PaintAtCorner(const GroundTile& tile, const TilePaint* first, const TilePaint* second,
                                 int32_t code) const override {
    if (code < 4 || code > 7) return nullptr;
    // The two sides that meet at each corner, numbered as in kEdgeCorners; a change to one table
    // needs the same change in the other.
    static constexpr int32_t kEdges[4][2] = {{0, 3}, {2, 3}, {2, 1}, {0, 1}};
    const int32_t c = code - 4;
    const int32_t r = tile.base.rotation & 3;
    const TilePaint* list[2];
    for (int32_t i = 0; i < 2; ++i) list[i] = codes_[(kEdges[c][i] + r) & 3] == 2 ? first : second;
    return PickDominantPaint(false, list, 2);
  }

 private:
  struct EdgeRecord {
    TilePaint paint;  // unset records keep a default paint that blends
    uint8_t set = 0;
  };
  int32_t codes_[4];
  float apexX_;
  float apexZ_;
  EdgeRecord records_[4];
};

constexpr int32_t kShapeCount = 12;

struct ThreadBuilders {
  std::unique_ptr<TileShapeBuilder> shapes[kShapeCount];
};

}  // namespace

// One constant shared by all threads; the language makes its first initialisation thread-safe.
const TilePaint& DefaultTilePaint() {
  static const TilePaint paint = [] {
    TilePaint p;
    p.scale = 512.0f;
    p.priority = -1;
    return p;
  }();
  return paint;
}

// The first entry starts as best even when it is invisible or does not blend. A later one replaces
// it only if it is visible, blends and has a higher priority, or an equal one with `laterWins`: of
// two paints at priority 5, true picks the second and false the first. Null comes back for an
// empty list, or when the first entry is null and no other is visible.
const TilePaint* PickDominantPaint(bool laterWins, const TilePaint* const* list, int32_t count) {
  if (count <= 0) return nullptr;
  const TilePaint* best = list[0];
  for (int32_t i = 0; i < count; ++i) {
    const TilePaint* entry = list[i];
    if (entry == nullptr || !entry->Visible()) continue;
    // With nothing chosen yet, a visible entry is taken even if it does not blend.
    if (best == nullptr) {
      best = entry;
    } else if (entry->blendFlag &&
               (entry->priority > best->priority || (entry->priority == best->priority && laterWins))) {
      best = entry;
    }
  }
  return best;
}

// Null for a position outside the grid and for a tile that is not present, so callers may ask for
// neighbours without checking bounds.
GroundTile* GroundBuildContext::GetTile(int32_t x, int32_t z) {
  if (x < 0 || z < 0 || x >= static_cast<int32_t>(grid.size())) return nullptr;
  auto& row = grid[static_cast<size_t>(x)];
  if (z >= static_cast<int32_t>(row.size())) return nullptr;
  GroundTile& tile = row[static_cast<size_t>(z)];
  return tile.base.present ? &tile : nullptr;
}

// Takes the height difference between the tiles on both sides, two tile widths apart, as the
// slope. With tileSize 512 and heights 0 at x - 1 and 512 at x + 1, dx is -512 and ny 1024, giving
// about (-0.447, 0.894, 0). If either neighbour is missing, that axis counts as flat.
void GroundBuildContext::CornerNormal(int32_t x, int32_t z, float out[3]) {
  float dx = 0.0f;
  float dz = 0.0f;
  if (x <= n) {
    const GroundTile* a = GetTile(x - 1, z);
    const GroundTile* b = GetTile(x + 1, z);
    if (a != nullptr && b != nullptr) dx = static_cast<float>(a->base.firstHeight - b->base.firstHeight);
  }
  if (z <= n) {
    const GroundTile* a = GetTile(x, z - 1);
    const GroundTile* b = GetTile(x, z + 1);
    if (a != nullptr && b != nullptr) dz = static_cast<float>(a->base.firstHeight - b->base.firstHeight);
  }
  if (x == 1 || x == n + 1) dx = 0.0f;
  if (z == 1 || z == n + 1) dz = 0.0f;
  const float ny = 2.0f * static_cast<float>(tileSize);
  const float l2 = dx * dx + ny * ny + dz * dz;
  const float inv = l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f;
  out[0] = dx * inv;
  out[1] = ny * inv;
  out[2] = dz * inv;
}

void GroundBuildContext::EdgeVertex(GroundVertex& vertex, int32_t x, int32_t z, const TilePaint& paint, float fx,
                                    float fz) {
  const float t = static_cast<float>(tileSize);
  vertex.x = (fx + 1.0f) * 0.5f * t + static_cast<float>(x) * t;
  vertex.z = (fz + 1.0f) * 0.5f * t + static_cast<float>(z) * t;
  const int32_t at[4][2] = {{x, z}, {x + 1, z}, {x + 1, z + 1}, {x, z + 1}};
  // Bilinear corner weights, which add up to 4. The side midpoint (0, 1) gives 0, 0, 2, 2, so only
  // the two corners of that side count.
  const float w[4] = {(1 - fx) * (1 - fz), (1 + fx) * (1 - fz), (1 + fx) * (1 + fz), (1 - fx) * (1 + fz)};
  const GroundTile* tiles[4];
  bool firstOnly = true;
  for (int32_t i = 0; i < 4; ++i) {
    tiles[i] = GetTile(at[i][0], at[i][1]);
    // One contributing corner whose second height is not above its first switches the whole vertex
    // to the higher of the two heights. Corners 100/140 and 200/150 at equal weight give 170,
    // while 100/140 and 200/250 give 150 from the first heights alone.
    if (tiles[i] != nullptr && w[i] > 0.0f && tiles[i]->base.secondHeight <= tiles[i]->base.firstHeight) {
      firstOnly = false;
    }
  }
  float weights = 0.0f;
  float height = 0.0f;
  float tileFloat = 0.0f;
  float normal[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < 4; ++i) {
    // Missing tiles are left out, and dividing by the collected weights averages over the
    // remaining ones.
    if (tiles[i] == nullptr || w[i] <= 0.0f) continue;
    const GroundTileBlock& b = tiles[i]->base;
    const int32_t h = firstOnly ? b.firstHeight : (b.secondHeight > b.firstHeight ? b.secondHeight : b.firstHeight);
    weights += w[i];
    height += w[i] * static_cast<float>(h);
    tileFloat += w[i] * b.paint.tileFloat;
  }
  // Missing tiles are not skipped here, because CornerNormal still answers for them. The weights
  // therefore add up to 4 for points inside the tile, which the factor 0.25 below undoes; the mean
  // is not normalised again.
  for (int32_t i = 0; i < 4; ++i) {
    if (w[i] <= 0.0f) continue;
    float cn[3];
    CornerNormal(at[i][0], at[i][1], cn);
    for (int32_t k = 0; k < 3; ++k) normal[k] += w[i] * cn[k];
  }
  vertex.y = weights > 0.0f ? height / weights : 0.0f;
  CopyPaintFields(vertex, paint);
  // Has to follow CopyPaintFields, which would overwrite the interpolated value with the paint's
  // own.
  vertex.tileFloat = weights > 0.0f ? tileFloat / weights : 0.0f;
  vertex.nx = 0.25f * normal[0];
  vertex.ny = 0.25f * normal[1];
  vertex.nz = 0.25f * normal[2];
}

void GroundBuildContext::CornerVertex(GroundVertex& vertex, int32_t x, int32_t z, const TilePaint& paint) {
  const GroundTile* t = GetTile(x, z);
  const TilePaint* current = &paint;
  // Only a blending paint competes with the paints of the four tiles around the corner; any other
  // keeps its hard edge.
  if (paint.blendFlag) {
    bool laterWins = true;
    if (t != nullptr && t->base.builder != nullptr) {
      // Point (x, z) is corner 0 of tile (x, z), hence code 4. On equal priority the tile's paint
      // beats the one passed in, and later ties keep the earlier choice. Four visible blending
      // paints of equal priority thus settle on this tile's paint, whichever triangle asks.
      const TilePaint* list[2] = {current, t->base.builder->PaintAtCorner(*t, FirstOf(*t), SecondOf(*t), 4)};
      current = PickDominantPaint(laterWins, list, 2);
      laterWins = false;
    }
    // Tile offset and the code of the corner this point is for that tile: for the tile at (-1, -1)
    // it is the far corner 2, so code 6.
    static constexpr int32_t kNeighbours[3][3] = {{-1, -1, 6}, {0, -1, 5}, {-1, 0, 7}};
    for (const auto& nb : kNeighbours) {
      const GroundTile* other = GetTile(x + nb[0], z + nb[1]);
      if (other == nullptr || other->base.builder == nullptr) continue;
      const TilePaint* list[2] = {current, other->base.builder->PaintAtCorner(*other, FirstOf(*other), SecondOf(*other),
                                                                             nb[2])};
      current = PickDominantPaint(laterWins, list, 2);
      laterWins = false;
    }
    if (current == nullptr) current = &paint;
  }
  vertex.x = static_cast<float>(x * tileSize);
  vertex.y = t != nullptr ? static_cast<float>(t->base.firstHeight) : 0.0f;
  vertex.z = static_cast<float>(z * tileSize);
  float normal[3];
  CornerNormal(x, z, normal);
  vertex.nx = normal[0];
  vertex.ny = normal[1];
  vertex.nz = normal[2];
  CopyPaintFields(vertex, *current);
}

TileShapeBuilder& TileShapeFor(int32_t shape) {
  // Builders keep their vertex list and records between calls, so each thread gets its own set and
  // needs no lock. The returned reference must not be passed to another thread.
  thread_local ThreadBuilders builders = [] {
    ThreadBuilders b;
    b.shapes[0] = std::make_unique<SquareTileBuilder>(0);
    b.shapes[1] = std::make_unique<SquareTileBuilder>(1);
    // The codes go by side: 0 and 1 take the second paint, 2 has none because the apex sits on it,
    // and 3 takes the first. Shape 4 is the same cut with the paints exchanged, as are 3 and 5, 7
    // and 8, and 9 and 10.
    b.shapes[2] = std::make_unique<FanTileBuilder>(2, 1, 1, 0, 2, 0.0f, 1.0f);
    b.shapes[3] = std::make_unique<FanTileBuilder>(3, 1, 2, 0, 1, 0.0f, 1.0f);
    b.shapes[4] = std::make_unique<FanTileBuilder>(4, 2, 2, 0, 1, 0.0f, 1.0f);
    b.shapes[5] = std::make_unique<FanTileBuilder>(5, 2, 1, 0, 2, 0.0f, 1.0f);
    b.shapes[6] = std::make_unique<HalfTileBuilder>(6);
    b.shapes[7] = std::make_unique<CornerTileBuilder>(7, true);
    b.shapes[8] = std::make_unique<CornerTileBuilder>(8, false);
    b.shapes[9] = std::make_unique<FanTileBuilder>(9, 1, 1, 2, 2, -0.5f, 0.5f);
    b.shapes[10] = std::make_unique<FanTileBuilder>(10, 2, 2, 1, 1, -0.5f, 0.5f);
    b.shapes[11] = std::make_unique<FanTileBuilder>(11, 2, 1, 1, 1, 0.0f, 0.0f);
    return b;
  }();
  // An unknown shape, such as -1 for none or 12, is built as the full tile.
  if (shape < 0 || shape >= kShapeCount) shape = 0;
  return *builders.shapes[shape];
}

}  // namespace hlx
