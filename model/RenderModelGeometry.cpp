// Geometry operations on a decoded model: scale, move, bend onto the ground,
// vertex tiles, footprint, the changed flag with its serial and the mesh mark.
#include <cmath>

#include "model/RenderModel.h"

namespace hlx {

namespace {

// Truncation toward zero; a value outside the 32-bit range (or not a
// number) becomes the smallest 32-bit value.
int32_t TruncateInt(double value) {
  // Written as a negated range test because comparisons with a NaN are false, so a NaN also takes
  // this return. In range, -2.7 becomes -2.
  if (!(value >= -2147483648.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A box with equal corners counts as valid. An inverted one, or one holding a NaN, does not.
bool ValidBox(const Aabb& b) { return b.max.x >= b.min.x && b.max.y >= b.min.y && b.max.z >= b.min.z; }

// The vertex formulas of the ground contour operation, over the contour
// grids' own lookup.
struct FitContext {
  // The grids are held by reference and must outlive the context. The meaning of threshold depends
  // on mode: a cut-off in mode 2, a gap subtracted from the stretch in mode 5.
  int32_t mode, threshold, sizeX, sizeZ;
  uint8_t rotation;
  const ContourGrid& a;
  const ContourGrid& b;
  int32_t base, top, height;
  float heightF, k;

  // x and z are cut to whole units toward zero before the lookup, so vertices within the same unit
  // get the same height.
  int32_t Ground(const ContourGrid& grid, float x, float z) const {
    return ContourGrid::HeightAt(TruncateInt(x), TruncateInt(z), sizeX, sizeZ, rotation, grid, base);
  }

  // Returns the new y of a vertex; x and z only choose the ground height. Modes without a case
  // leave y alone apart from the truncation at the end.
  float Vertex(float x, float y, float z) const {
    double result = y;
    switch (mode) {
      case 1: {
        const int32_t g = Ground(a, x, z);
        result = y + static_cast<float>(g);
        break;
      }
      // The ground height fades out as the vertex rises, and k scales y so that the model's top is
      // 65535. With top 100, threshold 32768 and ground 40, a vertex at y 0 rises by the full 40.
      // At y 25, s is 16383 and the rise is 16385 * 40 / 32768 = 20. From the threshold up nothing
      // moves, and a zero threshold is kept away from the division.
      case 2: {
        const int32_t s = TruncateInt(k * y);
        if (s < threshold && threshold != 0) {
          const int64_t g = Ground(a, x, z);
          result = y + static_cast<float>(static_cast<int32_t>((int64_t{threshold} - s) * g / threshold));
        }
        break;
      }
      // Hangs the model from the second grid: with height 100 and a grid height of 300, y 100
      // lands on 300 and y 0 on 200. Where the grid has no height, y stays.
      case 4: {
        const int32_t s = Ground(b, x, z);
        if (s != ContourGrid::kNoHeight) result = y - heightF + static_cast<float>(s);
        break;
      }
      // Stretches the model between the two grids. With height 128, d 100, e 400 and threshold 20,
      // y 0 lands on 100, y 64 on 0.5 * 280 + 100 = 240 and y 128 on 380, which is threshold below
      // the upper grid.
      case 5: {
        const int32_t d = Ground(a, x, z);
        const int32_t e = Ground(b, x, z);
        if (e != ContourGrid::kNoHeight) {
          result = y * (1.0f / heightF) * static_cast<float>(int64_t{e} - d - threshold) + static_cast<float>(d);
        }
        break;
      }
      default: break;
    }
    // Every mode ends in a whole number, so even an unmoved vertex loses its fraction.
    return static_cast<float>(TruncateInt(result));
  }

  // A single point (an anchor) moves by the point formulas of the contour grids.
  float Point(float x, float y, float z) const {
    const ContourParameters p{sizeX, sizeZ, rotation, base, top, height};
    return static_cast<float>(ContourPointAny(mode, threshold, p, a, b, x, y, z));
  }
};

}  // namespace

// Billboards scale only their centres, so the quads keep their size. All three anchor points are
// scaled, which keeps the copies in a point anchor equal. Bounds are not touched here, unlike in
// Translate.
void RenderModel::Scale(float sx, float sy, float sz) {
  for (MeshHandle& mesh : meshes) {
    for (VertexPosition& p : mesh->geometry->positions) {
      p.x *= sx;
      p.y *= sy;
      p.z *= sz;
    }
    mesh->geometry->changed = 1;
  }
  for (BillboardHandle& b : billboards) {
    for (BillboardVertex& v : b->geometry->vertices) {
      v.centre[0] *= sx;
      v.centre[1] *= sy;
      v.centre[2] *= sz;
    }
    b->geometry->changed = 1;
  }
  for (auto* list : {&tripleAnchors, &pointAnchors}) {
    for (AnchorRef& anchor : *list) {
      for (AnchorPoint& p : anchor->points) {
        p.x *= sx;
        p.y *= sy;
        p.z *= sz;
      }
    }
  }
}

// Moves the box along with the geometry, but leaves an inverted box alone. The radius is reset to
// -1 with every change of the box, as in the merging code.
void RenderModel::Translate(float dx, float dy, float dz) {
  for (MeshHandle& mesh : meshes) mesh->Translate(dx, dy, dz);
  for (BillboardHandle& b : billboards) b->Translate(dx, dy, dz);
  for (AnchorRef& anchor : tripleAnchors) anchor->Translate(dx, dy, dz);
  for (AnchorRef& anchor : pointAnchors) anchor->Translate(dx, dy, dz);
  if (ValidBox(bounds)) {
    bounds.min = bounds.min + Vector3(dx, dy, dz);
    bounds.max = bounds.max + Vector3(dx, dy, dz);
    bounds.radius = -1.0f;
  }
}

void RenderModel::Rotate(const Quaternion& q) {
  for (MeshHandle& mesh : meshes) mesh->Rotate(q, 1);
  for (BillboardHandle& b : billboards) b->Rotate(q, 1);
  for (AnchorRef& anchor : tripleAnchors) anchor->Rotate(q, 0);
  for (AnchorRef& anchor : pointAnchors) anchor->Rotate(q, 0);
}

// Changes only the y values. Bounds must describe the model before the call: top and height are
// taken from them once, before the first vertex moves, so all vertices are bent by the same
// measure.
void RenderModel::FitToGround(int32_t mode, int32_t threshold, int32_t sizeX, int32_t sizeZ, uint8_t rotation,
                              const ContourGrid& groundA, const ContourGrid& groundB, int32_t base) {
  const int32_t top = TruncateInt(bounds.max.y);
  const int32_t height = TruncateInt(static_cast<double>(bounds.max.y - bounds.min.y));
  FitContext fit{mode, threshold, sizeX, sizeZ, rotation, groundA, groundB, base, top, height,
                 static_cast<float>(height), 65535.0f / static_cast<float>(top)};
  for (MeshHandle& mesh : meshes) {
    for (VertexPosition& p : mesh->geometry->positions) p.y = fit.Vertex(p.x, p.y, p.z);
    mesh->geometry->changed = 1;
  }
  for (BillboardHandle& b : billboards) {
    for (BillboardVertex& v : b->geometry->vertices) v.centre[1] = fit.Vertex(v.centre[0], v.centre[1], v.centre[2]);
    b->geometry->changed = 1;
  }
  for (auto* list : {&tripleAnchors, &pointAnchors}) {
    for (AnchorRef& anchor : *list) {
      // A kind 0 anchor has one real point, and only that one is moved.
      const int count = anchor->kind != 0 ? 3 : 1;
      for (int i = 0; i < count; ++i) {
        AnchorPoint& p = anchor->points[i];
        p.y = fit.Point(p.x, p.y, p.z);
      }
    }
  }
}

// Tags each vertex reached through the draw records of the first index list with its level and
// tile. Meshes without records are left alone, and a vertex shared by several triangles is simply
// written again with the same values.
void RenderModel::SetVertexTiles(uint8_t level, uint8_t originX, uint8_t originZ, uint8_t lowestX, uint8_t lowestZ,
                                 uint8_t countX, uint8_t countZ) {
  const uint8_t highestX = static_cast<uint8_t>(lowestX + countX - 1);
  const uint8_t highestZ = static_cast<uint8_t>(lowestZ + countZ - 1);
  auto clampTile = [](uint8_t tile, uint8_t low, uint8_t high) {
    uint8_t value = tile < low ? low : tile;
    // The upper limit is applied after the lower one, and 63 last, so 63 wins over both: tile 70
    // with limits 60 and 66 gives 66, then 63.
    value = value < high ? value : high;
    return value < 63 ? value : uint8_t{63};
  };
  for (MeshHandle& mesh : meshes) {
    ModelMesh& g = *mesh->geometry;
    const std::vector<uint16_t>& list = g.indexLists[0];
    for (const DrawRecord& r : mesh->drawRecords) {
      // As unsigned numbers, a negative end becomes huge and is cut to the list size, while a
      // negative first lies beyond the end and the loop does not run.
      const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(r.indexRanges[0].end), static_cast<uint32_t>(list.size()));
      for (uint32_t i = static_cast<uint32_t>(r.indexRanges[0].first); i < end; ++i) {
        const uint16_t v = list[i];
        if (v >= g.positions.size() || v >= g.attributes.size()) continue;
        const float x = g.positions[v].x;
        const float z = g.positions[v].z;
        // Tiles are 512 units wide. With originX 5, x -100 gives (2560 - 100) / 512 = 4.8, so tile
        // 4.
        const uint8_t tx = static_cast<uint8_t>(TruncateInt(std::floor((x + originX * 512.0f) / 512.0f)));
        const uint8_t tz = static_cast<uint8_t>(TruncateInt(std::floor((z + originZ * 512.0f) / 512.0f)));
        g.attributes[v].level = level;
        g.attributes[v].tileX = clampTile(tx, lowestX, highestX);
        g.attributes[v].tileZ = clampTile(tz, lowestZ, highestZ);
      }
    }
  }
}

// Turns a centre and a size in tiles into a box on tile borders. With x 1600 and sizeX 2, the low
// edge is 1600 - 512 = 1088, which falls in tile 2, so the box runs from 1024 to 2047.
void RenderModel::SetFootprint(float x, float, float z, int32_t sizeX, int32_t sizeZ) {
  float ax = x - static_cast<float>(sizeX) * 256.0f;
  float az = z - static_cast<float>(sizeZ) * 256.0f;
  // Floats of 8388608 (2 to the 23rd) and above have no fraction left, so floor has nothing to do
  // there.
  if (std::fabs(ax) < 8388608.0f) ax = std::floor(ax);
  if (std::fabs(az) < 8388608.0f) az = std::floor(az);
  const int32_t tx = TruncateInt(ax) / 512;
  const int32_t tz = TruncateInt(az) / 512;
  footprint[0] = static_cast<float>(tx * 512);
  footprint[1] = static_cast<float>(tz * 512);
  // The far edge is inclusive, hence the -1. The 64-bit sum keeps a large tile number plus the
  // size from overflowing.
  footprint[2] = static_cast<float>((int64_t{tx} + sizeX) * 512 - 1);
  footprint[3] = static_cast<float>((int64_t{tz} + sizeZ) * 512 - 1);
}

// Unlike Scale and FitToGround, this also takes a new serial, even when the model has no meshes.
void RenderModel::SetMeshFlag(uint8_t value) {
  for (MeshHandle& mesh : meshes) mesh->geometry->changed = value;
  for (BillboardHandle& b : billboards) b->geometry->changed = value;
  serial = NextSerial();
}

// Switches only the bit of value 8 in each draw mode and keeps the others.
void RenderModel::SetMeshMark(bool on) {
  for (MeshHandle& mesh : meshes) mesh->drawMode = on ? (mesh->drawMode | 8u) : (mesh->drawMode & ~8u);
  for (BillboardHandle& b : billboards) b->drawMode = on ? (b->drawMode | 8u) : (b->drawMode & ~8u);
}

}  // namespace hlx
