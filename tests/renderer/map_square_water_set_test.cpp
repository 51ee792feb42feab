#include <gtest/gtest.h>

#include "renderer/objects/MapSquareWaterSet.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/update/MapSquareNode.h"

namespace hlx {
namespace {

TEST(MapSquareWaterSet, ASquareWaitsForItsGroundAndOneWithoutWaterIsReadyWithNothing) {
  MapSquareNode node(12, 34, SharedRef<MapRegionLayout>());
  MapSquareWaterSets sets;
  EXPECT_FALSE(sets.UpdateSquareWater(node, 0)) << "no ground built yet";
  node.ground = std::make_unique<MapSquareGround>();
  node.ground->levelWanted = 0;
  node.ground->levelBuilt = 0;
  node.ground->result = MakeShared<SceneBuildResult>();  // terrain, but no water tiles
  EXPECT_TRUE(sets.UpdateSquareWater(node, 0));
  const MapSquareWaterSet* set = sets.Find(12, 34);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->built, 1);
  EXPECT_EQ(set->ready, 1);
  EXPECT_TRUE(set->entries.empty());
  EXPECT_FLOAT_EQ(set->matrix[12], 12 * 32768.0f);
  EXPECT_FLOAT_EQ(set->matrix[14], 34 * 32768.0f);
  EXPECT_EQ(sets.ObjectCount(), 0u);
  sets.ReleaseSquareWater(12, 34);
  EXPECT_EQ(sets.Find(12, 34), nullptr);
}

}  // namespace
}  // namespace hlx
