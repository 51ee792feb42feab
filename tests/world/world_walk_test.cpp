// The world update over the real cache: mapgen's test world served by the
// local update server. The player enters through a region rebuild whose
// chunk grid maps the area's chunks onto themselves, walks east across the
// boundary between squares (50, 50) and (51, 50), and the squares around
// follow: grounds built on the asset workers, placements loaded, the squares
// left behind released.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "tests/support/TestWorldMapCache.h"

namespace hlx {
namespace {

TEST(WorldWalk, SquaresFollowThePlayerAcrossASquareBoundary) {
  test::TestWorldMapCache map;
  ASSERT_TRUE(map.Start());
  Json::Value json;
  std::string errors;
  ASSERT_TRUE(map.ReadSquares(json, errors)) << errors;
  test::CountedGrounds& grounds = map.grounds;
  World world(map.Services(), 40, 40, 60, 60, 0, 0);

  // Entering: a region rebuild whose grid covers squares 48-53 x 48-52.
  world.ApplyRegionRebuild(test::TestWorldMapCache::Region(48, 6, 5));
  const auto walkTo = [&](int32_t tileX, int32_t tileY) { return map.WalkTo(world, tileX, tileY); };
  const auto placementsOf = [&](int32_t x, int32_t y) -> size_t {
    for (const Json::Value& square : json["squares"]) {
      if (square["x"].asInt() == x && square["y"].asInt() == y) return square["placements"].size();
    }
    return 0;
  };

  // The player enters near the east edge of square (50, 50).
  ASSERT_TRUE(walkTo(50 * 64 + 60, 50 * 64 + 32));
  EXPECT_EQ(world.focusSquareX, 50);
  EXPECT_EQ(world.nearX0, 49);
  EXPECT_EQ(world.nearX1, 51);
  for (int32_t x = 49; x <= 51; ++x) {
    for (int32_t y = 49; y <= 51; ++y) {
      MapSquareNode* node = world.Cells().GetCell(x, y).node.get();
      ASSERT_NE(node, nullptr) << x << "," << y;
      ASSERT_TRUE(node->layout);
      ASSERT_TRUE(node->ground);
      if (y == 50 && (x == 50 || x == 51)) {
        EXPECT_TRUE(node->ground->hasTerrain) << x;
      }
      EXPECT_EQ(node->placements.size(), placementsOf(x, y)) << x << "," << y;
    }
  }
  EXPECT_FALSE(world.Cells().GetCell(52, 50).node);
  // Every built square knows its lighting: chunks taken from a square with an
  // environment record carry that record (with its sky model), chunks without
  // a source the shared default.
  for (int32_t x = 49; x <= 51; ++x) {
    for (int32_t y = 49; y <= 51; ++y) EXPECT_TRUE(world.Cells().GetCell(x, y).node->environment.Known()) << x << "," << y;
  }
  const SharedRef<EnvironmentRecord> lit = world.EnvironmentAt(50 * 32768 + 4096, 50 * 32768 + 4096, 0);
  ASSERT_TRUE(lit);
  EXPECT_EQ(lit->idA, 11);
  EXPECT_EQ(world.EnvironmentAt(49 * 32768 + 100, 50 * 32768 + 100, 0), EnvironmentRecord::Default());
  const MapSquareGround* ground = world.Cells().GetCell(50, 50).node->ground.get();
  const auto* result = static_cast<const SceneBuildResult*>(ground->result.get());
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->meshes[0]);
  EXPECT_FALSE(result->meshes[0]->vertices.empty());
  EXPECT_NE(world.TileFlags().GetTileFlags(0, 50 * 64 + 10, 50 * 64 + 10), -1);

  // A few steps east: still square (50, 50), a chunk crossed, nothing released.
  ASSERT_TRUE(walkTo(50 * 64 + 63, 50 * 64 + 32));
  EXPECT_TRUE(world.Cells().GetCell(49, 50).node);

  // Across the boundary into square (51, 50): column 52 comes, column 49 goes.
  const int32_t builtBefore = grounds.built;
  ASSERT_TRUE(walkTo(51 * 64 + 1, 50 * 64 + 32));
  EXPECT_EQ(world.focusSquareX, 51);
  EXPECT_EQ(world.nearX0, 50);
  EXPECT_EQ(world.nearX1, 52);
  for (int32_t y = 49; y <= 51; ++y) {
    EXPECT_FALSE(world.Cells().GetCell(49, y).node) << y;
    ASSERT_TRUE(world.Cells().GetCell(52, y).node) << y;
    EXPECT_TRUE(world.Cells().GetCell(52, y).node->ground);
  }
  EXPECT_EQ(grounds.built - builtBefore, 3);  // only the new column built ground
  EXPECT_TRUE(world.Cells().GetCell(51, 50).node->ground->hasTerrain);
  EXPECT_EQ(world.Cells().GetCell(51, 50).node->placements.size(), placementsOf(51, 50));
  EXPECT_GE(grounds.released, 3);
  map.pool->Stop();
}

}  // namespace
}  // namespace hlx
