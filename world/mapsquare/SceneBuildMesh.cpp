// The roof labelling, mesh assembly and water steps of SceneBuildJob.
#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "world/mapsquare/SceneBuildJob.h"
#include "world/mapsquare/TileShapeBuilder.h"

namespace hlx {
namespace {

// Bit of a tile's flag byte that HasCellAbove tests: a byte of 6 counts as roofed, a byte of 3
// does not.
constexpr uint8_t kRoofFlag = 4;
// Side of the visit grid in LabelRoofRegions. It covers columns and rows 0 to 64; cells past that
// are neither seeded nor reached by the fill.
constexpr int32_t kVisitSide = 65;

// Layer fields as the shape builders read them.
TilePaint PaintOf(const TileLayer& layer) {
  TilePaint p;
  p.textureId = layer.textureId;
  p.reservedValue = layer.materialValue;
  p.scale = layer.textureScale;
  p.colour = layer.colour;
  p.secondColour = layer.baseColour;
  p.tileInteger = layer.overlayValue;
  p.tileFloat = 0.0f;
  // Collapsed to 0 or 1, so an option byte of 5 blends just as 1 does.
  p.blendFlag = layer.optionByte != 0 ? 1 : 0;
  p.priority = layer.overlayValue;
  // These two bytes come back through RecordOf as blendA and blendB, and AssembleMesh packs their
  // upper halves into one blend byte.
  p.trailingBytes[0] = layer.tintAmount;
  p.trailingBytes[1] = layer.tintValue;
  return p;
}

// Paint and presence come from the block's own layer, but heights, rotation and shape come from
// layer 0. The three blocks of a tile therefore share one geometry and differ only in what is
// painted on it.
void FillBlock(GroundTileBlock& block, const TileLayer& layer, const TileLayer& l0) {
  block.paint = PaintOf(layer);
  block.present = layer.present;
  block.firstHeight = l0.cornerHeight;
  block.secondHeight = l0.surfaceHeight;
  block.rotation = l0.rotation;
  block.builder = &TileShapeFor(l0.shape);
}

// Floor for values a float holds exactly as fractions; larger ones are integral already.
float FloorSmall(float v) { return std::fabs(v) < 8388608.0f ? std::floor(v) : v; }

// Saturates before the cast, because casting an out-of-range float to an integer is undefined. The
// negated comparison also catches NaN, which becomes -32768. Fractions are cut toward zero.
int16_t ToInt16(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(v);
}

// Maps -1..1 to -127..127 and saturates outside the int8 range. NaN fails the first comparison and
// gives -128.
int8_t Scaled127(float v) {
  const float s = 127.0f * v;
  if (!(s > -128.0f)) return -128;
  if (s > 127.0f) return 127;
  return static_cast<int8_t>(s);
}

// Stores a scale in eighths: 1.0 becomes 8 and 0.5 becomes 4. Negative values and NaN give 0, and
// from 31.875 upward the result stays at 255.
uint8_t Scaled8(float v) {
  const float s = 8.0f * v;
  if (!(s > 0.0f)) return 0;
  if (s > 255.0f) return 255;
  return static_cast<uint8_t>(s);
}

// A working copy of one generated vertex. AssembleMesh overrides material fields here because the
// shape builder hands out its vertices as const.
struct GeneratorRecord {
  int32_t materialId;
  uint16_t materialValue;
  float scale;
  uint32_t colour;
  float w;
  uint8_t flag, corner, blendA, blendB;
  float x, y, z, nx, ny, nz;
};

// The initialiser is positional, so its order must follow the member order of GeneratorRecord;
// reordering members of the same type would swap values without an error.
GeneratorRecord RecordOf(const GroundVertex& v) {
  return GeneratorRecord{v.textureId,        v.reservedValue,    v.scale, v.colour, v.tileFloat, v.flagBytes[0],
                         v.flagBytes[1],     v.trailingBytes[0], v.trailingBytes[1], v.x,      v.y,          v.z,
                         v.nx,               v.ny,               v.nz};
}

// Takes a 0..255 channel to linear light with a 2.2 power: 255 gives about 1.0 and 128 gives about
// 0.22.
float Lin(uint32_t channel) { return std::pow(static_cast<float>(channel) * 0.003921569f, 2.2f); }

}  // namespace

// Answers in two steps: first it finds a base level whose tile carries the roof flag, then it
// looks for a present cell on the nearest built level over that base. If level 1 is flagged, level
// 2 is examined; if only level 0 is flagged, a query for level 1 examines level 1 itself.
int32_t SceneBuildJob::HasCellAbove(int32_t level, int32_t x, int32_t z) const {
  if (level == -1 || x < 0 || z < 0) return 0;
  auto roofed = [&](int32_t k) {
    if (k < 0 || k >= kTerrainLevels || !levels[k]) return false;
    const TerrainByteGrid& flags = *levels[k]->tileFlags;
    if (x >= static_cast<int32_t>(flags.size()) || z >= static_cast<int32_t>(flags[x].size())) return false;
    return (flags[x][z] & kRoofFlag) != 0;
  };
  int32_t base;
  // The order decides the base: the asked level wins, then the one below, then level 0. Level 1
  // skips the last test because level 0 was already tried as the one below.
  if (roofed(level)) {
    base = level;
  } else if (level - 1 == -1) {
    return 0;
  } else if (roofed(level - 1)) {
    base = level - 1;
  } else if (level != 1 && roofed(0)) {
    base = 0;
  } else {
    return 0;
  }
  for (int32_t k = base + 1; k < kTerrainLevels; ++k) {
    if (!levels[k]) continue;
    const TerrainCellGrid& cells = *levels[k]->cells;
    if (x >= static_cast<int32_t>(cells.size()) || z >= static_cast<int32_t>(cells[x].size())) continue;
    // The first level whose grid covers the tile settles the answer, even when its cell is absent;
    // higher levels are not consulted.
    return cells[x][z].layers[0].present ? 1 : 0;
  }
  return 0;
}

// Breadth-first fill per level that gives connected roof cells a shared roofRegionId. A cell
// spreads to its four neighbours only if HasCellAbove confirms it from the level below, so a
// region also takes in the non-spreading cells along its edge. AssembleMesh later turns these ids
// into separate vertex runs.
void SceneBuildJob::LabelRoofRegions() {
  const int32_t n = cellsPerSide;
  // One byte per cell serves all the levels: level 1 uses bit 0, level 2 bit 1 and level 3 bit 2.
  std::vector<uint8_t> visit(static_cast<size_t>(kVisitSide * kVisitSide), 0);
  auto visited = [&](int32_t bit, int32_t x, int32_t z) {
    return (visit[static_cast<size_t>(x * kVisitSide + z)] & (1u << bit)) != 0;
  };
  auto mark = [&](int32_t bit, int32_t x, int32_t z) { visit[static_cast<size_t>(x * kVisitSide + z)] |= 1u << bit; };
  for (int32_t d = 1; d < kTerrainLevels; ++d) {
    if (!levels[d] || levels[d]->cells->empty()) continue;
    // Ids restart on each level, so they are unique only within one. They begin at 2 because 0 and
    // 1 already occur as plain region marks.
    nextRegionId = 2;
    const int32_t bit = d - 1;
    TerrainCellGrid& cells = *levels[d]->cells;
    for (int32_t x = 0; x < kVisitSide && x < static_cast<int32_t>(cells.size()); ++x) {
      for (int32_t z = 0; z < kVisitSide && z < static_cast<int32_t>(cells[x].size()); ++z) {
        const TileLayer& seed = cells[x][z].layers[0];
        // Only seeds need mark 1. Neighbours reached by the fill are accepted whatever their mark,
        // as long as they hold an underlay or overlay.
        if (!seed.present || seed.regionMark != 1 || seed.roofRegionId != -1 || visited(bit, x, z)) continue;
        int32_t count = 0;
        std::deque<std::pair<int32_t, int32_t>> queue;
        queue.emplace_back(x, z);
        while (!queue.empty()) {
          const auto [w, c] = queue.front();
          queue.pop_front();
          const int32_t above = HasCellAbove(d - 1, w, c);
          TileLayer& l0 = cells[w][c].layers[0];
          // An empty cell holds neither an underlay nor an overlay: a roof of
          // overlay-only tiles is a region like any other, or it could never
          // be hidden and the player under it would be hidden instead.
          if (!l0.present || (l0.underlayId == -1 && l0.overlayId == -1)) continue;
          l0.roofRegionId = nextRegionId;
          if (w < kVisitSide && c < kVisitSide) mark(bit, w, c);
          ++count;
          // The cell has its id by now but does not pass it on. This is what stops the fill at the
          // roof's edge.
          if (above != 1) continue;
          const int32_t next[4][3] = {{w - 1, c, w > 0}, {w, c + 1, c < n + 1}, {w + 1, c, w < n + 1}, {w, c - 1, c > 0}};
          for (const auto& nb : next) {
            if (!nb[2] || nb[0] >= kVisitSide || nb[1] >= kVisitSide || visited(bit, nb[0], nb[1])) continue;
            // Marked when queued rather than when taken out, so a cell bordering two queued cells
            // enters the queue once.
            mark(bit, nb[0], nb[1]);
            queue.emplace_back(nb[0], nb[1]);
          }
        }
        // A seed without underlay and overlay labels nothing and uses up no id.
        if (count > 0) ++nextRegionId;
      }
    }
  }
}

// Needs the level's cells built and, for roof regions, LabelRoofRegions run beforehand. It writes
// the final region marks back into the cells, then emits triangles grouped by mark. Repeating it
// on the same level yields the same marks, since the roof ids stay in place.
void SceneBuildJob::AssembleMesh(int32_t levelIndex, TerrainMesh& mesh) {
  TerrainLevel& level = *levels[levelIndex];
  TerrainCellGrid& cells = *level.cells;
  const int32_t n = cellsPerSide;
  // Keeps the square 32768 units wide whatever the cell count: 64 cells give 512 units, 32 cells
  // give 1024. The count must be set and divide 64 evenly.
  const int32_t cellSize = (64 / n) * 512;
  const TerrainMaterialMap* materials = Input()->materialMaps[levelIndex].get();

  // 1. The builder context over this level's cells.
  GroundBuildContext context;
  context.n = n;
  context.tileSize = cellSize;
  context.grid.resize(cells.size());
  for (size_t x = 0; x < cells.size(); ++x) {
    context.grid[x].resize(cells[x].size());
    for (size_t z = 0; z < cells[x].size(); ++z) {
      const TerrainCell& cell = cells[x][z];
      GroundTile& tile = context.grid[x][z];
      // Layers 0 to 2 become the tile's blocks. Layer 3 is left out here and is read by
      // BuildWaterMesh instead.
      FillBlock(tile.base, cell.layers[0], cell.layers[0]);
      FillBlock(tile.first, cell.layers[1], cell.layers[0]);
      FillBlock(tile.second, cell.layers[2], cell.layers[0]);
    }
  }
  GroupRecordMap regions;
  // Group 0 exists even when no cell falls into it, so the mesh's records are not empty.
  regions.FindOrAddGroupRecord(0);
  MeshBounds bounds;
  std::vector<TerrainVertex> vertices;
  std::vector<TerrainPosition> positions;
  // Room for four triangles per tile; a tile that yields more only makes the vectors grow.
  vertices.reserve(static_cast<size_t>(12 * n * n));
  positions.reserve(static_cast<size_t>(12 * n * n));
  auto inGrid = [&](int32_t x, int32_t z) {
    return x < static_cast<int32_t>(cells.size()) && z < static_cast<int32_t>(cells[x].size());
  };

  // 2. Region of every present cell.
  int32_t highest = 0;
  // Cells 1 to n belong to the square. The ring at 0 and n + 1 is in the builder context for its
  // neighbours' sake but is not drawn.
  for (int32_t z = 1; z <= n; ++z) {
    for (int32_t x = 1; x <= n; ++x) {
      if (!inGrid(x, z)) continue;
      TileLayer& l0 = cells[x][z].layers[0];
      if (!l0.present) continue;
      if (l0.regionMark == -1) l0.regionMark = 0;
      // A roof id replaces the plain mark, so the loop below can select cells by this one field.
      if (l0.roofRegionId != -1) l0.regionMark = l0.roofRegionId;
      // Roofed cells left without an id (mark 1) are drawn too, even when no
      // cell of the level got an id.
      if (l0.regionMark > highest) highest = l0.regionMark;
      regions.FindOrAddGroupRecord(l0.regionMark).cellCount += 1;
    }
  }

  // 3. Triangles region by region, so each region is one run of vertices.
  for (int32_t r = 0; r <= highest; ++r) {
    SceneGroupRecord* found = regions.Find(r);
    if (found == nullptr) continue;
    SceneGroupRecord& region = *found;
    // A region's vertices run from here for 3 * triangleCount entries: if region 0 holds 100
    // triangles and no cell has mark 1, region 2 starts at vertex 300.
    region.firstVertex = static_cast<int32_t>(vertices.size());
    for (int32_t z = 1; z <= n; ++z) {
      for (int32_t x = 1; x <= n; ++x) {
        if (!inGrid(x, z)) continue;
        TerrainCell& cell = cells[x][z];
        if (!cell.layers[0].present || cell.layers[0].regionMark != r) continue;
        GroundTile& tile = context.grid[x][z];
        TilePaint* first = tile.first.present ? &tile.first.paint : nullptr;
        TilePaint* second = tile.second.present ? &tile.second.paint : nullptr;
        const std::vector<GroundVertex>& made =
            TileShapeFor(cell.layers[0].shape).Build(tile, first, second, x, z, context);
        const size_t triangles = made.size() / 3;
        for (size_t t = 0; t < triangles; ++t) {
          GeneratorRecord rec[3] = {RecordOf(made[3 * t]), RecordOf(made[3 * t + 1]), RecordOf(made[3 * t + 2])};
          if (materials != nullptr) {
            for (auto& g : rec) {
              // Texture -1 has no material. That case, and an id the map lacks, keep the values
              // the shape builder supplied.
              if (g.materialId == -1) continue;
              auto entry = materials->find(g.materialId);
              if (entry == materials->end()) continue;
              g.materialValue = entry->second.materialValue;
              g.flag = entry->second.flagByte;
              g.corner = entry->second.cornerByte;
            }
          }
          // Row k marks the triangle corner that output vertex k stands for. Output 0 is taken
          // from rec[2] and gets {0, 0, 1}, matching the third material, scale and blend value, so
          // the rows must change together with the reversed winding.
          static constexpr uint8_t kBarycentric[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
          for (int32_t k = 0; k < 3; ++k) {
            const GeneratorRecord& g = rec[2 - k];  // reversed winding
            TerrainVertex v{};
            // Takes off the width of the ring cell, so cell 1 starts at 0. The floor comes before
            // the 16-bit conversion because that one cuts toward zero and would treat negative
            // values differently.
            const float fx = FloorSmall(g.x - static_cast<float>(cellSize));
            const float fy = FloorSmall(g.y);
            const float fz = FloorSmall(g.z - static_cast<float>(cellSize));
            // The shift makes a 0..32768 span fit 16 bits: 0 becomes -16383 and 32768 becomes
            // 16385. BuildWaterMesh adds 16383 to undo it, so both places must use the same
            // number.
            v.x = ToInt16(fx - 16383.0f);
            v.y = ToInt16(fy);
            v.z = ToInt16(fz - 16383.0f);
            // All three vertices carry the materials, scales and blends of the whole triangle, in
            // rec order; only position, normal and colour are their own. The third material is
            // split in two bytes: 0x1234 becomes 0x34 and 0x12.
            v.material0 = rec[0].materialValue;
            v.material1 = rec[1].materialValue;
            v.material2Low = rec[2].materialValue & 0xFF;
            v.material2High = rec[2].materialValue >> 8;
            v.nx = Scaled127(g.nx);
            v.ny = Scaled127(g.ny);
            v.nz = Scaled127(g.nz);
            v.w = Scaled127(g.w);
            v.scale0 = Scaled8(rec[0].scale);
            v.scale1 = Scaled8(rec[1].scale);
            v.scale2 = Scaled8(rec[2].scale);
            v.colour[0] = static_cast<uint8_t>(g.colour >> 24);
            v.colour[1] = static_cast<uint8_t>(g.colour >> 16);
            v.colour[2] = static_cast<uint8_t>(g.colour >> 8);
            v.colour[3] = static_cast<uint8_t>(g.colour);
            for (int32_t b = 0; b < 3; ++b) v.corner[b] = kBarycentric[k][b];
            // Keeps the upper four bits of both values: 0xA5 and 0x7C pack to 0xA7.
            for (int32_t b = 0; b < 3; ++b) v.blend[b] = static_cast<uint8_t>((rec[b].blendA & 0xF0) | (rec[b].blendB >> 4));
            // With flag and corner bytes of 0 or 1, bit 0 says that some corner has the flag and
            // bits 1 to 3 hold the corner bytes. One flag plus a set second corner gives 1 + 4 =
            // 5.
            v.flags = static_cast<uint8_t>((rec[0].flag | rec[1].flag | rec[2].flag) + 2 * rec[0].corner +
                                           4 * rec[1].corner + 8 * rec[2].corner);
            vertices.push_back(v);
            positions.push_back(TerrainPosition{v.x, v.y, v.z, {0, 0}});
            // Bounds use the floored coordinates before the 16383 shift, so they are relative to
            // the square's corner.
            bounds.Extend(fx, fy, fz);
          }
          region.triangleCount += 1;
        }
        if (triangles > 0) {
          // Region extents count tiles from 0, without the ring, and ignore cells that produced no
          // triangle.
          region.minX = std::min(region.minX, x - 1);
          region.maxX = std::max(region.maxX, x - 1);
          region.minZ = std::min(region.minZ, z - 1);
          region.maxZ = std::max(region.maxZ, z - 1);
        }
      }
    }
  }

  // 4-8. Grids, bounds, arrays and regions into the mesh.
  mesh.cornerHeights = level.cornerHeights;
  mesh.tileFlags = level.tileFlags;
  if (levelIndex == 0) {
    mesh.surfaceHeights = level.surfaceHeights;
    mesh.waterFlags = level.waterFlags;
  }
  mesh.bounds = bounds;
  mesh.vertices = std::move(vertices);
  mesh.positions = std::move(positions);
  mesh.cellsPerSide = n;
  mesh.cellSize = cellSize;
  mesh.regions = std::move(regions);
  // 9. The first material value that is set.
  mesh.firstMaterialValue = -1;
  if (materials != nullptr) {
    // The map is sorted by id, so the entry with the lowest id wins.
    for (const auto& [id, entry] : *materials) {
      if (entry.value != -1) {
        mesh.firstMaterialValue = entry.value;
        break;
      }
    }
  }
  // 10. Per-cell roof-region ids, kept only when some cell has one.
  auto grid = MakeShared<TerrainByteGrid>();
  bool any = false;
  grid->resize(cells.size());
  for (size_t x = 0; x < cells.size(); ++x) {
    (*grid)[x].assign(cells[x].size(), 0);
    for (size_t z = 0; z < cells[x].size(); ++z) {
      const TileLayer& l0 = cells[x][z].layers[0];
      if (l0.present && l0.roofRegionId > 0) {
        (*grid)[x][z] = static_cast<uint8_t>(l0.roofRegionId);
        any = true;
      }
    }
  }
  // Without a labelled cell the mesh gets an empty reference rather than a grid of zeros, so
  // readers must test it first.
  mesh.regionGrid = any ? grid : SharedRef<TerrainByteGrid>();
}

// Bilinear height at a point given in units from the square's corner. The + 1 skips the ring
// column, and the bit mask for the remainder requires the cell size to be a power of two. With
// cells of 512, x = 768 lies halfway between columns 2 and 3, so heights 100 and 200 give 150.
int32_t SceneBuildJob::InterpolateHeight(const TerrainIntGrid& grid, int32_t x, int32_t z, int32_t c) {
  const int32_t columns = static_cast<int32_t>(grid.size());
  if (columns == 0 || c <= 0) return 0;
  int32_t col = std::max(x / c + 1, 0);
  int32_t next = col + 1;
  // Past the last column both samples fall on it, so the height stays constant there instead of
  // reading outside the grid.
  if (next >= columns) col = next = columns - 1;
  if (col >= columns) col = next = columns - 1;
  // The shorter of the two columns sets the limit, so the row index is valid in both.
  const int32_t rows = static_cast<int32_t>(std::min(grid[col].size(), grid[next].size()));
  if (rows == 0) return 0;
  int32_t row = std::max(z / c + 1, 0);
  int32_t rowNext = row + 1;
  if (rowNext >= rows) row = rowNext = rows - 1;
  const int32_t fx = x & (c - 1);
  const int32_t fz = z & (c - 1);
  const int32_t h0 = (grid[col][row] * (c - fx) + grid[next][row] * fx) / c;
  const int32_t h1 = (grid[col][rowNext] * (c - fx) + grid[next][rowNext] * fx) / c;
  return ((c - fz) * h0 + fz * h1) / c;
}

void SceneBuildJob::WaterFlow(const std::vector<MapVolume>* volumes, int32_t sx, int32_t sz, int32_t q,
                              int16_t& flowX, int16_t& flowZ) {
  flowX = 0;
  flowZ = 0;
  const uint32_t column = static_cast<uint32_t>(sx) / static_cast<uint32_t>(q);
  const uint32_t row = static_cast<uint32_t>(sz) / static_cast<uint32_t>(q);
  // Masking out bit 6 leaves zero for exactly 0 and 64, so points in the first cell column or row,
  // or at index 64, get no flow. With cells of 512, 300 and 32768 are excluded while 600 goes on.
  if ((column & ~64u) == 0 || (row & ~64u) == 0 || volumes == nullptr || volumes->empty()) return;
  float sumX = 0.0f;
  float sumZ = 0.0f;
  int32_t k = 0;
  for (const MapVolume& v : *volumes) {
    const float px = static_cast<float>(sx) - v.positionX;
    const float pz = static_cast<float>(sz) - v.positionZ;
    const float ex = static_cast<float>(v.extentX) / 2.0f;
    const float ez = static_cast<float>(v.extentZ) / 2.0f;
    const float corners[4][3] = {{-ex, 0, -ez}, {-ex, 0, ez}, {ex, 0, ez}, {ex, 0, -ez}};
    float to[4][2];
    const float* u = v.orientation;
    const float w = v.orientation[3];
    for (int32_t i = 0; i < 4; ++i) {
      const float* p = corners[i];
      // Two cross products with the quaternion's vector part rotate the corner. The minus before 2
      // * w below applies the conjugate, that is the inverse turn, and the quaternion must have
      // unit length. Height plays no part in the test.
      const float t[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2], u[0] * p[1] - u[1] * p[0]};
      const float ut[3] = {u[1] * t[2] - u[2] * t[1], u[2] * t[0] - u[0] * t[2], u[0] * t[1] - u[1] * t[0]};
      to[i][0] = p[0] - 2 * w * t[0] + 2 * ut[0] - px;
      to[i][1] = p[2] - 2 * w * t[2] + 2 * ut[2] - pz;
    }
    float sum = 0.0f;
    bool onCorner = false;
    for (int32_t i = 0; i < 4; ++i) {
      const float* a = to[i];
      const float* b = to[(i + 1) & 3];
      const float la = std::sqrt(a[0] * a[0] + a[1] * a[1]);
      const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1]);
      if (la == 0.0f || lb == 0.0f) {
        onCorner = true;  // the point is a corner: on the box
        break;
      }
      // Seen from inside the rectangle, the angles between successive corners add up to a full
      // turn; from outside they add up to less. Rounding can push the cosine just past 1, where
      // acos returns NaN, hence the clamp.
      float cosine = (a[0] * b[0] + a[1] * b[1]) / (la * lb);
      cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
      sum += std::acos(cosine);
    }
    // The limit is 99 percent of a full turn, which leaves room for rounding near the edges.
    if (!onCorner && sum < 6.2203536f) continue;
    // A volume without direction is not counted, so it does not weaken the average of the others.
    if (v.directionX == 0.0f && v.directionZ == 0.0f) continue;
    sumX += v.directionX;
    sumZ += v.directionZ;
    ++k;
  }
  // Averages over the contributing volumes, with 1 as divisor when there are none. Directions (1,
  // 0) and (0, 1) give 2047 / 2, cut to 1023 on both axes.
  const float divisor = k >= 2 ? static_cast<float>(k) : 1.0f;
  flowX = ToInt16(std::trunc(sumX * 2047.0f / divisor));
  flowZ = ToInt16(std::trunc(sumZ * 2047.0f / divisor));
}

// Must follow AssembleMesh for level 0, and run once per mesh: besides filling the water mesh it
// darkens the terrain vertices in place, and a second pass would darken them again.
void SceneBuildJob::BuildWaterMesh(TerrainMesh& level0, WaterMesh& water) {
  const TerrainLevel& level = *levels[0];
  const TerrainCellGrid& cells = *level.cells;
  const TerrainIntGrid& surface = *level.surfaceHeights;
  const int32_t c = level0.cellSize > 0 ? level0.cellSize : kCellSize;
  const std::vector<MapVolume>* volumes = Input()->volumes.get();
  water.vertices.clear();
  water.indices.clear();
  water.vertices.reserve(level0.vertices.size());
  water.indices.reserve(level0.vertices.size());
  auto cellAt = [&](int32_t sx, int32_t sz) -> const TerrainCell* {
    if (cells.empty()) return nullptr;
    const int32_t cx = std::clamp(sx / c + 1, 0, static_cast<int32_t>(cells.size()) - 1);
    if (cells[cx].empty()) return nullptr;
    const int32_t cz = std::clamp(sz / c + 1, 0, static_cast<int32_t>(cells[cx].size()) - 1);
    return &cells[cx][cz];
  };
  const size_t triangles = level0.vertices.size() / 3;
  for (size_t t = 0; t < triangles; ++t) {
    TerrainVertex* tri = &level0.vertices[3 * t];
    const TileLayer* waterLayer = nullptr;
    // The first corner that lies under the surface in a cell with a water layer decides for the
    // whole triangle and supplies its colour. The other corners may be above the water.
    for (int32_t i = 0; i < 3 && waterLayer == nullptr; ++i) {
      const int32_t sx = tri[i].x + 16383;
      const int32_t sz = tri[i].z + 16383;
      const TerrainCell* cell = cellAt(sx, sz);
      if (cell != nullptr && cell->layers[3].present && InterpolateHeight(surface, sx, sz, c) > tri[i].y) {
        waterLayer = &cell->layers[3];
      }
    }
    if (waterLayer == nullptr) continue;
    // 16-bit indices: a square that somehow outgrows them keeps what fits.
    if (water.vertices.size() + 3 > 65536) break;
    const uint32_t colour = waterLayer->colour;
    // The fourth channel is not converted; it goes into the water vertex unchanged.
    const float lin[3] = {Lin((colour >> 24) & 0xFF), Lin((colour >> 16) & 0xFF), Lin((colour >> 8) & 0xFF)};
    const uint16_t base = static_cast<uint16_t>(water.vertices.size());
    for (int32_t i = 0; i < 3; ++i) {
      TerrainVertex& v = tri[i];
      const int32_t sx = v.x + 16383;
      const int32_t sz = v.z + 16383;
      const int32_t height = InterpolateHeight(surface, sx, sz, c);
      WaterVertex wv{};
      wv.x = v.x;
      wv.z = v.z;
      wv.surface = static_cast<int16_t>(height);
      // Stays negative for a corner above the surface. Only the terrain darkening below uses the
      // value cut off at zero.
      wv.depth = static_cast<int16_t>(static_cast<int16_t>(height) - v.y);
      for (int32_t k = 0; k < 3; ++k) wv.colour[k] = static_cast<uint8_t>(255.0f * lin[k]);
      wv.colour[3] = static_cast<uint8_t>(colour);
      water.bounds.Extend(static_cast<float>(sx), static_cast<float>(wv.surface), static_cast<float>(sz));
      // A vertex at or above the surface is not under water: no depth, no darkening.
      const int16_t depth = wv.depth > 0 ? wv.depth : 0;
      // Replaces the value AssembleMesh stored with half the depth: 100 gives 50, and from 254 on
      // it stays at 127.
      v.w = static_cast<int8_t>(std::min(depth / 2, 127));
      if (depth > 0) {
        const float f = 4096.0f / static_cast<float>(depth);
        for (int32_t k = 0; k < 3; ++k) {
          // Darkening starts once the depth exceeds 4096 times the channel's linear water colour.
          // At 0.5 that is 2048; at depth 8192 the factor is 0.25, so a channel of 200 drops to
          // 50.
          v.colour[k] = static_cast<uint8_t>(static_cast<float>(v.colour[k]) * std::min(lin[k] * f, 1.0f));
        }
      }
      WaterFlow(volumes, sx, sz, c, wv.flowX, wv.flowZ);
      water.vertices.push_back(wv);
      water.indices.push_back(static_cast<uint16_t>(base + i));
    }
  }
}

}  // namespace hlx
