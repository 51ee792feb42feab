// The squares' water in the running client: the test world's pond square
// becomes a water render object of the client world's water sets, the scene
// renderer submits those sets, and a view with the forward pass gets the
// pond's record.
#include <string>

#include "app/init/ClientInit.h"
#include "app/init/SceneRendererWiring.h"
#include "app/init/WorldWiring.h"
#include "model/draw/DrawQueueTable.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/MapSquareWaterSet.h"
#include "renderer/passes/ForwardPass.h"
#include "tests/app/InWorldClient.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/update/World.h"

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

  // The pond's set sits on a square the world built, at its finest levels.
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
      const WaterRenderObject& object = *set->entries[0];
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

  // A view with the forward pass: every water object files its record there.
  ASSERT_TRUE(renderer->forwardPass);
  RenderView view;
  RenderView::Reset(view);
  RenderView::AddPass(view, renderer->forwardPass.get());
  DrawQueueTable lists;
  water->Submit(lists, *renderer, view, renderer->effectDefines);
  const size_t records = lists.Queue(3, 3).Size() + lists.Queue(3, 4).Size();
  EXPECT_EQ(records, water->ObjectCount());
  EXPECT_EQ(lists.EntryCount(), records);
  lists.ReleaseAll();
  RenderView::Release(view);
}

}  // namespace
}  // namespace hlx
