// The world update around a focus without a cache: the near-square list,
// its order and edge masks, the release of far squares, detail levels, the
// cell grid and tile flag edges, and region layouts from packed words and
// overrides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "scene/locations/LocationChangeQueue.h"
#include "world/update/LocationBlock.h"
#include "world/update/World.h"

namespace hlx {
namespace {

std::unique_ptr<World> MakeWorld(int32_t minX = 0, int32_t minY = 0, int32_t maxX = 20, int32_t maxY = 20,
                                 uint8_t drawDistance = 0) {
  return std::make_unique<World>(WorldServices{}, minX, minY, maxX, maxY, 0, drawDistance);
}

int32_t Step(World& world, float x, float z) {
  const float focus[3] = {x, 0.0f, z};
  const uint64_t flags = 0x55;
  return world.Update(1, focus, flags);
}

TEST(WorldUpdate, FocusAtOriginDoesNothing) {
  auto world = MakeWorld();
  world->rebuildRequested = true;
  EXPECT_EQ(Step(*world, 0.0f, 0.0f), 0);
  EXPECT_TRUE(world->NearSquares().empty());
  EXPECT_TRUE(world->rebuildRequested);  // kept for a call that gets past the origin test
}

TEST(WorldUpdate, FirstCallInChunkMinusOneSeesNoChange) {
  auto world = MakeWorld(-5, -5, 5, 5);
  EXPECT_EQ(Step(*world, -1.0f, -1.0f), 100);
  EXPECT_TRUE(world->NearSquares().empty());
  EXPECT_TRUE(world->allSquaresReady);
  world->rebuildRequested = true;
  Step(*world, -1.0f, -1.0f);
  // Square (-1, -1); the truncating half-square window makes column 0 and row 0 near.
  ASSERT_EQ(world->NearSquares().size(), 9u);
  // The focus square itself and square (0, 0) share class 0, x ascending.
  EXPECT_EQ(world->NearSquares()[0].x, -1);
  EXPECT_EQ(world->NearSquares()[0].distance, 0);
  EXPECT_EQ(world->NearSquares()[1].x, 0);
  EXPECT_EQ(world->NearSquares()[1].y, 0);
  EXPECT_EQ(world->NearSquares()[1].distance, 0);
}

TEST(WorldUpdate, NearRectangleRadiusOrderAndEdgeMasks) {
  struct Case {
    uint8_t drawDistance;
    float x, z;
    int32_t x0, y0, x1, y1;
  };
  const Case cases[] = {
      {0, 5 * 32768.0f + 100, 5 * 32768.0f + 100, 4, 4, 6, 6},
      {4, 5 * 32768.0f + 100, 5 * 32768.0f + 100, 3, 3, 7, 7},
      {4, 100.0f, 100.0f, 0, 0, 2, 2},  // clipped at the world's bounds
  };
  for (const Case& c : cases) {
    auto world = MakeWorld(0, 0, 20, 20, c.drawDistance);
    Step(*world, c.x, c.z);
    EXPECT_EQ(world->nearX0, c.x0);
    EXPECT_EQ(world->nearY0, c.y0);
    EXPECT_EQ(world->nearX1, c.x1);
    EXPECT_EQ(world->nearY1, c.y1);
    EXPECT_EQ(world->NearSquares().size(), static_cast<size_t>((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1)));
    const auto& list = world->NearSquares();
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const NearSquare& a, const NearSquare& b) { return a.distance < b.distance; }));
  }
  // 3 x 3 around square (5, 5): order and masks.
  auto world = MakeWorld();
  Step(*world, 5 * 32768.0f + 100, 5 * 32768.0f + 100);
  const auto& list = world->NearSquares();
  ASSERT_EQ(list.size(), 9u);
  // The half-square window reaches back into column 4 and row 4.
  // Equal classes keep x ascending, then y ascending.
  const int32_t order[9][4] = {{4, 4, 0, 12}, {4, 5, 0, 0}, {5, 4, 0, 0}, {5, 5, 0, 0}, {5, 6, 1, 0},
                               {6, 5, 1, 0}, {4, 6, 2, 9}, {6, 4, 2, 6}, {6, 6, 2, 3}};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(list[i].x, order[i][0]) << i;
    EXPECT_EQ(list[i].y, order[i][1]) << i;
    EXPECT_EQ(list[i].distance, order[i][2]) << i;
    EXPECT_EQ(list[i].edgeMask, order[i][3]) << i;
  }
}

TEST(WorldUpdate, HalfSquareFocusMakesBothColumnsNear) {
  auto world = MakeWorld();
  Step(*world, 16384.0f, 5 * 32768.0f + 16384.0f);
  int32_t nearCount = 0;
  for (const NearSquare& e : world->NearSquares()) {
    if (e.distance == 0) {
      ++nearCount;
      EXPECT_TRUE(e.x == 0 || e.x == 1);
    }
  }
  EXPECT_EQ(nearCount, 4);  // columns 0 and 1, rows 5 and 6
}

TEST(WorldUpdate, SquaresFollowTheFocusAndFarOnesAreReleased) {
  auto world = MakeWorld();
  EXPECT_EQ(Step(*world, 5 * 32768.0f + 20000, 5 * 32768.0f + 20000), 100);
  EXPECT_TRUE(world->Cells().GetCell(4, 4).node);
  EXPECT_TRUE(world->Cells().GetCell(6, 6).node);
  EXPECT_EQ(world->focusSquareX, 5);
  EXPECT_TRUE(world->allSquaresReady);
  EXPECT_EQ(world->Cells().GetCell(5, 5).status, &kAssetDone);
  // Two squares to the east: the old squares behind are released across the whole grid.
  Step(*world, 7 * 32768.0f + 20000, 5 * 32768.0f + 20000);
  EXPECT_FALSE(world->Cells().GetCell(4, 4).node);
  EXPECT_FALSE(world->Cells().GetCell(5, 5).node);
  EXPECT_TRUE(world->Cells().GetCell(8, 6).node);
  EXPECT_EQ(world->focusSquareX, 7);
  EXPECT_EQ(world->viewFlags, 0x55u);
  // A square that went but is still the focus square stays alive through the world's reference.
  SharedRef<MapSquareNode> kept = world->focusSquare;
  Step(*world, 15 * 32768.0f + 20000, 5 * 32768.0f + 20000);
  EXPECT_EQ(kept->squareX, 7);
  EXPECT_FALSE(world->Cells().GetCell(7, 5).node);
}

// A rebuild (here a changed view distance; a new focus chunk does the same)
// reaches a square whose levels already agree. Its far location block waits
// for every near square to be ready, so the square is not finished in that
// call: it must be built again on the next calls until its block has its
// level and the square is no longer busy.
TEST(WorldUpdate, ASquareLeftUnfinishedByARebuildIsBuiltAgain) {
  auto world = MakeWorld();
  const float x = 5 * 32768.0f + 1000, z = 5 * 32768.0f + 1000;
  for (int i = 0; i < 3; ++i) Step(*world, x, z);
  MapSquareNode* node = world->Cells().GetCell(5, 5).node.get();
  ASSERT_NE(node, nullptr);
  ASSERT_FALSE(node->busy);
  ASSERT_EQ(node->levelBuilt, node->levelWanted);
  // The square's far corner block: tiles 48 to 63, more than a square's
  // length from the focus.
  auto block = MakeShared<LocationBlock>();
  block->squareX = block->squareY = 5;
  block->x0 = block->y0 = 48;
  block->x1 = block->y1 = 63;
  node->blocks.push_back(block);

  world->MarkViewDistanceChanged();
  Step(*world, x, z);
  EXPECT_TRUE(node->busy) << "the block waited for the near squares";
  EXPECT_NE(block->levelWanted, 0);
  for (int i = 0; i < 4 && node->busy; ++i) Step(*world, x, z);
  EXPECT_FALSE(node->busy);
  EXPECT_EQ(node->levelBuilt, node->levelWanted);
  EXPECT_EQ(block->levelBuilt, block->levelWanted);
  EXPECT_EQ(world->Cells().GetCell(5, 5).status, &kAssetDone);
}

// A built square is built again when any setting its build depends on
// changes: its stamp stops matching, the build reaches its blocks again
// (a far block then waits for the near squares, so the square is busy)
// and the square ends under the new settings. Unchanged settings leave a
// finished square alone.
TEST(WorldUpdate, ChangedBuildSettingsRebuildBuiltSquares) {
  struct Case {
    const char* name;
    void (*change)(World&);
    bool keepsContent;  // false: the new level lies beyond the draw distance
  };
  const Case cases[] = {
      {"ground blending", [](World& w) { w.groundBlending = 0; }, true},
      {"kept levels", [](World& w) { w.keepLevels = true; }, true},
      {"forced level", [](World& w) { w.forcedLevel = 4; }, false},
      {"last preset", [](World& w) { w.presets[4] = 70000; }, true},
      {"first preset", [](World& w) { w.presets[0] = 16000; }, true},
  };
  for (const Case& c : cases) {
    auto world = MakeWorld();
    const float x = 5 * 32768.0f + 1000, z = 5 * 32768.0f + 1000;
    for (int i = 0; i < 3; ++i) Step(*world, x, z);
    MapSquareNode* node = world->Cells().GetCell(5, 5).node.get();
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->busy);
    const SceneBuildStamp before = node->builtUnder;
    EXPECT_TRUE(before.Matches(SceneBuildStamp::For(world->buildSettings, 5, 5)));
    auto block = MakeShared<LocationBlock>();
    block->squareX = block->squareY = 5;
    block->x0 = block->y0 = 48;
    block->x1 = block->y1 = 63;
    node->blocks.push_back(block);
    Step(*world, x, z);
    EXPECT_FALSE(node->busy) << c.name << ": unchanged settings build nothing";

    c.change(*world);
    Step(*world, x, z);
    if (c.keepsContent) {
      EXPECT_TRUE(node->busy) << c.name << ": the rebuild reached the far block";
    } else {
      EXPECT_TRUE(node->blocks.empty()) << c.name << ": the rebuild dropped the content";
    }
    for (int i = 0; i < 4 && node->busy; ++i) Step(*world, x, z);
    EXPECT_FALSE(node->busy) << c.name;
    EXPECT_NE(node->builtUnder.key, before.key) << c.name;
    EXPECT_TRUE(node->builtUnder.Matches(SceneBuildStamp::For(world->buildSettings, 5, 5))) << c.name;
    EXPECT_EQ(node->groundBlending, world->groundBlending) << c.name;
  }
}

// The location cells of two near squares: the focus square's own and the
// diagonal one to its north-east.
class NearSquareCells : public LocationCellSource {
 public:
  NearSquareCells() : own(SharedRef<SceneOwner>(), nullptr, false), diagonal(SharedRef<SceneOwner>(), nullptr, false) {
    own.SetSquareBounds(5, 5);
    diagonal.SetSquareBounds(6, 6);
    for (SquareLocationCells* cells : {&own, &diagonal}) {
      for (auto& row : cells->Rows())
        for (LocationCell* cell : row) cell->stageTarget = 9;
    }
  }
  bool HasCurrentMap() override { return true; }
  LocationCell* FindCell(int32_t, int32_t) override { return nullptr; }
  SquareLocationCells* SquareCells(int32_t x, int32_t y) override {
    if (x == 5 && y == 5) return &own;
    if (x == 6 && y == 6) return &diagonal;
    return nullptr;
  }
  void ChangeBlock(const SpawnedLocation&, bool, const SharedRef<LocationEntity>&) override {}
  SquareLocationCells own;
  SquareLocationCells diagonal;
};

// Every world update gives the near squares' location cells their stage
// targets by the focus's horizontal distance and the view-distance presets;
// the outer row and column of the near rectangle's corner squares are left
// out, and a forced level forces every walked cell.
TEST(WorldUpdate, NearSquaresCellsTakeStageTargetsByDistance) {
  NearSquareCells cells;
  WorldServices services;
  services.locationCells = &cells;
  World world(services, 0, 0, 20, 20, 0, 0);
  const float x = 5 * 32768.0f + 1000, z = 5 * 32768.0f + 1000;
  Step(world, x, z);
  struct Case {
    SquareLocationCells* square;
    size_t column, row;
    uint8_t target;
  };
  const Case cases[] = {
      {&cells.own, 0, 0, 0},       // holds the focus
      {&cells.own, 1, 0, 0},       // 7192 units east
      {&cells.own, 3, 0, 1},       // 23576 units east
      {&cells.own, 3, 3, 2},       // 33341 units north-east
      {&cells.diagonal, 0, 0, 2},  // 44926 units north-east
      {&cells.diagonal, 1, 1, 3},  // 56511 units north-east
      {&cells.diagonal, 2, 2, 9},  // 68097 units: beyond the last preset
      {&cells.diagonal, 3, 0, 9},  // the rectangle's outer column: not walked
      {&cells.diagonal, 0, 3, 9},  // its outer row: not walked
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.square->Rows()[c.column][c.row]->stageTarget, c.target)
        << (c.square == &cells.own ? "own " : "diagonal ") << c.column << "," << c.row;
  }
  world.forcedLevel = 3;
  Step(world, x, z);
  EXPECT_EQ(cells.own.Rows()[0][0]->stageTarget, 3);
  EXPECT_EQ(cells.diagonal.Rows()[2][2]->stageTarget, 3);
  EXPECT_EQ(cells.diagonal.Rows()[3][3]->stageTarget, 9);
}

TEST(WorldUpdate, PointLightsLoadOnlyForTheLevelsThatDrawThem) {
  struct Case {
    uint8_t drawDistance;
    int32_t squareX;  // in row 5; the focus is at the centre of square (5, 5)
    uint8_t level;
    bool lightsReady;
  };
  // Presets chosen so that a square two columns away wants level 4.
  const Case cases[] = {
      {0, 5, 0, true},   // the focus square
      {0, 6, 1, false},  // beyond the draw distance
      {4, 6, 1, true},
      {4, 7, 4, false},  // level 4: never lit, whatever the draw distance
  };
  for (const Case& c : cases) {
    auto world = MakeWorld(0, 0, 20, 20, c.drawDistance);
    world->presets = {16384, 32768, 40000, 45000, 65536};
    Step(*world, 5 * 32768.0f + 16384, 5 * 32768.0f + 16384);
    const MapSquareNode* node = world->Cells().GetCell(c.squareX, 5).node.get();
    ASSERT_NE(node, nullptr) << c.squareX;
    EXPECT_EQ(node->levelWanted, c.level) << int(c.drawDistance) << " " << c.squareX;
    EXPECT_EQ(node->levelBuilt, c.level) << int(c.drawDistance) << " " << c.squareX;
    EXPECT_EQ(node->lightsReady, c.lightsReady) << int(c.drawDistance) << " " << c.squareX;
  }
}

TEST(WorldUpdate, DetailLevels) {
  auto world = MakeWorld();
  const float focus[3] = {0.0f, 0.0f, 0.0f};
  struct Case {
    float distance;
    uint8_t level;
  };
  const Case cases[] = {{0, 0}, {16383, 0}, {16384, 1}, {49151, 2}, {49152, 3}, {65535, 3}, {65536, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(world->DetailLevel(c.distance, -10, c.distance + 10, 10, focus), c.level) << c.distance;
  }
  // A square farther away than 32-bit distances reach is beyond every preset,
  // never wrapped round to a near level.
  EXPECT_EQ(world->DetailLevel(4294967296.0f + 1024.0f, -10, 4294967296.0f + 2048.0f, 10, focus), 5);
  world->forcedLevel = 2;
  EXPECT_EQ(world->DetailLevel(100000, 0, 100010, 10, focus), 2);
}

TEST(MapCellGrid, EdgesAnswerTheEmptyCell) {
  MapCellGrid grid;
  grid.Reset(10, 20, 12, 22);
  grid.FindCell(10, 20)->node = MakeShared<MapSquareNode>(10, 20, SharedRef<MapRegionLayout>());
  EXPECT_TRUE(grid.GetCell(10, 20).node);
  EXPECT_FALSE(grid.GetCell(9, 20).node);  // one below the base: empty, not the last row
  EXPECT_FALSE(grid.GetCell(13, 20).node);
  EXPECT_FALSE(grid.GetCell(10, 23).node);
  // Outside the grid there is nothing to fill: a look-up that may change a
  // cell answers none, and the one that reads answers a cell nobody can change.
  static_assert(std::is_same_v<decltype(grid.GetCell(9, 20)), const MapCell&>);
  for (const auto& [x, y] : {std::pair{9, 20}, {13, 20}, {10, 19}, {10, 23}, {INT32_MIN, INT32_MAX}}) {
    EXPECT_EQ(grid.FindCell(x, y), nullptr) << x << " " << y;
    EXPECT_EQ(&grid.GetCell(x, y), &grid.GetCell(9, 20)) << x << " " << y;
  }
  EXPECT_EQ(grid.FindCell(12, 22), &grid.GetCell(12, 22));
  TileFlagView view(grid);
  view.SetBounds(0, 12, 0, 22);
  EXPECT_EQ(view.GetTileFlags(0, -1, 0), -1);           // square -1 lies left of the bounds
  EXPECT_EQ(view.GetTileFlags(0, 10 * 64, 20 * 64), 0);  // a node without ground
  EXPECT_EQ(view.GetTileFlags(0, 11 * 64, 20 * 64), 0);  // no node
  EXPECT_FALSE(view.IsRoofTile(2, 10 * 64, 20 * 64));
}

TEST(MapRegionLayout, PackedWordsBuildTheSquareAndItsRing) {
  const int32_t word = (1 << 24) | (803 << 14) | (1606 << 3) | (2 << 1);
  EXPECT_EQ(PackedSourceSquare(word), std::make_pair(100, 200));
  PackedRegionData packed;
  // Square (1, 0) with lowest chunk (0, 0): rows index chunk x 7..16.
  packed.levels[1].resize(17);
  packed.levels[1][7].assign(10, -1);
  packed.levels[1][7][0] = word;   // ring entry (0, 1)
  packed.levels[1][8].assign(3, word);
  packed.levels[1][9] = {word + (1 << 3)};  // the neighbouring chunk y, same source square
  MapRegionLayout layout;
  MapRegionLayout::BuildFromPacked(layout, packed, 0, 0, 1, 0);
  EXPECT_EQ(layout.ringFilled, 1);
  const RegionChunkCell& ring = layout.chunks[1][0][1];
  EXPECT_EQ(ring.sourceLevel, 1);
  EXPECT_EQ(ring.sourceChunkX, 803);
  EXPECT_EQ(ring.sourceChunkY, 1606);
  EXPECT_EQ(ring.rotation, 2);
  EXPECT_EQ(layout.chunks[1][1][1].sourceChunkX, 803);
  EXPECT_EQ(layout.chunks[1][2][1].sourceChunkY, 1607);
  EXPECT_EQ(layout.chunks[1][1][0].sourceLevel, -1);  // chunk y -1 lies before the table
  ASSERT_EQ(layout.sourceSquares.size(), 1u);         // one source square, one index
  EXPECT_EQ(layout.chunks[1][2][1].sourceIndex, 0);
  EXPECT_EQ(layout.chunks[0][1][1].sourceLevel, -1);
}

TEST(MapRegionLayout, OverridesFillOwnChunksOnly) {
  RegionOverrides overrides;
  overrides.currentAreaId = 7;
  overrides.squareOverrides[{0, 64 * 3, 64 * 5}] = {64 * 10, 64 * 2};
  MapRegionLayout layout;
  ASSERT_TRUE(MapRegionLayout::BuildFromOverrides(layout, overrides, {}, 3, 5));
  EXPECT_EQ(layout.ringFilled, 0);
  for (int32_t r = 1; r <= 8; ++r) {
    for (int32_t c = 1; c <= 8; ++c) {
      EXPECT_EQ(layout.chunks[2][r][c].sourceChunkX, 80 + r - 1);
      EXPECT_EQ(layout.chunks[2][r][c].sourceChunkY, 16 + c - 1);
      EXPECT_EQ(layout.chunks[2][r][c].sourceLevel, 2);
    }
  }
  EXPECT_EQ(layout.chunks[0][0][3].sourceLevel, -1);
  ASSERT_EQ(layout.sourceSquares.size(), 1u);
  EXPECT_EQ(layout.sourceSquares[0], std::make_pair(10, 2));
  // Every chunk in the current area maps onto itself.
  MapRegionLayout own;
  ASSERT_TRUE(MapRegionLayout::BuildFromOverrides(own, overrides, std::vector<int32_t>(64, 7), 4, 4));
  EXPECT_EQ(own.chunks[0][1][1].sourceChunkX, 32);
  EXPECT_EQ(own.sourceSquares.size(), 1u);
  MapRegionLayout none;
  EXPECT_FALSE(MapRegionLayout::BuildFromOverrides(none, overrides, {}, 9, 9));
}

TEST(WorldUpdate, RegionLayoutsApplyOnceAndRebuildChangedSquares) {
  auto world = MakeWorld();
  EXPECT_FALSE(world->ApplyRegionLayouts(SharedRef<PackedRegionData>(), 0, false));  // no squares yet
  Step(*world, 5 * 32768.0f + 20000, 5 * 32768.0f + 20000);
  RegionRebuild region;
  region.rebuildMode = 5;
  region.baseChunkX = 4 * 8;
  region.baseChunkY = 4 * 8;
  for (auto& level : region.chunkGrid) level.assign(24, std::vector<int32_t>(24, -1));
  for (int32_t i = 0; i < 24; ++i) {
    for (int32_t j = 0; j < 24; ++j) {
      region.chunkGrid[0][i][j] = ((32 + i) << 14) | ((32 + j) << 3);
    }
  }
  EXPECT_TRUE(world->ApplyRegionRebuild(region));
  MapSquareNode* node = world->Cells().GetCell(5, 5).node.get();
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->layout);
  EXPECT_EQ(node->levelBuilt, kLevelNothingBuilt);
  EXPECT_EQ(node->layout->chunks[0][1][1].sourceChunkX, 40);
  Step(*world, 5 * 32768.0f + 20000, 5 * 32768.0f + 20000);
  EXPECT_EQ(node->levelBuilt, node->levelWanted);
  EXPECT_TRUE(node->lightsReady);
  // The same words again: nothing changes.
  EXPECT_FALSE(world->ApplyRegionRebuild(region));
  EXPECT_TRUE(node->lightsReady);
  // One chunk differs on one level: the square rebuilds, its lights with it.
  region.chunkGrid[3][8][8] = (40 << 14) | (40 << 3);
  EXPECT_TRUE(world->ApplyRegionRebuild(region));
  EXPECT_EQ(node->levelBuilt, kLevelNothingBuilt);
  EXPECT_FALSE(node->lightsReady);
  Step(*world, 5 * 32768.0f + 20000, 5 * 32768.0f + 20000);
  EXPECT_EQ(node->levelBuilt, node->levelWanted);
  EXPECT_TRUE(node->lightsReady);
  // A grid far outside the world is dropped, not allocated.
  RegionRebuild far;
  far.baseChunkX = 1 << 20;
  far.chunkGrid[0].assign(2, std::vector<int32_t>(2, 0));
  world->ApplyRegionRebuild(far);
  EXPECT_TRUE(world->packedRegion->levels[0].empty());
  // An empty grid: every square's layout goes.
  auto empty = MakeWorld(3, 3, 2, 2);
  EXPECT_FALSE(empty->ApplyRegionLayouts(MakeShared<PackedRegionData>(), 0, true));
}

TEST(WorldUpdate, AFirstRegionRebuildEmptiesTheSquaresItFillsNoChunkOf) {
  // The squares were built from their own map data (no layout). A region
  // that fills only square (4, 4) still changes square (5, 5): its fresh
  // layout has levels where the held one has none, so it is built again,
  // empty; the same region again leaves it alone.
  auto world = MakeWorld();
  Step(*world, 5 * 32768.0f + 20000, 5 * 32768.0f + 20000);
  MapSquareNode* node = world->Cells().GetCell(5, 5).node.get();
  ASSERT_NE(node, nullptr);
  ASSERT_FALSE(node->layout);
  RegionRebuild region;
  region.rebuildMode = 5;
  region.baseChunkX = 4 * 8;
  region.baseChunkY = 4 * 8;
  for (auto& level : region.chunkGrid) level.assign(8, std::vector<int32_t>(8, -1));
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) region.chunkGrid[0][i][j] = ((32 + i) << 14) | ((32 + j) << 3);
  }
  EXPECT_TRUE(world->ApplyRegionRebuild(region));
  ASSERT_TRUE(node->layout);
  EXPECT_EQ(node->levelBuilt, kLevelNothingBuilt);
  EXPECT_EQ(node->layout->chunks[0][1][1].sourceLevel, -1);
  Step(*world, 5 * 32768.0f + 20000, 5 * 32768.0f + 20000);
  EXPECT_EQ(node->levelBuilt, node->levelWanted);
  EXPECT_FALSE(world->ApplyRegionRebuild(region));
  EXPECT_EQ(node->levelBuilt, node->levelWanted);
}

}  // namespace
}  // namespace hlx
