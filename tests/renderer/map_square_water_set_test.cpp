#include <gtest/gtest.h>

#include "lighting/scene/SceneRenderObjectPrepare.h"
#include "model/node/TransformNode.h"
#include "scene/mapsquare/MapSquareWaterData.h"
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
  EXPECT_EQ(sets.ReflectingWater(12, 34), nullptr) << "nothing to reflect in";
  sets.ReleaseSquareWater(12, 34);
  EXPECT_EQ(sets.Find(12, 34), nullptr);
}

// A body's description, prepared as the worker does and placed back at its
// centre, gives bounds that hold the whole mesh: exactly the mesh's bounds
// when they lie on whole units, a little more when they do not.
TEST(MapSquareWaterSet, PreparedBoxesHoldTheBodysMesh) {
  struct Case {
    float min[3], max[3];
    bool exact;
  };
  const Case cases[] = {
      {{0, 100, 0}, {32768, 100, 32768}, true},           // a whole flat square
      {{1024, -40, 2048}, {4096, 60, 2560}, true},        // a pond with depth
      {{513, 10.25f, 7}, {1000, 10.75f, 30}, false},      // odd sizes and a fractional height
      {{0.5f, 0, 100.25f}, {511.25f, 0, 612.5f}, false},  // fractional corners
  };
  for (const Case& c : cases) {
    WaterMesh mesh;
    for (int i = 0; i < 3; ++i) {
      mesh.bounds.min[i] = c.min[i];
      mesh.bounds.max[i] = c.max[i];
    }
    PreparedSceneRenderObject entry;
    entry.desc = DescribeWaterBody(mesh);
    EXPECT_EQ(entry.desc.rotation[3], 1.0f);
    SceneRenderObjectBox(entry.desc, entry.boxMin, entry.boxMax);
    const WaterBounds bounds = PlacedWaterBounds(entry);
    for (int i = 0; i < 3; ++i) {
      if (c.exact) {
        EXPECT_FLOAT_EQ(bounds.min[i], c.min[i]) << "axis " << i;
        EXPECT_FLOAT_EQ(bounds.max[i], c.max[i]) << "axis " << i;
      } else {
        EXPECT_LE(bounds.min[i], c.min[i]) << "axis " << i;
        EXPECT_GE(bounds.max[i], c.max[i]) << "axis " << i;
        EXPECT_LT(bounds.max[i] - bounds.min[i], c.max[i] - c.min[i] + 2.0f) << "axis " << i;
      }
    }
  }
}

// The bodies as the planar reflection reads them: both enable bytes set, one
// flat surface per body at the given height, its box in the square's frame
// and its node's world box placed at the square's corner.
TEST(MapSquareWaterSet, ReflectingSurfacesArePlacedAtTheSquaresCorner) {
  EXPECT_EQ(MakeReflectingWater({}, 0.0f, {}), nullptr);
  WaterBounds pond;
  pond.min[0] = 1024, pond.min[1] = -40, pond.min[2] = 2048;
  pond.max[0] = 4096, pond.max[1] = 60, pond.max[2] = 2560;
  WaterBounds lake;
  lake.min[0] = 8192, lake.max[0] = 16384, lake.min[2] = 0, lake.max[2] = 512;
  float corner[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  corner[12] = 3 * 32768.0f;
  corner[14] = 5 * 32768.0f;
  std::shared_ptr<const MapSquareWaterData> data = MakeReflectingWater({pond, lake}, 60.0f, corner);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->enabled[0], 1);
  EXPECT_EQ(data->enabled[1], 1);
  ASSERT_EQ(data->objects.size(), 2u);
  const WaterBounds* bodies[2] = {&pond, &lake};
  for (size_t i = 0; i < 2; ++i) {
    const WaterObject& object = data->objects[i];
    ASSERT_TRUE(object.node != nullptr && object.surface != nullptr);
    EXPECT_FLOAT_EQ(object.surface->height, 60.0f);
    EXPECT_FLOAT_EQ(object.surface->orientation[3], 1.0f) << "flat water";
    EXPECT_FLOAT_EQ(object.surface->localBox.min.x, bodies[i]->min[0]);
    EXPECT_FLOAT_EQ(object.surface->localBox.max.z, bodies[i]->max[2]);
    EXPECT_FLOAT_EQ(object.surface->worldTransform.m[12], corner[12]);
    EXPECT_FLOAT_EQ(object.surface->worldTransform.m[14], corner[14]);
    const Aabb& world = TransformNode::GetWorldBounds(object.node);
    EXPECT_FLOAT_EQ(world.min.x, corner[12] + bodies[i]->min[0]) << i;
    EXPECT_FLOAT_EQ(world.max.x, corner[12] + bodies[i]->max[0]) << i;
    EXPECT_FLOAT_EQ(world.min.y, bodies[i]->min[1]) << i;
    EXPECT_FLOAT_EQ(world.min.z, corner[14] + bodies[i]->min[2]) << i;
    EXPECT_FLOAT_EQ(world.max.z, corner[14] + bodies[i]->max[2]) << i;
  }
}

}  // namespace
}  // namespace hlx
