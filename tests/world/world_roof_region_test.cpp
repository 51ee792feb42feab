// The world's roof hiding: the regions under roofs are marked around the
// tile a frame gives, inside the 3 x 3 squares around the world's focus
// square, and only while roof hiding is on.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "scene/node/RoofMask.h"
#include "scene/node/SceneOwner.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "world/update/World.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

using RoofRegionTiles = test::TiledSceneOwner;

// A roof over tiles (330..332, 520..521) of level 0, in square (5, 8).
std::unique_ptr<World> RoofRegionWorld(RoofRegionTiles& tiles) {
  for (int32_t x = 330; x <= 332; ++x) {
    for (int32_t z = 520; z <= 521; ++z) tiles.flags[{0, x, z}] = RoofMask::kRoofFlag;
  }
  auto world = std::make_unique<World>(WorldServices{}, 0, 0, 20, 20, 0, 2);
  world->focusSquareX = 5;
  world->focusSquareY = 8;
  return world;
}

TEST(WorldRoofRegion, MarksTheRoofedRegionAroundATileOnTheLevelsAbove) {
  RoofRegionTiles tiles;
  std::unique_ptr<World> world = RoofRegionWorld(tiles);
  struct Case {
    const char* what;
    int32_t level, x, z;
    bool marked;
  };
  const Case cases[] = {
      {"the roof above the seed", 1, 331, 520, true},
      {"the roof two levels up", 3, 330, 521, true},
      {"the ring around the roof", 1, 333, 522, true},
      {"the seed's own level", 0, 331, 520, false},
      {"beyond the ring", 1, 334, 520, false},
  };
  world->MarkRoofRegion(tiles, 9, RoofTile{0, 331, 520});
  EXPECT_EQ(world->roofMask.generation, 9);
  EXPECT_EQ(world->roofMask.xMin, 4 * 64);
  EXPECT_EQ(world->roofMask.zMin, 7 * 64);
  EXPECT_EQ(world->roofMask.markedCount, 3 * 5 * 4);  // (3 + 2) x (2 + 2) tiles on levels 1 to 3
  for (const Case& c : cases) {
    EXPECT_EQ(world->roofMask.IsTileMarked(tiles, c.level, c.x, c.z), c.marked) << c.what;
  }
}

TEST(WorldRoofRegion, NothingIsMarkedWhileRoofHidingIsOffOrOutsideTheRoof) {
  RoofRegionTiles tiles;
  std::unique_ptr<World> world = RoofRegionWorld(tiles);
  world->roofMask.enabled = 0;
  world->MarkRoofRegion(tiles, 4, RoofTile{0, 331, 520});
  EXPECT_EQ(world->roofMask.markedCount, 0);
  EXPECT_FALSE(world->roofMask.IsTileMarked(tiles, 1, 331, 520));
  world->roofMask.enabled = 1;
  world->MarkRoofRegion(tiles, 5, RoofTile{0, 340, 520});  // in the open
  EXPECT_EQ(world->roofMask.markedCount, 0);
}

TEST(WorldRoofRegion, AFrameMarksTheRegionRoundThePlayerAndANewFrameForgetsIt) {
  RoofRegionTiles tiles;
  std::unique_ptr<World> world = RoofRegionWorld(tiles);
  // The player under the roof, the camera looking at it from the open.
  const float player[3] = {331 * 512 + 256, 0, 520 * 512 + 256};
  const float eye[3] = {331 * 512 + 256, 900, 510 * 512 + 256};
  world->MarkRoofHiding(tiles, 20, false, 0, player[0], player[2], player, eye);
  EXPECT_TRUE(world->roofMask.IsTileMarked(tiles, 1, 331, 520));
  // The player walked out: the next frame starts a new mask without the roof.
  const float open[3] = {340 * 512 + 256, 0, 530 * 512 + 256};
  const float eye2[3] = {340 * 512 + 256, 900, 536 * 512 + 256};
  world->MarkRoofHiding(tiles, 21, false, 0, open[0], open[2], open, eye2);
  EXPECT_EQ(world->roofMask.markedCount, 0);
  EXPECT_FALSE(world->roofMask.IsTileMarked(tiles, 1, 331, 520));
}

// The merged batch's records carry what the submission's roof rule and the
// ground-decoration setting read of each merged location.
TEST(WorldRoofRegion, MergedRecordsKnowTheirRoofLevelAndGroundDecorations) {
  struct Case {
    const char* what;
    int32_t shape, classByte;
    int32_t roofLevel;
    uint8_t groundDecoration;
  };
  const Case cases[] = {
      {"a roof over a roofed floor", 12, 0, 0, 0},
      {"a location that never counts as a roof", 10, -1, -1, 0},
      {"a ground decoration", 22, -1, -1, 1},
  };
  std::vector<MergedLocationPart> parts;
  for (const Case& c : cases) {
    MergedLocationPart& part = parts.emplace_back();
    part.shape = static_cast<uint8_t>(c.shape);
    part.classByte = c.classByte;
  }
  MergedLocationObject batch(TransformNode::Create(8), nullptr, 0, 0, nullptr, parts);
  ASSERT_EQ(batch.records.size(), parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(batch.records[i].roofLevel, cases[i].roofLevel) << cases[i].what;
    EXPECT_EQ(batch.records[i].groundDecoration, cases[i].groundDecoration) << cases[i].what;
  }
}

}  // namespace
}  // namespace hlx
