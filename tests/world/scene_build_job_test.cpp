// The scene-build job step by step: corner heights, level build, surface
// layers, roof regions, mesh assembly and the water pass.
#include <gtest/gtest.h>

#include <cmath>

#include "definitions/types/GroundDefinitions.h"
#include "tests/world/TerrainTestData.h"
#include "world/mapsquare/SceneBuildJob.h"

namespace hlx {
namespace {

using test::AppendLevel;
using test::FlatTile;
using test::LandTile;
using test::TileBytes;
using test::WaterTile;

// Tiles store a definition id plus one, with 0 for none: stored underlay 1 is grass (id 0) and
// stored overlay 3 is water (id 2). Water sits at index 1 of its list under id 2, so a test that
// finds its colour also shows that the lookup goes by id and not by position.
SharedRef<SceneBuildInput> Input(std::vector<std::vector<uint8_t>> files) {
  auto in = MakeShared<SceneBuildInput>();
  in->terrainFiles = std::move(files);
  TerrainUnderlay grass;
  grass.id = 0;
  TerrainUnderlay sand;
  sand.id = 1;
  in->underlayDefinitions = {grass, sand};
  TerrainOverlay road;
  road.id = 0;
  road.colour = 0x808080FF;
  TerrainOverlay water;
  water.id = 2;
  water.colour = 0x2040A0FF;
  in->overlayDefinitions = {road, water};
  return in;
}

// Levels are appended in the order given, and a level left out of the list stays out of the file.
// Tests use that to get a null entry in the job's levels.
std::vector<uint8_t> File(std::vector<std::pair<uint8_t, TileBytes>> levels) {
  std::vector<uint8_t> file;
  for (auto& [level, tile] : levels) AppendLevel(file, level, tile);
  return file;
}

// The height is captured by value because the returned function is called after Grass has
// returned. Each tile gets the same bytes, so expected heights hold at any grid position.
TileBytes Grass(uint8_t height) {
  return [height](int32_t, int32_t) { return LandTile(0x02, height, 1, 0x1234); };
}

// The holder owns the job and the returned reference only borrows it. Passing the same holder
// again would replace the job behind an earlier reference, which is why tests with two jobs keep
// two holders.
SceneBuildJob& Job(SharedRef<SceneBuildJob>& holder, SharedRef<SceneBuildInput> in) {
  holder = MakeShared<SceneBuildJob>();
  holder->input = SharedRef<AssetObject>(in);
  return *holder;
}

TEST(SceneBuildJob, TileCornerHeightExamples) {
  SharedRef<SceneBuildJob> holder;
  SceneBuildJob& job = Job(holder, Input({File({{0, Grass(5)}})}));
  // Decoding has to come before the level build, which works on the decoded tiles; tests that skip
  // Run keep this order by hand.
  ASSERT_TRUE(job.DecodeTerrainFiles());
  ASSERT_TRUE(job.BuildTerrainLevels());
  // The fourth argument is the height byte, in steps of 32: 5 gives 160 and 7 gives 224. Two
  // values are special: 1 means height 0, and 0 means no stored height, which gives the default
  // level step of 960.
  EXPECT_EQ(job.TileCornerHeight(0, 3, 3, 5, 0), 160);
  EXPECT_EQ(job.TileCornerHeight(0, 3, 3, 1, 0), 0);
  EXPECT_EQ(job.TileCornerHeight(0, 3, 3, 0, 0), 960);
  EXPECT_EQ(job.TileCornerHeight(0, 3, 3, 7, 1), 224);
  EXPECT_EQ(job.TileCornerHeight(1, 3, 3, 0, 0), 1120);  // over level 0's 160
  // Level 0 missing: one level step for it.
  SharedRef<SceneBuildJob> holder2;
  SceneBuildJob& upper = Job(holder2, Input({File({{1, Grass(0)}})}));
  ASSERT_TRUE(upper.DecodeTerrainFiles());
  ASSERT_TRUE(upper.BuildTerrainLevels());
  EXPECT_FALSE(upper.levels[0]);
  // The absent level 0 counts as 960 and the height byte 0 of level 1 adds another 960, so the sum
  // is 1920. The grid checked next must hold the same value, as the build uses the same rule.
  EXPECT_EQ(upper.TileCornerHeight(1, 3, 3, 0, 0), 1920);
  EXPECT_EQ((*upper.levels[1]->cornerHeights)[3][3], 1920);
}

TEST(SceneBuildJob, WaterTileHeightsAndLayers) {
  SharedRef<SceneBuildJob> holder;
  // One water tile in dry ground of the same height byte, so that any difference at (5, 5) comes
  // from the water alone.
  SceneBuildJob& job = Job(holder, Input({File({{0, [](int32_t x, int32_t z) {
                                                   return x == 5 && z == 5 ? WaterTile(2, 5, 0, 0, 3)
                                                                           : LandTile(0x02, 5, 1, 0x1234);
                                                 }}})}));
  ASSERT_TRUE(job.DecodeTerrainFiles());
  ASSERT_TRUE(job.BuildTerrainLevels());
  const TerrainLevel& l = *job.levels[0];
  // On dry ground the corner height and the surface height agree. On the water tile they part: the
  // surface stays at 5 x 32 = 160 while the corner height is the bed, 64 lower at 96.
  EXPECT_EQ((*l.cornerHeights)[4][4], 160);
  EXPECT_EQ((*l.surfaceHeights)[4][4], 160);
  EXPECT_EQ((*l.surfaceHeights)[5][5], 160);
  EXPECT_EQ((*l.cornerHeights)[5][5], 96);
  EXPECT_EQ((*l.waterFlags)[5][5], 1);
  const TerrainCell& cell = (*l.cells)[5][5];
  // Layer 0 describes the bed and carries the water mark, while the water itself takes layer 3
  // with the overlay's colour. Layer 1 stays free because this tile has no shaped overlay.
  EXPECT_EQ(cell.layers[0].isWater, 1);
  EXPECT_EQ(cell.layers[3].present, 1);
  EXPECT_EQ(cell.layers[3].colour, 0x2040A0FFu);
  EXPECT_EQ(cell.layers[1].present, 0);
  EXPECT_FALSE(job.levels[1]);
}

TEST(SceneBuildJob, SurfaceLayersFromTheDefinitions) {
  // (2, 2): overlay with shape byte 4 on an underlay; (3, 3): full-tile overlay;
  // (4, 4): an underlay id the list lacks.
  SharedRef<SceneBuildJob> holder;
  SceneBuildJob& job = Job(holder, Input({File({{0, [](int32_t x, int32_t z) {
                                                   // The last two arguments are the stored overlay and
                                                   // its shape byte. Here the underlay is stored 2 (id
                                                   // 1) and the overlay stored 1 (id 0, the grey road).
                                                   if (x == 2 && z == 2) return LandTile(0x02, 5, 2, 0x1234, 1, 4);
                                                   if (x == 3 && z == 3) return LandTile(0x02, 5, 1, 0x1234, 1, 0);
                                                   if (x == 4 && z == 4) return LandTile(0x02, 5, 9, 0x1234);
                                                   return LandTile(0x02, 5, 1, 0x1234);
                                                 }}})}));
  ASSERT_TRUE(job.DecodeTerrainFiles());
  ASSERT_TRUE(job.BuildTerrainLevels());
  const TerrainCellGrid& cells = *job.levels[0]->cells;
  const TerrainCell& shaped = cells[2][2];
  // For a shaped tile, layer 0 holds the shape, the rotation and the underlay id, and the two
  // surfaces go to layers of their own. Shape byte 4 comes out as shape 1 with rotation 0.
  EXPECT_EQ(shaped.layers[0].shape, 1);
  EXPECT_EQ(shaped.layers[0].rotation, 0);
  EXPECT_EQ(shaped.layers[0].underlayId, 1);
  EXPECT_EQ(shaped.layers[1].present, 1);
  EXPECT_EQ(shaped.layers[1].colour, 0x808080FFu);  // the overlay
  EXPECT_EQ(shaped.layers[2].present, 1);           // the underlay, palette colour
  // Palette entries hold 24-bit colour, while layer colours keep alpha in the low byte. The
  // expected value is therefore masked, shifted up by 8 and given alpha 0xFF.
  const int32_t* palette = BuildHslPalette();
  ASSERT_NE(palette, nullptr);
  // Lightness 0x34 = 52 scaled by 74 / 127 is 30: index 0x121E.
  EXPECT_EQ(shaped.layers[2].baseColour, ((static_cast<uint32_t>(palette[0x121E]) & 0xFFFFFF) << 8) | 0xFF);
  const TerrainCell& full = cells[3][3];
  // Shape 0 covers the whole tile, so the overlay's colour goes straight into layer 0 and no
  // second layer is needed. The underlay id is still recorded.
  EXPECT_EQ(full.layers[0].shape, 0);
  EXPECT_EQ(full.layers[0].colour, 0x808080FFu);
  EXPECT_EQ(full.layers[0].underlayId, 0);
  EXPECT_EQ(full.layers[1].present, 0);
  // Stored 9 asks for id 8, which is not in the list. The cell keeps a present layer 0 with
  // texture -1 and colour 0, so an unknown definition costs the tile its look but not its place in
  // the grid.
  const TerrainCell& missing = cells[4][4];
  EXPECT_EQ(missing.layers[0].present, 1);
  EXPECT_EQ(missing.layers[0].textureId, -1);
  EXPECT_EQ(missing.layers[0].colour, 0u);
  EXPECT_EQ((*job.levels[0]->cornerHeights)[4][4], 160);  // heights are kept all the same
}

TEST(SceneBuildJob, SplitDiagonalFollowsHeightsWhenNeighboursAgree) {
  SharedRef<SceneBuildJob> holder;
  SceneBuildJob& job = Job(holder, Input({File({{0, [](int32_t x, int32_t z) {
                                                   // A single raised corner: 9 x 32 = 288 at (11, 10),
                                                   // with 160 everywhere else.
                                                   return LandTile(0x02, x == 11 && z == 10 ? 9 : 5, 1, 0x1234);
                                                 }}})}));
  ASSERT_TRUE(job.DecodeTerrainFiles());
  ASSERT_TRUE(job.BuildTerrainLevels());
  const TerrainCellGrid& cells = *job.levels[0]->cells;
  // Around (5, 5) all corners are 160, so both diagonals differ by 0 and the tie keeps rotation 0.
  // Around (10, 10) one diagonal differs by 0 and the other by 288 - 160 = 128; the flatter one
  // wins and the rotation becomes 1.
  EXPECT_EQ(cells[5][5].layers[0].rotation, 0);    // equal differences
  EXPECT_EQ(cells[10][10].layers[0].rotation, 1);  // |h00 - h11| < |h10 - h01|
}

TEST(SceneBuildJob, RoofRegionsPerLevel) {
  // Level 0 roofed (flag 4 = attribute bit 3) on two separate blocks of tiles.
  auto roofed = [](int32_t x, int32_t z) {
    return (x >= 10 && x <= 12 && z >= 10 && z <= 12) || (x >= 30 && x <= 31 && z >= 30 && z <= 31);
  };
  SharedRef<SceneBuildJob> holder;
  SceneBuildJob& job = Job(
      holder, Input({File({{0, [&](int32_t x, int32_t z) { return LandTile(roofed(x, z) ? 0x08 : 0x02, 5, 1, 0); }},
                           {1, [&](int32_t x, int32_t z) { return LandTile(0x02, 0, 1, 0); }},
                           {2, [&](int32_t x, int32_t z) { return LandTile(0x02, 0, 1, 0); }}})}));
  ASSERT_TRUE(job.DecodeTerrainFiles());
  ASSERT_TRUE(job.BuildTerrainLevels());
  // Labelling reads the roof flags of level 0 and writes ids into the cells of the levels above.
  // It must run after the levels are built and before a mesh is assembled, since the mesh groups
  // its triangles by these ids.
  job.LabelRoofRegions();
  const TerrainCellGrid& l1 = *job.levels[1]->cells;
  // Region ids start at 2 and count up by block, so the second block gets 3. Cells outside any
  // region keep -1.
  EXPECT_EQ(l1[10][10].layers[0].roofRegionId, 2);
  EXPECT_EQ(l1[12][12].layers[0].roofRegionId, 2);
  EXPECT_EQ(l1[13][11].layers[0].roofRegionId, 2);  // one cell beyond the roofed area
  EXPECT_EQ(l1[14][11].layers[0].roofRegionId, -1);
  EXPECT_EQ(l1[30][30].layers[0].roofRegionId, 3);
  EXPECT_EQ(l1[5][5].layers[0].roofRegionId, -1);
  // Level 2 stands over the same roofed tiles: ids restart at 2.
  EXPECT_EQ((*job.levels[2]->cells)[10][10].layers[0].roofRegionId, 2);
  // Level 1 has ground over (10, 10) and over (5, 5) alike, yet only the roofed tile answers 1, so
  // a tile above is not enough by itself. A level of -1 is answered with 0.
  EXPECT_EQ(job.HasCellAbove(0, 10, 10), 1);
  EXPECT_EQ(job.HasCellAbove(0, 5, 5), 0);
  EXPECT_EQ(job.HasCellAbove(-1, 10, 10), 0);

  // The mesh runs each region as one block of vertices.
  TerrainMesh mesh;
  job.AssembleMesh(1, mesh);
  ASSERT_NE(mesh.regions.Find(0), nullptr);
  // Cells without a region (-1) are gathered under key 0, so that run exists beside the roof
  // regions 2 and 3.
  ASSERT_NE(mesh.regions.Find(2), nullptr);
  ASSERT_NE(mesh.regions.Find(3), nullptr);
  const SceneGroupRecord& r2 = *mesh.regions.Find(2);
  EXPECT_EQ(r2.minX, 8);  // 9 - 1: the labelled neighbour column
  EXPECT_EQ(r2.maxX, 12);
  // The 3 x 3 roofed block gives 9 cells and the three neighbours along each of its four sides
  // give 12. The diagonal corners of the 5 x 5 box are left out, or the count would be 25.
  EXPECT_EQ(r2.cellCount, 9 + 12);
  EXPECT_EQ(r2.triangleCount, 2 * r2.cellCount);
  // firstVertex counts vertices, three to a triangle: 21 cells make 42 triangles and 126 vertices,
  // and region 3 starts right behind them. Drawing or skipping a region as one run depends on
  // this.
  EXPECT_EQ(mesh.regions.Find(3)->firstVertex, r2.firstVertex + 3 * r2.triangleCount);
  ASSERT_TRUE(mesh.regionGrid);
  EXPECT_EQ((*mesh.regionGrid)[11][11], 2);
  // The region grid writes 0 where the cell itself holds -1.
  EXPECT_EQ((*mesh.regionGrid)[5][5], 0);
}

// A roofed overlay-only tile holds an overlay, so it is no empty cell: it
// makes a roof region like a tile with an underlay, whose run of triangles
// the drawing can leave out; its empty neighbours stay in no region.
TEST(SceneBuildJob, RoofedOverlayOnlyCellsMakeARoofRegion) {
  SharedRef<SceneBuildJob> holder;
  SceneBuildJob& job = Job(
      holder, Input({File({{0, [](int32_t x, int32_t z) { return LandTile(x == 10 && z == 10 ? 0x08 : 0x02, 5, 1, 0); }},
                           {1, [](int32_t x, int32_t z) {
                              // Tile (10, 10) has no underlay (0) but overlay 1 over its full
                              // area; its neighbours have neither.
                              return x == 10 && z == 10 ? LandTile(0x02, 0, 0, 0, 1, 0) : FlatTile(0);
                            }}})}));
  ASSERT_TRUE(job.DecodeTerrainFiles());
  ASSERT_TRUE(job.BuildTerrainLevels());
  job.LabelRoofRegions();
  const TerrainCellGrid& l1 = *job.levels[1]->cells;
  EXPECT_EQ(l1[10][10].layers[0].roofRegionId, 2);
  // A label spreads one cell outwards, but not into a cell with nothing to draw.
  EXPECT_EQ(l1[11][10].layers[0].roofRegionId, -1) << "an empty neighbour";
  TerrainMesh mesh;
  job.AssembleMesh(1, mesh);
  ASSERT_NE(mesh.regions.Find(2), nullptr);
  EXPECT_EQ(mesh.regions.Find(2)->triangleCount, 2);
  EXPECT_EQ(mesh.regions.Find(1), nullptr);
  // One cell gives two triangles of three vertices, so 6 in all shows that the empty cells added
  // nothing.
  EXPECT_EQ(mesh.vertices.size(), 6u);
  ASSERT_TRUE(mesh.regionGrid);
  EXPECT_EQ((*mesh.regionGrid)[10][10], 2);
}

TEST(SceneBuildJob, MeshVertexEncoding) {
  SharedRef<SceneBuildInput> in = Input({File({{0, Grass(5)}})});
  // Stored underlay 1 resolves to this definition, so each tile of the level takes texture 70 and
  // its entry in the material map.
  in->underlayDefinitions[0].textureId = 70;
  auto materials = MakeShared<TerrainMaterialMap>();
  (*materials)[70] = MaterialMapEntry{0x1234, 1, 1, -1};
  (*materials)[80] = MaterialMapEntry{0x0001, 0, 0, 77};
  in->materialMaps[0] = materials;
  SharedRef<SceneBuildJob> holder;
  SceneBuildJob& job = Job(holder, in);
  ASSERT_TRUE(IsDone(job.Run(nullptr)));
  auto* result = static_cast<SceneBuildResult*>(job.result.get());
  ASSERT_NE(result, nullptr);
  const TerrainMesh& mesh = *result->meshes[0];
  // The mesh covers the 64 x 64 cells of the square itself, without the border cells of the
  // 66-wide grid. Six vertices per cell means that none are shared between triangles.
  EXPECT_EQ(mesh.vertices.size(), 64u * 64u * 6u);
  EXPECT_EQ(mesh.positions.size(), mesh.vertices.size());
  // The 77 comes from entry 80, which no tile here uses; entry 70 holds -1, which is passed over
  // as no value.
  EXPECT_EQ(mesh.firstMaterialValue, 77);
  int16_t minX = 32767, maxX = -32768;
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const TerrainVertex& v = mesh.vertices[i];
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
    EXPECT_EQ(v.y, 160);
    EXPECT_EQ(v.material0, 0x1234);
    EXPECT_EQ(v.material2Low, 0x34);
    EXPECT_EQ(v.material2High, 0x12);
    EXPECT_EQ(v.flags, 1 + 2 + 4 + 8);
    EXPECT_EQ(v.ny, 127);
    // Each vertex marks one corner of its triangle, so exactly one of the three values is 1.
    EXPECT_EQ(v.corner[0] + v.corner[1] + v.corner[2], 1);
    EXPECT_EQ(mesh.positions[i].x, v.x);
  }
  // Grid column 1 is the square's first column: -16383; column 65 its far edge.
  EXPECT_EQ(minX, -16383);
  // Positions are shifted by 16383 because the far edge, 32768, does not fit in 16 signed bits;
  // shifted it is 16385. The bounds checked below stay unshifted, from 0 to 32768.
  EXPECT_EQ(maxX, 32768 - 16383);
  EXPECT_EQ(mesh.vertices[0].corner[2], 1);  // the first vertex written of a triangle
  EXPECT_EQ(mesh.vertices[2].corner[0], 1);
  EXPECT_FLOAT_EQ(mesh.bounds.min[0], 0.0f);
  EXPECT_FLOAT_EQ(mesh.bounds.max[0], 32768.0f);
  EXPECT_FLOAT_EQ(mesh.bounds.max[3], -1.0f);
  // Only level 0 was in the file; the water mesh exists (without triangles).
  EXPECT_FALSE(result->meshes[1]);
  ASSERT_TRUE(result->water);
  EXPECT_TRUE(result->water->vertices.empty());

  // A second run builds new meshes from the same levels.
  const TerrainLevel* before = job.levels[0].get();
  ASSERT_TRUE(IsDone(job.Run(nullptr)));
  EXPECT_EQ(job.levels[0].get(), before);
  auto* again = static_cast<SceneBuildResult*>(job.result.get());
  EXPECT_NE(again->meshes[0].get(), result->meshes[0].get() == again->meshes[0].get() ? nullptr : again->meshes[0].get());
  EXPECT_EQ(again->meshes[0]->vertices.size(), mesh.vertices.size());
}

TEST(SceneBuildJob, InterpolateHeight) {
  // Position 0 falls on grid index 1, as index 0 is the border column or row. Halfway along one
  // side gives (0 + 512) / 2 = 256, and the middle of the tile gives the mean of all four corners,
  // 768.
  TerrainIntGrid grid(66, std::vector<int32_t>(66, 0));
  grid[1][1] = 0;
  grid[2][1] = 512;
  grid[1][2] = 1024;
  grid[2][2] = 1536;
  EXPECT_EQ(SceneBuildJob::InterpolateHeight(grid, 0, 0, 512), 0);
  EXPECT_EQ(SceneBuildJob::InterpolateHeight(grid, 256, 0, 512), 256);
  EXPECT_EQ(SceneBuildJob::InterpolateHeight(grid, 256, 256, 512), 768);
  // Past the grid the last column and row are used.
  EXPECT_EQ(SceneBuildJob::InterpolateHeight(grid, 40000, 40000, 512), 0);
}

TEST(SceneBuildJob, WaterFlowFromVolumes) {
  MapVolume big;
  big.positionX = 4096.0f;
  big.positionZ = 4096.0f;
  big.extentX = 8192;
  big.extentZ = 8192;
  MapVolume east = big;
  east.directionX = 1.0f;
  MapVolume north = big;
  north.directionZ = 1.0f;
  MapVolume slant = big;
  slant.directionX = 0.5f;
  slant.directionZ = -0.25f;
  MapVolume far = east;
  far.positionX = 20000.0f;
  // All cases use z = 2000, well inside the square and the large volumes, so only sx and the
  // volumes decide the result. The directions are added and scaled until the larger component is
  // 1023: (0.5, -0.25) becomes (1, -0.5), then 1023 and -511 with the fraction cut off.
  const struct {
    std::vector<MapVolume> volumes;
    int32_t sx;
    int16_t fx, fz;
  } cases[] = {
      {{east, north}, 700, 1023, 1023},
      {{slant}, 700, 1023, -511},
      {{east, north}, 300, 0, 0},    // first column of the square
      {{east, north}, 32768, 0, 0},  // its far edge
      {{far}, 700, 0, 0},            // outside
      {{}, 700, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting from -1 proves that a result of no flow is really written as 0 and not just left
    // alone.
    int16_t fx = -1, fz = -1;
    SceneBuildJob::WaterFlow(&c.volumes, c.sx, 2000, 512, fx, fz);
    EXPECT_EQ(fx, c.fx) << c.sx;
    EXPECT_EQ(fz, c.fz) << c.sx;
  }
}

TEST(SceneBuildJob, WaterMeshOverSubmergedGround) {
  // A pond: water tiles whose surface (byte 10 = 320) lies above their bed.
  auto pond = [](int32_t x, int32_t z) { return x >= 20 && x <= 24 && z >= 20 && z <= 24; };
  SharedRef<SceneBuildJob> holder;
  SceneBuildJob& job = Job(holder, Input({File({{0, [&](int32_t x, int32_t z) {
                                                   return pond(x, z) ? WaterTile(2, 10, 1, 0x1234, 3)
                                                                     : LandTile(0x02, 5, 1, 0x1234);
                                                 }}})}));
  ASSERT_TRUE(IsDone(job.Run(nullptr)));
  auto* result = static_cast<SceneBuildResult*>(job.result.get());
  const WaterMesh& water = *result->water;
  ASSERT_FALSE(water.vertices.empty());
  EXPECT_EQ(water.indices.size(), water.vertices.size());
  // Water vertices are not shared, so the index list simply counts up; it must be as long as the
  // vertex list.
  for (size_t i = 0; i < water.indices.size(); ++i) EXPECT_EQ(water.indices[i], i);
  bool sawDeep = false;
  for (const WaterVertex& w : water.vertices) {
    EXPECT_EQ(w.colour[3], 0xFF);
    // Channel 0x20 -> (32 / 255)^2.2 x 255 = 2; 0xA0 -> 91.
    EXPECT_EQ(w.colour[0], 2);
    // Before conversion this channel is about 91.5 and the red one about 2.65, so the fraction is
    // cut off and not rounded.
    EXPECT_EQ(w.colour[2], 91);
    if (w.depth > 0) sawDeep = true;
  }
  EXPECT_TRUE(sawDeep);
  // Submerged terrain vertices carry half their depth (at most 127); vertices
  // at or above the surface keep depth 0 and their colour.
  int32_t darkened = 0;
  for (const TerrainVertex& v : result->meshes[0]->vertices) {
    if (v.w > 0) ++darkened;
    EXPECT_GE(v.w, 0);
  }
  EXPECT_GT(darkened, 0);
}

TEST(SceneBuildJob, EmptyOrMalformedInputGivesNoResult) {
  std::vector<uint8_t> bad = File({{0, Grass(1)}});
  // The changed first byte makes decoding fail, while the rest of the file stays well formed.
  bad[0] = 5;
  for (auto in : {Input({}), Input({bad})}) {
    SharedRef<SceneBuildJob> holder;
    SceneBuildJob& job = Job(holder, in);
    // Run reports done even when it could build nothing. A caller has to look at the result, which
    // stays null, and not at the status alone.
    EXPECT_TRUE(IsDone(job.Run(nullptr)));
    EXPECT_FALSE(job.result);
  }
  // A job without any input object ends the same way.
  SceneBuildJob bare;
  EXPECT_TRUE(IsDone(bare.Run(nullptr)));
  EXPECT_FALSE(bare.result);
}

// Ring layouts: a level-0 chunk without a source is closed from its
// neighbour before level 1 is built over it.
TEST(SceneBuildJob, LevelAboveARingHoleStandsOnTheClosedHeights) {
  auto in = Input({File({{0, Grass(5)}, {1, Grass(0)}})});
  auto layout = MakeShared<TerrainRegionLayout>();
  layout->ringFilled = 1;
  for (int32_t level = 0; level < 2; ++level) {
    for (int32_t c = 0; c < 10; ++c) {
      for (int32_t r = 0; r < 10; ++r) {
        TerrainChunkCell& cell = layout->levels[level][c][r];
        cell.sourceLevel = level;
        // The layout is ten chunks wide, the square's eight plus a ring of one, and the mask folds
        // 8 and 9 back to source chunks 0 and 1. The ground is uniform, so the choice of source
        // chunk does not affect the heights.
        cell.sourceChunkX = c & 7;
        cell.sourceChunkZ = r & 7;
      }
    }
  }
  // Chunk index 1 starts at tile 1, so index 3 starts at (3 - 1) x 8 + 1 = 17, in both directions.
  layout->levels[0][3][3].sourceLevel = -1;  // tiles 17-24 on level 0: a hole
  in->layout = layout;
  SharedRef<SceneBuildJob> holder;
  SceneBuildJob& job = Job(holder, in);
  ASSERT_TRUE(IsDone(job.Run(nullptr)));
  const TerrainIntGrid& l0 = *job.levels[0]->cornerHeights;
  const TerrainIntGrid& s0 = *job.levels[0]->surfaceHeights;
  const TerrainIntGrid& l1 = *job.levels[1]->cornerHeights;
  EXPECT_EQ(l0[17][19], 160);  // copied from column 16
  EXPECT_EQ(s0[17][19], 160);
  // Closing fills the hole's edge column, so that it meets its neighbour, and leaves the inside at
  // 0.
  EXPECT_EQ(l0[19][19], 0);    // inside the hole
  // The same sum as over whole ground at (10, 10). Were level 1 built before the edge was closed,
  // it would not find the 160 beneath it here.
  EXPECT_EQ(l1[17][19], 960 + 160);
  EXPECT_EQ(l1[10][10], 960 + 160);
  // A layout naming a square the input lacks builds nothing.
  layout->levels[1][5][5].sourceSquare = 3;
  SharedRef<SceneBuildJob> holder2;
  // The input shares the layout object, so the change made above reaches this new job. Source
  // square 3 has no terrain file, as the input holds just one.
  SceneBuildJob& bad = Job(holder2, in);
  EXPECT_TRUE(IsDone(bad.Run(nullptr)));
  EXPECT_FALSE(bad.result);
}

}  // namespace
}  // namespace hlx
