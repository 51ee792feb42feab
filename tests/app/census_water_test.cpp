// The squares' water in the running client: the test world's pond square
// becomes a water render object of the client world's water sets, the scene
// renderer submits those sets, and a view with the forward pass gets the
// pond's record. A region built again makes its squares' water again from
// their new grounds.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/init/ClientInit.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "model/draw/DrawQueueTable.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/MapSquareWaterSet.h"
#include "renderer/passes/ForwardPass.h"
#include "tests/app/InWorldClient.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, WaterThePondSquareMakesWaterObjectsThatFileRecords) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  MapSquareWaterSets* water = Members().world->WaterSets();
  ASSERT_NE(water, nullptr) << "a client with a scene renderer draws its squares' water";
  EXPECT_EQ(world->Services().water, static_cast<SquareWaterHost*>(water));
  ASSERT_TRUE(Client().RunUntil([&] { return water->ObjectCount() > 0; }, 60))
      << "the test world's pond square has water tiles";
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->waterSets, water) << "the renderer submits the world's water every view";
  EXPECT_EQ(water->workers, world->Services().workers) << "the bodies' boxes are prepared on the asset workers";

  // The pond's set sits on a square the world built, at its finest levels;
  // each body stands in the scene as a render-object node under the set's
  // node, which hangs under the scene's root the views walk from.
  TransformNode* root = world->Services().sceneOwner ? world->Services().sceneOwner->RootTransform() : nullptr;
  ASSERT_NE(root, nullptr);
  std::vector<VisibleEntry> bodies;
  bool found = false;
  for (const auto& row : world->Cells().rows) {
    for (const MapCell& cell : row) {
      if (!cell.node) continue;
      const MapSquareWaterSet* set = water->Find(cell.node->squareX, cell.node->squareY);
      if (set == nullptr || set->entries.empty()) continue;
      found = true;
      EXPECT_EQ(set->ready, 1);
      EXPECT_LT(cell.node->waterLevel, 2);
      EXPECT_FLOAT_EQ(set->matrix[12], static_cast<float>(cell.node->squareX) * 32768.0f);
      const WaterRenderObject& object = set->Body(0);
      for (const SharedRef<RenderObjectNode>& body : set->entries) {
        EXPECT_EQ(body->kind, RenderObjectNode::kNodeKind);
        ASSERT_NE(body->transform, nullptr);
        EXPECT_EQ(body->transform->attachment, static_cast<TransformNode::Attachment*>(body.get()));
        EXPECT_EQ(body->transform->Parent(), set->transform);
        EXPECT_EQ(set->transform->Parent(), root) << "the bodies are in the scene the views walk";
        EXPECT_EQ(DrawableOf(body->transform), body.get());
        const auto& carried = static_cast<const WaterRenderObject&>(*body->renderObject);
        EXPECT_EQ(carried.modelMatrix, body->worldMatrix) << "the object is placed by its node";
        const Matrix& placed = TransformNode::UpdateWorldTransform(body->transform)->world;
        EXPECT_FLOAT_EQ(placed.m[12], set->matrix[12]) << "the body stands at its square's corner";
        EXPECT_FLOAT_EQ(placed.m[14], set->matrix[14]);
        bodies.push_back(VisibleEntry{body.get(), &placed});
      }
      EXPECT_GE(object.indices.size(), 3u);
      EXPECT_NE(object.vertexBuffer.name, 0u);
      EXPECT_FALSE(set->prepare) << "the finished preparation is let go";
      // The prepared box holds the body's mesh.
      const auto* built = cell.node->ground ? dynamic_cast<const SceneBuildResult*>(cell.node->ground->result.get())
                                            : nullptr;
      ASSERT_TRUE(built != nullptr && built->water);
      for (int i = 0; i < 3; ++i) {
        EXPECT_LE(object.boundsMin[i], built->water->bounds.min[i]) << "axis " << i;
        EXPECT_GE(object.boundsMax[i], built->water->bounds.max[i]) << "axis " << i;
        EXPECT_LT(object.boundsMax[i] - object.boundsMin[i],
                  built->water->bounds.max[i] - built->water->bounds.min[i] + 2.0f) << "axis " << i;
      }
    }
  }
  EXPECT_TRUE(found);

  // A view with the forward pass whose walk kept the bodies' nodes: every
  // water object files its record there, through its node.
  ASSERT_TRUE(renderer->forwardPass);
  RenderView view;
  RenderView::Reset(view);
  RenderView::AddPass(view, renderer->forwardPass.get());
  DrawQueueTable lists;
  EXPECT_EQ(
      SubmitVisibleMapSquares(bodies, renderer->FrameTime(), lists, *renderer, view, renderer->effectDefines, world), 0)
      << "no map-square level among the kept nodes";
  const size_t records = lists.Queue(3, 3).Size() + lists.Queue(3, 4).Size();
  EXPECT_EQ(records, water->ObjectCount());
  EXPECT_EQ(lists.EntryCount(), records);
  lists.ReleaseAll();
  RenderView::Release(view);
}

// The water sets of the squares whose ground holds water, each made from
// the square's current ground and handed to the square; empty when a square
// with water has none, or one made from an older ground.
std::vector<std::string> StaleWater(World& world, MapSquareWaterSets& water) {
  std::vector<std::string> stale;
  for (const auto& row : world.Cells().rows) {
    for (const MapCell& cell : row) {
      if (!cell.node || !cell.node->ground || !cell.node->ground->Complete()) continue;
      const MapSquareNode& node = *cell.node;
      const auto* built = dynamic_cast<const SceneBuildResult*>(node.ground->result.get());
      if (built == nullptr || !built->water || built->water->indices.size() < 3) continue;
      const std::string name = std::to_string(node.squareX) + "," + std::to_string(node.squareY);
      const MapSquareWaterSet* set = water.Find(node.squareX, node.squareY);
      if (set == nullptr || set->ready == 0 || set->entries.empty()) {
        stale.push_back(name + ": no water objects");
      } else if (set->source != built) {
        stale.push_back(name + ": water of an older ground");
      } else if (node.water != set->reflecting || node.waterLevel != node.levelBuilt) {
        stale.push_back(name + ": the square does not hold its new water");
      }
    }
  }
  return stale;
}

// Every square of a region built again (as a new login's region does) gets a
// new ground, and its water follows: made again from the new ground and
// handed to the square, also where the square ends at the detail level its
// old water was made for.
TEST_F(HostCensus, WaterARebuiltRegionsSquaresMakeTheirWaterAgainFromTheirNewGround) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  MapSquareWaterSets* water = Members().world->WaterSets();
  ASSERT_NE(water, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return water->ObjectCount() > 0 && StaleWater(world, *water).empty(); }, 120))
      << "the test world's pond squares have their water";
  const size_t objects = water->ObjectCount();
  std::map<std::pair<int32_t, int32_t>, const AssetObject*> grounds;
  for (const auto& row : world.Cells().rows) {
    for (const MapCell& cell : row) {
      if (cell.node && cell.node->ground) grounds[{cell.node->squareX, cell.node->squareY}] = cell.node->ground->result.get();
    }
  }

  world.ApplyRegionLayouts(world.packedRegion, world.loadState, true);
  const auto rebuilt = [&] {
    for (const auto& row : world.Cells().rows) {
      for (const MapCell& cell : row) {
        if (!cell.node) continue;
        if (!cell.node->ground || !cell.node->ground->Complete() || cell.node->busy != 0) return false;
        // The old ground lives until its replacement is built: a square
        // with a ground result of its own has a new one at another address.
        const AssetObject* result = cell.node->ground->result.get();
        const auto old = grounds.find({cell.node->squareX, cell.node->squareY});
        if (result != nullptr && old != grounds.end() && old->second == result) return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(Client().RunUntil(rebuilt, 120)) << "every square builds a new ground";
  Client().RunUntil([&] { return StaleWater(world, *water).empty(); }, 30);
  EXPECT_EQ(StaleWater(world, *water), std::vector<std::string>{});
  EXPECT_EQ(water->ObjectCount(), objects) << "as many water objects as before the rebuild";
}

}  // namespace
}  // namespace hlx
