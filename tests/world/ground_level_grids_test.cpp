// Level heights above lower levels, border padding of the level grids and
// the ring cursor.
#include <gtest/gtest.h>

#include "world/mapsquare/GroundLevelGrids.h"

namespace hlx {
namespace {

std::shared_ptr<GroundLevelGrid> Level(int32_t height) {
  auto g = std::make_shared<GroundLevelGrid>();
  g->tiles.assign(66, std::vector<GroundTile>(66));
  g->upperHeights.assign(66, std::vector<int32_t>(66, height));
  g->groundHeights.assign(66, std::vector<int32_t>(66, height + 1));
  return g;
}

TEST(GroundLevelGrids, LevelHeightOffset) {
  GroundLevelGrids grids = {Level(100), nullptr, Level(3000), nullptr};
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
  GroundLevelGrids none(4);
  EXPECT_EQ(LevelHeightOffset(none, 1, 4, 4, 0), 960 + 960);
  EXPECT_EQ(LevelHeightOffset(none, 3, 4, 4, 1), 2880);
  EXPECT_EQ(LevelHeightOffset(none, 5, 4, 4, 1), 3840);
  // Outside the rows reads 0 instead of past the grid.
  EXPECT_EQ(LevelHeightOffset(grids, 1, 90, 4, 1), 0);
}

TEST(GroundLevelGrids, PaddingCopiesIntoEmptyBorderTiles) {
  GroundLevelGrids grids = {Level(0)};
  GroundTile& source = grids[0]->tiles[10][64];
  source.base.present = 1;
  source.base.paint.colour = 0x123456FF;
  source.base.paint.scale = 4.0f;
  source.first.paint.scale = 1.0f;
  TerrainGrid::PadRow(grids, 0, 10, 10, 777);
  const GroundTile& padded = grids[0]->tiles[10][65];
  EXPECT_EQ(padded.base.present, 1);
  EXPECT_EQ(padded.base.paint.colour, 0x123456FFu);
  EXPECT_EQ(padded.base.firstHeight, 777);
  EXPECT_EQ(padded.first.firstHeight, 777);
  EXPECT_FLOAT_EQ(padded.first.paint.scale, 4.0f);
  // A present border tile is not overwritten.
  TerrainGrid::PadRow(grids, 0, 10, 10, 5);
  EXPECT_EQ(grids[0]->tiles[10][65].base.firstHeight, 777);
  // Columns: row 64 into row 65.
  grids[0]->tiles[64][7].base.present = 1;
  TerrainGrid::PadColumn(grids, 0, 7, 7, 9);
  EXPECT_EQ(grids[0]->tiles[65][7].base.firstHeight, 9);
  // A source level whose rows disagree copies nothing.
  grids[0]->upperHeights.pop_back();
  grids[0]->tiles[64][8].base.present = 1;
  TerrainGrid::PadColumn(grids, 0, 8, 8, 9);
  EXPECT_EQ(grids[0]->tiles[65][8].base.present, 0);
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
