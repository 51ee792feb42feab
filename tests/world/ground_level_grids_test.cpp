// Level heights above lower levels, border padding of the level grids and
// the ring cursor.
#include <gtest/gtest.h>

#include "world/mapsquare/GroundLevelGrids.h"

namespace hlx {
namespace {

// A level of the ground build: 66 x 66 empty tiles, upper heights `height`,
// ground (surface) heights height + 1.
SharedRef<TerrainLevel> Level(int32_t height) {
  SharedRef<TerrainLevel> g = MakeShared<TerrainLevel>();
  g->cells = MakeShared<TerrainCellGrid>(66, std::vector<TerrainCell>(66));
  g->cornerHeights = MakeShared<TerrainIntGrid>(66, std::vector<int32_t>(66, height));
  g->surfaceHeights = MakeShared<TerrainIntGrid>(66, std::vector<int32_t>(66, height + 1));
  return g;
}

TEST(GroundLevelGrids, LevelHeightOffset) {
  GroundLevelGrids grids = {Level(100), {}, Level(3000), {}};
  const struct {
    int32_t level;
    uint8_t code;
    int32_t want;
  } cases[] = {
      {0, 0, 960},              // level 0: the base alone
      {0, 1, 0},                {0, 5, 160},
      {1, 0, 960 + 101},        // over level 0's ground height
      {2, 1, 0 + 960 + 101},    // level 1 absent: one step, then level 0
      {3, 2, 64 + 3000},        // level 2's upper height
  };
  for (const auto& c : cases) EXPECT_EQ(LevelHeightOffset(grids, c.level, 4, 4, c.code), c.want) << c.level;
  GroundLevelGrids none;
  EXPECT_EQ(LevelHeightOffset(none, 1, 4, 4, 0), 960 + 960);
  EXPECT_EQ(LevelHeightOffset(none, 3, 4, 4, 1), 2880);
  EXPECT_EQ(LevelHeightOffset(none, 5, 4, 4, 1), 3840);
  // Outside the rows reads 0 instead of past the grid.
  EXPECT_EQ(LevelHeightOffset(grids, 1, 90, 4, 1), 0);
}

TEST(GroundLevelGrids, PaddingCopiesIntoEmptyBorderTiles) {
  GroundLevelGrids grids = {Level(0)};
  auto tile = [&](int32_t row, int32_t column) -> TerrainCell& { return (*grids[0]->cells)[row][column]; };
  TerrainCell& source = tile(10, 64);
  source.layers[0].present = 1;
  source.layers[0].colour = 0x123456FF;
  source.layers[0].textureScale = 4.0f;
  source.layers[1].textureScale = 1.0f;
  TerrainGrid::PadRow(grids, 0, 10, 10, 777);
  const TerrainCell& padded = tile(10, 65);
  EXPECT_EQ(padded.layers[0].present, 1);
  EXPECT_EQ(padded.layers[0].colour, 0x123456FFu);
  EXPECT_EQ(padded.layers[0].cornerHeight, 777);
  EXPECT_EQ(padded.layers[1].cornerHeight, 777);
  EXPECT_FLOAT_EQ(padded.layers[1].textureScale, 4.0f);
  // A present border tile is not overwritten.
  TerrainGrid::PadRow(grids, 0, 10, 10, 5);
  EXPECT_EQ(tile(10, 65).layers[0].cornerHeight, 777);
  // Columns: row 64 into row 65.
  tile(64, 7).layers[0].present = 1;
  TerrainGrid::PadColumn(grids, 0, 7, 7, 9);
  EXPECT_EQ(tile(65, 7).layers[0].cornerHeight, 9);
  // Another source level: level 1's border from level 0's tile.
  grids[1] = Level(0);
  TerrainGrid::PadColumn(grids, 1, 7, 7, 11, 0);
  EXPECT_EQ((*grids[1]->cells)[65][7].layers[0].cornerHeight, 11);
  // A source level whose rows disagree copies nothing.
  grids[0]->cornerHeights->pop_back();
  tile(64, 8).layers[0].present = 1;
  TerrainGrid::PadColumn(grids, 0, 8, 8, 9);
  EXPECT_EQ(tile(65, 8).layers[0].present, 0);
  // Positions outside the grid are left alone.
  TerrainGrid::CopyTile(grids, 1, 70, 3, 65, 3, 1, 0);
  TerrainGrid::CopyTile(grids, 1, 3, 3, 65, 90, 1);
}

TEST(GroundLevelGrids, RingCursorWraps) {
  int32_t entries[3] = {1, 2, 3};
  RingCursor<int32_t> cursor{entries, entries + 3, entries};
  cursor.Advance();
  EXPECT_EQ(*cursor.position, 2);
  cursor.Advance();
  EXPECT_EQ(*cursor.position, 3);
  cursor.Advance();
  EXPECT_EQ(*cursor.position, 1);
}

}  // namespace
}  // namespace hlx
