/*
 * Turns terrain files into levels of cells and heights, and the levels into terrain meshes and a
 * water mesh. Decoded squares and built levels stay on the job, so a later run only makes new
 * meshes. Levels are built from the lowest up, because heights and roof marks on one level depend
 * on those below. Within a level the tiles are filled first, then the split diagonals are chosen,
 * and last the gaps and far border of a ring layout are closed.
 */
#include "world/mapsquare/SceneBuildJob.h"

#include <cstdlib>

#include "core/image/Colour.h"
#include "core/memory/FixedPool.h"
#include "definitions/types/GroundDefinitions.h"
#include "world/mapsquare/GroundLevelGrids.h"
#include "world/mapsquare/TileShapeBuilder.h"

namespace hlx {
namespace {

// The side includes one border tile at each end: the square's own tiles are 1 to 64, the border 0
// and 65.
constexpr int32_t kSide = kTerrainTileSide;
constexpr uint8_t kRoofFlag = 4;

template <typename T>
SharedRef<std::vector<std::vector<T>>> NewGrid(int32_t columns, int32_t rows, T value) {
  return MakeShared<std::vector<std::vector<T>>>(static_cast<size_t>(columns),
                                                   std::vector<T>(static_cast<size_t>(rows), value));
}

// These values are what a tile without a source keeps, because FillTile returns early for it: a
// present, full-shaped layer 0 with no texture and no colour.
void ResetLayer0(TerrainCell& cell) {
  TileLayer& l0 = cell.layers[0];
  l0.present = 1;
  l0.textureId = -1;
  l0.textureScale = -1.0f;
  l0.colour = 0;
  l0.baseColour = 0;
  l0.cornerHeight = 0;
  l0.isWater = 0;
  l0.rotation = 0;
  l0.shape = kFullTileShape;
  l0.overlayId = -1;
  cell.layers[1].present = 0;
  cell.layers[2].present = 0;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

using SceneBuildResultPool = FixedPool<SceneBuildResult, 16>;
using TerrainMeshPool = FixedPool<TerrainMesh, 64>;
using TerrainLevelPool = FixedPool<TerrainLevel, 64>;
using WaterMeshPool = FixedPool<WaterMesh, 32>;

const AssetStatus& SceneBuildJob::Run(void* /*context*/) {
  // 1. Nothing to build from: an empty result ends the request with an error.
  const SceneBuildInput* in = Input();
  result.Reset();
  if (in == nullptr || in->terrainFiles.empty()) return kAssetDone;
  // 2. Decode once; a second run reuses the squares.
  if (squares.size() != in->terrainFiles.size()) {
    // A failed decode leaves the squares empty, so the sizes still differ and a later run decodes
    // again.
    if (!DecodeTerrainFiles()) return kAssetDone;
  }
  // 3. Build once; a second run reuses the levels.
  if (!levelsBuilt) {
    if (!BuildTerrainLevels()) return kAssetDone;
    LabelRoofRegions();
    // Set only once both steps are through, so a build that failed part way is started again by
    // the next run.
    levelsBuilt = true;
  }
  // 4-6. Fresh meshes from the levels, then the water over level 0.
  SharedRef<SceneBuildResult> out = SceneBuildResultPool::Acquire();
  if (!out) return kAssetDone;
  for (int32_t level = 0; level < kTerrainLevels; ++level) {
    // A level that had no source was dropped by the build, and its mesh slot stays empty.
    if (!levels[level]) continue;
    SharedRef<TerrainMesh> mesh = TerrainMeshPool::Acquire();
    if (!mesh) return kAssetDone;
    out->meshes[level] = mesh;
    AssembleMesh(level, *mesh);
  }
  if (out->meshes[0]) {
    SharedRef<WaterMesh> water = WaterMeshPool::Acquire();
    if (!water) return kAssetDone;
    out->water = water;
    BuildWaterMesh(*out->meshes[0], *water);
  }
  // 7. Publish.
  result = SharedRef<AssetObject>(out);
  return kAssetDone;
}

// Squares keep the order of the files, which the layout's source square numbers rely on. Must run
// before BuildTerrainLevels, which takes its cell count from here.
bool SceneBuildJob::DecodeTerrainFiles() {
  const SceneBuildInput* in = Input();
  cellsPerSide = kCellsPerSide;
  tilesPerCell = 1;
  squares.assign(in->terrainFiles.size(), TerrainSquare{});
  for (size_t j = 0; j < in->terrainFiles.size(); ++j) {
    const auto& file = in->terrainFiles[j];
    if (!DecodeTerrainFile(file.data(), file.size(), squares[j])) {
      // All or nothing: one bad file discards the squares already decoded.
      squares.clear();
      return false;
    }
  }
  return true;
}

// A non-zero w gives the plain height in steps of 32, so h = 3 gives 96. Otherwise the height is
// worked out against the lower levels, which must therefore be finished.
int32_t SceneBuildJob::TileCornerHeight(int32_t level, int32_t x, int32_t z, uint8_t h, uint8_t w) const {
  // Water tiles keep their own height; the rest stand on the nearest lower level.
  if (w) return h != 0 ? h * 32 : 0;
  return LevelHeightOffset(levels, level, x, z, h);
}

bool SceneBuildJob::BuildTerrainLevels() {
  const SceneBuildInput* in = Input();
  const TerrainRegionLayout* layout = in->layout.get();
  underlays_ = in->underlayDefinitions;
  overlays_ = in->overlayDefinitions;
  // The option is written into the job's own lists; the input is only read.
  for (auto& u : underlays_) u.optionByte = in->definitionOption;
  for (auto& o : overlays_) o.optionByte = in->definitionOption;
  // Checked once up front, because FillTile indexes the squares and levels with these values
  // unchecked. A source level of -1 means the chunk is empty.
  if (layout != nullptr) {
    // Every chunk cell must name a square and level the job has.
    for (const auto& lvl : layout->levels) {
      for (const auto& column : lvl) {
        for (const auto& cell : column) {
          if (cell.sourceLevel == -1) continue;
          if (cell.sourceLevel < 0 || cell.sourceLevel >= kTerrainLevels || cell.sourceSquare >= squares.size()) {
            return false;
          }
        }
      }
    }
  }
  if (squares.empty()) return false;
  const int32_t cellSide = cellsPerSide + 2;
  for (int32_t i = 0; i < kTerrainLevels; ++i) {
    SharedRef<TerrainLevel> level = TerrainLevelPool::Acquire();
    if (!level) return false;
    // Stored before it is filled, since FillTile and the closing steps reach the level through
    // this array.
    levels[i] = level;
    level->cells = MakeShared<TerrainCellGrid>(static_cast<size_t>(cellSide),
                                               std::vector<TerrainCell>(static_cast<size_t>(cellSide)));
    level->cornerHeights = NewGrid<int32_t>(kSide, kSide, 0);
    level->tileFlags = NewGrid<uint8_t>(kSide, kSide, 0);
    if (i == 0) {
      level->surfaceHeights = NewGrid<int32_t>(kSide, kSide, 0);
      level->waterFlags = NewGrid<uint8_t>(kSide, kSide, 0);
    }
    bool anySource = false;
    for (int32_t x = 0; x < kSide; ++x) {
      for (int32_t z = 0; z < kSide; ++z) FillTile(i, x, z, anySource);
    }
    // Needs the whole level filled, as each cell is compared with neighbours on all sides.
    ChooseSplitDiagonals(*level);
    if (!anySource) {
      // Dropping the level makes later steps see a null and look further down, instead of reading
      // a floor of zeroes.
      levels[i].Reset();
      continue;
    }
    // Closing a ring layout's gaps now, before the next level reads this
    // one's heights, keeps levels above a hole from standing on zeroes.
    if (layout != nullptr && layout->ringFilled) {
      CloseRingGaps(i);
      CloseFarBorder(i);
    }
  }
  return true;
}

// Fills one tile's heights, flags and cell. Two source tiles are used: f for flags and layers, h
// for heights and water; they differ only in a rotated chunk. An early return leaves zeroes and
// the reset cell behind.
void SceneBuildJob::FillTile(int32_t i, int32_t x, int32_t z, bool& anySource) {
  const SceneBuildInput* in = Input();
  TerrainLevel& level = *levels[i];
  (*level.cornerHeights)[x][z] = 0;
  (*level.tileFlags)[x][z] = 0;
  if (i == 0) {
    (*level.surfaceHeights)[x][z] = 0;
    (*level.waterFlags)[x][z] = 0;
  }
  // With N = 64 every tile is its own cell, so every tile resets its cell.
  TerrainCell& cell = (*level.cells)[x][z];
  ResetLayer0(cell);

  const TerrainTile* f = nullptr;
  const TerrainTile* h = nullptr;
  int32_t rotation = 0;
  const TerrainRegionLayout* layout = in->layout.get();
  if (layout == nullptr) {
    const TerrainTileGrid& grid = squares[0].levels[i];
    if (grid.empty()) return;
    f = h = &grid[x][z];
  } else {
    const bool ring = layout->ringFilled != 0;
    // Adding 7 puts tiles 1 to 8 in chunk 1 and tiles 57 to 64 in chunk 8. With a ring, tile 0
    // gives 7, the last tile of chunk 0, and tile 65 gives 72, the first of chunk 9. Without one,
    // both are clamped into chunks 1 and 8.
    const int32_t lo = ring ? 7 : 8;
    const int32_t hi = ring ? 72 : 71;
    const int32_t px = Clamp(x + 7, lo, hi);
    const int32_t pz = Clamp(z + 7, lo, hi);
    const TerrainChunkCell& chunk = layout->levels[i][px >> 3][pz >> 3];
    if (chunk.sourceLevel == -1) return;
    const TerrainTileGrid& grid = squares[chunk.sourceSquare].levels[chunk.sourceLevel];
    if (grid.empty()) return;
    const int32_t dx = px & 7;
    const int32_t dz = pz & 7;
    rotation = chunk.rotation & 3;
    // sx and sz name the source tile; ax and az step to the source corner that becomes this tile's
    // low corner after the turn. Rotation 1 at (2, 5) reads tile (2, 2) and takes its height from
    // (3, 2). At dz = 0 the corner would be at 8, outside the chunk, so no step is made.
    int32_t sx = dx, sz = dz, ax = 0, az = 0;
    switch (rotation) {
      case 1:
        sx = 7 - dz;
        sz = dx;
        ax = dz != 0 ? 1 : 0;
        break;
      case 2:
        sx = 7 - dx;
        sz = 7 - dz;
        ax = dx != 0 ? 1 : 0;
        az = dz != 0 ? 1 : 0;
        break;
      case 3:
        sx = dz;
        sz = 7 - dx;
        az = dx != 0 ? 1 : 0;
        break;
      default:
        break;
    }
    // Without a ring the clamp made border tiles repeat the edge tile, so this steps one tile
    // outwards. For an unrotated chunk whose origin is 24, x = 0 reads column 24, just before the
    // chunk's first column, 25.
    const int32_t ex = ring ? 0 : (x == 0 ? -1 : (x == kSide - 1 ? 1 : 0));
    const int32_t ez = ring ? 0 : (z == 0 ? -1 : (z == kSide - 1 ? 1 : 0));
    // Only the chunk inside the source square counts; unsigned so that any value wraps, never overflows.
    const uint32_t ox = static_cast<uint32_t>(chunk.sourceChunkX) * 8u;
    const uint32_t oz = static_cast<uint32_t>(chunk.sourceChunkZ) * 8u;
    // The mask gives 0 to 63 and the 1 skips the source's border, so with the edge step the index
    // stays within 0 to 65.
    auto index = [](int32_t edge, uint32_t origin, int32_t offset) {
      return static_cast<size_t>(1 + edge + static_cast<int32_t>((origin + static_cast<uint32_t>(offset)) & 63u));
    };
    f = &grid[index(ex, ox, sx)][index(ez, oz, sz)];
    h = &grid[index(ex, ox, sx + ax)][index(ez, oz, sz + az)];
  }
  anySource = true;
  const TerrainTile& t = *f;
  // The surface and water grids exist on level 0 only, so water counts there only.
  const uint8_t water = i == 0 ? h->hasWater : 0;
  const int32_t corner = TileCornerHeight(i, x, z, h->height, water);
  (*level.cornerHeights)[x][z] = corner;
  (*level.tileFlags)[x][z] = f->flags;
  int32_t surface = 0;
  // For water the height counts downwards from the surface: a surface of 320 and a height of 3
  // leave a bottom at 320 - 96 = 224. Dry tiles on level 0 use the corner as their surface.
  if (water) {
    surface = TileCornerHeight(i, x, z, h->surfaceHeight, 0);
    (*level.surfaceHeights)[x][z] = surface;
    (*level.waterFlags)[x][z] = 1;
    (*level.cornerHeights)[x][z] = surface - corner;
  } else if (i == 0) {
    (*level.surfaceHeights)[x][z] = corner;
  }
  TileLayer& l0 = cell.layers[0];
  l0.regionMark = 0;
  // Marks the tile when at least one lower level has the roof flag at the same place; dropped
  // levels are passed over.
  for (int32_t k = i - 1; k >= 0 && i >= 1; --k) {
    if (levels[k] && ((*levels[k]->tileFlags)[x][z] & kRoofFlag) != 0) l0.regionMark = 1;
  }
  l0.cornerHeight = corner;
  if (water) {
    l0.surfaceHeight = surface;
    l0.isWater = 1;
    l0.cornerHeight = surface - corner;
  }
  FillCellLayers(cell, t, rotation);
}

// Picks the diagonal along which each unsplit tile is divided. Only inner cells are visited, so
// the eight neighbours exist. The loop writes just the rotation, which it never reads from a
// neighbour, so the visiting order does not matter.
void SceneBuildJob::ChooseSplitDiagonals(TerrainLevel& level) {
  TerrainCellGrid& cells = *level.cells;
  const int32_t columns = static_cast<int32_t>(cells.size());
  for (int32_t cx = 1; cx <= columns - 2; ++cx) {
    const int32_t rows = static_cast<int32_t>(cells[cx].size());
    for (int32_t cz = 1; cz <= rows - 2; ++cz) {
      TileLayer& l0 = cells[cx][cz].layers[0];
      if (!l0.present || TileShapeFor(l0.shape).SplitFlag()) continue;
      auto s = [&](int32_t dx, int32_t dz) {
        return cells[cx + dx][cz + dz].layers[0].underlayId == l0.underlayId ? 1 : -1;
      };
      // Each sum compares the three neighbours around one corner with the three around the
      // opposite one, counting 1 for the same underlay and -1 for another. If only (-1, -1)
      // differs, a = |1 - 3| = 2 and b = 0, so the rotation is 0.
      int32_t a = std::abs((s(-1, -1) + s(0, -1) + s(-1, 0)) - (s(1, 1) + s(1, 0) + s(0, 1)));
      int32_t b = std::abs((s(1, -1) + s(0, -1) + s(1, 0)) - (s(-1, 1) + s(0, 1) + s(-1, 0)));
      // On a tie the heights decide: the diagonal whose two ends are closer in height wins. With a
      // rise of 0 one way and 64 the other, a = 0 is below b and the rotation is 1. A second tie
      // gives 0.
      if (a == b) {
        auto h = [&](int32_t dx, int32_t dz) { return cells[cx + dx][cz + dz].layers[0].cornerHeight; };
        a = std::abs(h(0, 0) - h(1, 1));
        b = std::abs(h(1, 0) - h(0, 1));
      }
      l0.rotation = a < b ? 1 : 0;
    }
  }
}

// Copies a tile's height and cell within one level, and on level 0 the surface height too, so that
// the grids and the cells stay in step.
void SceneBuildJob::CopyTileFrom(int32_t k, int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ) {
  TerrainLevel& level = *levels[k];
  const int32_t height = (*level.cornerHeights)[fromX][fromZ];
  (*level.cornerHeights)[toX][toZ] = height;
  TerrainGrid::CopyTile(levels, k, fromX, fromZ, toX, toZ, height);
  if (k == 0) (*level.surfaceHeights)[toX][toZ] = (*level.surfaceHeights)[fromX][fromZ];
}

void SceneBuildJob::CloseRingGaps(int32_t k) {
  const TerrainRegionLayout& layout = *Input()->layout;
  const TerrainIntGrid& ch = *levels[k]->cornerHeights;
  const TerrainLevel* lower = k > 0 ? levels[k - 1].get() : nullptr;
  // False when there is no level directly below, so the branches that follow test for that case on
  // their own.
  auto differs = [&](int32_t x, int32_t z) { return lower != nullptr && ch[x][z] != (*lower->cornerHeights)[x][z]; };
  for (int32_t c = 1; c <= 8; ++c) {
    for (int32_t r = 1; r <= 8; ++r) {
      if (layout.levels[k][c][r].sourceLevel != -1) continue;
      const int32_t x0 = 8 * c - 7;
      const int32_t z0 = 8 * r - 7;
      if (c > 1) {
        // A tile holds the height of its low corner, so the first column of an empty chunk is the
        // far edge of the chunk before it. The tile at z0 is left out because up to three chunks
        // meet there.
        for (int32_t z = z0 + 1; z <= 8 * r; ++z) CopyTileFrom(k, x0 - 1, z, x0, z);
      }
      if (r > 1) {
        for (int32_t x = x0 + 1; x <= 8 * c; ++x) CopyTileFrom(k, x, z0 - 1, x, z0);
      }
      // The shared corner tries the neighbour in x, then in z, then the diagonal one. On level 0 a
      // height of 0 counts as nothing to copy; higher up, a height equal to the level below does.
      if (k == 0) {
        if (c > 1 && ch[x0 - 1][z0] != 0) {
          CopyTileFrom(k, x0 - 1, z0, x0, z0);
        } else if (r > 1 && ch[x0][z0 - 1] != 0) {
          CopyTileFrom(k, x0, z0 - 1, x0, z0);
        } else if (c > 1 && r > 1 && ch[x0 - 1][z0 - 1] != 0) {
          CopyTileFrom(k, x0 - 1, z0 - 1, x0, z0);
        }
      } else if (c > 1 && (lower == nullptr || differs(x0 - 1, z0))) {
        CopyTileFrom(k, x0 - 1, z0, x0, z0);
      } else if (r > 1) {
        // Reached without a lower level only when c is 1, and then the z neighbour is copied
        // unseen. Otherwise it must differ from the level below, or the diagonal neighbour gets
        // its turn.
        if ((c > 1 || lower != nullptr) && !differs(x0, z0 - 1)) {
          if (c > 1 && differs(x0 - 1, z0 - 1)) CopyTileFrom(k, x0 - 1, z0 - 1, x0, z0);
        } else {
          CopyTileFrom(k, x0, z0 - 1, x0, z0);
        }
      }
    }
  }
}

// Repeats row and column 64 in the border at 65, then settles the corner (65, 65). The loops must
// come first, since two of the corner's three candidates are border tiles they write.
void SceneBuildJob::CloseFarBorder(int32_t k) {
  TerrainLevel& level = *levels[k];
  TerrainIntGrid& ch = *level.cornerHeights;
  for (int32_t x = 1; x <= 64; ++x) {
    ch[x][65] = ch[x][64];
    TerrainGrid::PadRow(levels, k, x, x, ch[x][65]);
    if (k == 0) (*level.surfaceHeights)[x][65] = (*level.surfaceHeights)[x][64];
  }
  for (int32_t z = 1; z <= 64; ++z) {
    ch[65][z] = ch[64][z];
    TerrainGrid::PadColumn(levels, k, z, z, ch[65][z]);
    if (k == 0) (*level.surfaceHeights)[65][z] = (*level.surfaceHeights)[64][z];
  }
  static constexpr int32_t kCorner[3][2] = {{64, 65}, {65, 64}, {64, 64}};
  if (k == 0) {
    for (const auto& p : kCorner) {
      if (ch[p[0]][p[1]] == 0) continue;
      ch[65][65] = ch[p[0]][p[1]];
      (*level.surfaceHeights)[65][65] = (*level.surfaceHeights)[p[0]][p[1]];
      TerrainGrid::CopyTile(levels, k, p[0], p[1], 65, 65, ch[65][65]);
      return;
    }
    return;
  }
  // Looks for the nearest level that still exists: if level 2 was dropped, level 3 is compared
  // with level 1.
  int32_t reference = -1;
  for (int32_t m = k - 1; m >= 0; --m) {
    if (levels[m]) {
      reference = m;
      break;
    }
  }
  if (reference < 0) return;  // no level below to compare with
  const TerrainIntGrid& ref = *levels[reference]->cornerHeights;
  for (const auto& p : kCorner) {
    // A height equal to the reference level's is taken as no height of this level's own, so the
    // next candidate is tried.
    if (ch[p[0]][p[1]] == ref[p[0]][p[1]]) continue;
    ch[65][65] = ch[p[0]][p[1]];
    TerrainGrid::CopyTile(levels, k, p[0], p[1], 65, 65, ch[65][65], reference);
    return;
  }
}

// Spreads a tile's underlays and overlays over the cell's layers. A full tile uses layer 0 alone,
// a shaped one puts its two sides in layers 1 and 2, and the water overlay goes to layer 3.
void SceneBuildJob::FillCellLayers(TerrainCell& cell, const TerrainTile& t, int32_t chunkRotation) {
  TileLayer& l0 = cell.layers[0];
  auto findUnderlay = [&](int32_t id) -> const TerrainUnderlay* {
    if (id == -1) return nullptr;
    for (const auto& u : underlays_) {
      if (u.id == id) return &u;
    }
    return nullptr;
  };
  auto findOverlay = [&](int32_t id) -> const TerrainOverlay* {
    if (id == -1) return nullptr;
    for (const auto& o : overlays_) {
      if (o.id == id) return &o;
    }
    return nullptr;
  };
  const TerrainUnderlay* a = findUnderlay(t.underlayId);
  const TerrainUnderlay* d = findUnderlay(t.secondUnderlayId);
  const TerrainOverlay* b = findOverlay(t.overlayId);
  const TerrainOverlay* c = findOverlay(t.waterOverlayId);
  // The ids are stored before the check below, so a tile that stops there still takes part in the
  // diagonal choice with its underlay.
  if (a != nullptr) l0.underlayId = a->id;
  if (b != nullptr) l0.overlayId = b->id;
  // An id that is set but not found in the lists ends the tile here, with its layers uncoloured.
  if ((t.underlayId != -1 && a == nullptr) || (t.secondUnderlayId != -1 && d == nullptr) ||
      (t.overlayId != -1 && b == nullptr) || (t.waterOverlayId != -1 && c == nullptr)) {
    return;
  }
  // Done before the next return, so a tile with water but neither underlay nor overlay still gets
  // its water layer.
  if (c != nullptr) {
    cell.layers[3].present = 1;
    cell.layers[3].colour = c->colour;
    cell.layers[3].baseColour = c->colour;
  }
  if (a == nullptr && b == nullptr) return;
  if (b == nullptr) {
    SetUnderlayLayer(l0, *a, t.colourHsl);
    return;
  }
  l0.shape = t.shape == kNoTileShape ? kFullTileShape : t.shape;
  if (l0.shape == kFullTileShape) {
    SetOverlayLayer(l0, *b);
    return;
  }
  cell.layers[1] = TileLayer{};
  cell.layers[2] = TileLayer{};
  // With two underlays the overlay supplies only the id, shape and rotation, and the underlays
  // colour both sides. Otherwise the overlay colours layer 1, and layer 2 is present only if there
  // is an underlay.
  if (a != nullptr && d != nullptr) {
    SetUnderlayLayer(cell.layers[1], *d, t.colourHsl);
    SetUnderlayLayer(cell.layers[2], *a, t.colourHsl);
    cell.layers[1].present = 1;
    cell.layers[2].present = 1;
  } else {
    SetOverlayLayer(cell.layers[1], *b);
    cell.layers[1].present = 1;
    if (a != nullptr) {
      SetUnderlayLayer(cell.layers[2], *a, t.colourHsl);
      cell.layers[2].present = 1;
    }
  }
  // The chunk's turn is added to the tile's own, modulo four: 3 + 2 = 5 gives 1.
  l0.rotation = (chunkRotation + t.overlayRotation) & 3;
}

bool SceneBuildJob::SetUnderlayLayer(TileLayer& layer, const TerrainUnderlay& a, uint16_t hsl) const {
  layer.textureId = a.textureId;
  const TextureTint* tint = nullptr;
  if (a.textureId != -1) {
    auto it = Input()->textureTints.find(a.textureId);
    if (it != Input()->textureTints.end()) tint = &it->second;
  }
  // Scales the seven lightness bits by 74 / 127 and keeps the hue and saturation bits: 127 becomes
  // 74, and 64 becomes 37.
  const uint32_t index = (hsl & ~127u & 0xFFFFu) | ((hsl & 127u) * 74u / 127u);
  const int32_t* palette = BuildHslPalette();
  // Colours are packed with red, green and blue above an opaque low byte: 0x102030 becomes
  // 0x102030FF. Without a palette the result is opaque black.
  layer.baseColour = palette != nullptr ? ((static_cast<uint32_t>(palette[index]) & 0xFFFFFFu) << 8) | 0xFFu : 0xFFu;
  uint32_t colour = layer.baseColour;
  if (tint != nullptr && tint->tinted) {
    // The float form is inverted before scaling: 0.25 gives 0.75 * 255, cut to 191.
    const int32_t amount =
        tint->amountFromFloat ? static_cast<int32_t>((1.0f - tint->floatAmount) * 255.0f) : tint->amount;
    // The blend works without the low byte, which is put back afterwards. baseColour keeps the
    // untinted colour.
    colour = ((BlendColour(layer.baseColour >> 8, 74, amount, tint->tintValue) & 0xFFFFFFu) << 8) | 0xFFu;
    layer.tintAmount = static_cast<uint8_t>(amount);
    layer.tintKind = tint->tintKind;
    layer.tintValue = tint->tintValue;
  }
  layer.colour = colour;
  layer.textureScale = a.textureScale;
  layer.optionByte = a.optionByte;
  layer.overlayValue = 0;
  return a.textureId != -1;
}

// Like the underlay version, but the colour comes ready packed from the definition and its low
// byte survives the tint instead of being forced to 0xFF. Returns whether the overlay has a
// texture.
bool SceneBuildJob::SetOverlayLayer(TileLayer& layer, const TerrainOverlay& b) const {
  layer.textureId = b.textureId;
  const TextureTint* tint = nullptr;
  if (b.textureId != -1) {
    auto it = Input()->textureTints.find(b.textureId);
    if (it != Input()->textureTints.end()) tint = &it->second;
  }
  layer.baseColour = b.colour;
  uint32_t colour = b.colour;
  if (tint != nullptr && tint->tinted) {
    const int32_t amount =
        tint->amountFromFloat ? static_cast<int32_t>((1.0f - tint->floatAmount) * 255.0f) : tint->amount;
    colour = ((BlendColour(b.colour >> 8, 74, amount, tint->tintValue) & 0xFFFFFFu) << 8) | (b.colour & 0xFFu);
    layer.tintAmount = static_cast<uint8_t>(amount);
    layer.tintKind = tint->tintKind;
    layer.tintValue = tint->tintValue;
  }
  layer.colour = colour;
  layer.textureScale = b.textureScale;
  layer.overlayValue = b.overlayValue;
  // Here the option byte acts as a switch for the definition's own value; an underlay passes the
  // byte on as it is.
  layer.optionByte = b.optionByte ? b.optionValue : 0;
  return b.textureId != -1;
}

}  // namespace hlx
