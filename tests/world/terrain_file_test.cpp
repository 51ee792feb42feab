// Terrain files: the format's own tile examples, level overwrites, and the
// malformed files that fail whole.
#include <gtest/gtest.h>

#include <set>

#include "tests/world/TerrainTestData.h"
#include "world/mapsquare/TerrainFile.h"

namespace hlx {
namespace {

using test::AppendLevel;
using test::FlatTile;

// A level block whose tile (0, 0) is `first` and the rest 0, 3.
std::vector<uint8_t> BlockWithFirst(uint8_t level, std::vector<uint8_t> first) {
  std::vector<uint8_t> file;
  AppendLevel(file, level, [&](int32_t x, int32_t z) { return x == 0 && z == 0 ? first : FlatTile(3); });
  return file;
}

TEST(TerrainFile, FlatBlockGivesPlainTiles) {
  std::vector<uint8_t> file;
  AppendLevel(file, 0, [](int32_t, int32_t) { return FlatTile(9); });
  TerrainSquare square;
  ASSERT_TRUE(DecodeTerrainFile(file.data(), file.size(), square));
  ASSERT_EQ(square.levels[0].size(), 66u);
  for (const auto& column : square.levels[0]) {
    ASSERT_EQ(column.size(), 66u);
    for (const auto& t : column) {
      EXPECT_EQ(t.height, 9);
      EXPECT_EQ(t.underlayId, -1);
      EXPECT_EQ(t.overlayId, -1);
      EXPECT_EQ(t.hasWater, 0);
    }
  }
  EXPECT_TRUE(square.levels[1].empty());
}

TEST(TerrainFile, TileExamples) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint8_t hasWater, flags, height, surface;
    int32_t underlay;
    uint16_t colour;
    int32_t overlay, waterOverlay, secondUnderlay;
    int8_t shape;
    uint8_t rotation;
  };
  const Case cases[] = {
      {{0x10, 5, 7, 0x01, 0x12, 0x34, 0x00, 0x03}, 1, 0, 5, 7, 0, 0x1234, -1, 2, -1, kNoTileShape, 0},
      {{0x0E, 9, 0x00, 0x05, 0x07}, 0, 7, 9, 0, -1, 0, 4, -1, -1, 1, 3},
      // A shape byte above 47 keeps its rotation and falls back to the full tile.
      {{0x02, 1, 0x00, 0x01, 0x31}, 0, 1, 1, 0, -1, 0, 0, -1, -1, 0, 1},
      // A two-byte smart: 0x80 0x05 is 5, the id 4.
      {{0x02, 1, 0x80, 0x05, 0x00, 0x10, 0x00}, 0, 1, 1, 0, 4, 0x0010, -1, -1, -1, kNoTileShape, 0},
      // Bits 5-6 of the attribute byte become flag bits 3-4.
      {{0x60, 2, 0x00, 0x00}, 0, 0x18, 2, 0, -1, 0, -1, -1, -1, kNoTileShape, 0},
      // Water with an overlay: the shape byte, then the second underlay.
      {{0x10, 1, 2, 0x00, 0x02, 0x01, 0x04, 0x06}, 1, 0, 1, 2, -1, 0, 1, 0, 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const std::vector<uint8_t> file = BlockWithFirst(0, c.bytes);
    TerrainSquare square;
    ASSERT_TRUE(DecodeTerrainFile(file.data(), file.size(), square));
    const TerrainTile& t = square.levels[0][0][0];
    EXPECT_EQ(t.hasWater, c.hasWater);
    EXPECT_EQ(t.flags, c.flags);
    EXPECT_EQ(t.height, c.height);
    EXPECT_EQ(t.surfaceHeight, c.surface);
    EXPECT_EQ(t.underlayId, c.underlay);
    EXPECT_EQ(t.colourHsl, c.colour);
    EXPECT_EQ(t.overlayId, c.overlay);
    EXPECT_EQ(t.waterOverlayId, c.waterOverlay);
    EXPECT_EQ(t.secondUnderlayId, c.secondUnderlay);
    EXPECT_EQ(t.shape, c.shape);
    EXPECT_EQ(t.overlayRotation, c.rotation);
    EXPECT_EQ(square.levels[0][0][1].height, 3);  // the next tile starts where this one ended
  }
}

TEST(TerrainFile, SecondBlockOfALevelOverwritesTileByTile) {
  std::vector<uint8_t> file = BlockWithFirst(0, {0x02, 4, 0x03, 0x00, 0x22, 0x00});
  const std::vector<uint8_t> second = BlockWithFirst(0, {0, 8});
  file.insert(file.end(), second.begin(), second.end());
  TerrainSquare square;
  ASSERT_TRUE(DecodeTerrainFile(file.data(), file.size(), square));
  const TerrainTile& t = square.levels[0][0][0];
  EXPECT_EQ(t.height, 8);
  EXPECT_EQ(t.underlayId, 2);  // not written by the second block's two-byte tile
  EXPECT_EQ(t.colourHsl, 0x0022);
}

TEST(TerrainFile, MalformedFilesFailWhole) {
  std::vector<uint8_t> good;
  AppendLevel(good, 0, [](int32_t, int32_t) { return FlatTile(1); });
  std::vector<uint8_t> levelFour = good;
  levelFour[0] = 4;
  std::vector<uint8_t> cut = good;
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> trailingLevel = good;
  trailingLevel.push_back(1);
  for (const auto* file : {&levelFour, &cut, &trailingLevel}) {
    TerrainSquare square;
    EXPECT_FALSE(DecodeTerrainFile(file->data(), file->size(), square));
    for (const auto& grid : square.levels) EXPECT_TRUE(grid.empty());
  }
  TerrainSquare empty;
  EXPECT_TRUE(DecodeTerrainFile(nullptr, 0, empty));
  for (const auto& grid : empty.levels) EXPECT_TRUE(grid.empty());
}

// The ground definition ids of a square, per level: both underlay layers on
// one side, overlay and water overlay on the other, none for -1. The water
// tile with an overlay carries its shape byte before the second underlay.
TEST(TerrainFile, DefinitionIdsPerLevel) {
  std::vector<uint8_t> file;
  AppendLevel(file, 0, [](int32_t x, int32_t z) {
    if (x == 0 && z == 0) return std::vector<uint8_t>{0x10, 1, 2, 0x03, 0x00, 0x01, 0x08, 0x0A, 0x05, 0x07};
    if (x == 1 && z == 0) return test::LandTile(0x02, 1, 0x0C, 0x0022, 0x0E, 0x04);
    return FlatTile(3);
  });
  AppendLevel(file, 2, [](int32_t x, int32_t z) {
    return x == 65 && z == 65 ? test::WaterTile(1, 2, 0, 0, 0x15) : FlatTile(3);
  });
  TerrainSquare square;
  ASSERT_TRUE(DecodeTerrainFile(file.data(), file.size(), square));
  TerrainLevelIds underlays, overlays;
  underlays[3] = {40};  // the sets are added to, not replaced
  CollectTerrainDefinitionIds(square, underlays, overlays);
  EXPECT_EQ(underlays[0], (std::set<int32_t>{2, 6, 11}));
  EXPECT_EQ(overlays[0], (std::set<int32_t>{7, 9, 13}));
  EXPECT_TRUE(underlays[1].empty());
  EXPECT_TRUE(overlays[1].empty());
  EXPECT_TRUE(underlays[2].empty());
  EXPECT_EQ(overlays[2], std::set<int32_t>{20});
  EXPECT_EQ(underlays[3], std::set<int32_t>{40});
  EXPECT_EQ(square.levels[0][0][1].height, 3) << "the water tile ended where its bytes do";
}

}  // namespace
}  // namespace hlx
