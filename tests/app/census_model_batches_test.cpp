// Models in the running client's world frames: the nodes the main view sees
// (the NPCs and players of the test world) fill their render items in slices
// on the renderer's thread pool and file their model batch records into the
// main view's draw lists every world frame, and the forward pass draws them
// through the renderer's model programs.
#include "app/init/renderer/SceneRendererWiring.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, VisibleEntitiesFileModelBatchRecordsEveryWorldFrame) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->modelBatches);
  ModelBatchRenderer& batches = *renderer->modelBatches;
  ASSERT_TRUE(Client().RunUntil([&] { return batches.actorsDrawn > 0 && batches.meshRecordsFiled > 0; }, 240))
      << "submissions " << batches.submissions << ", item slices " << batches.itemSlicesOnPool << ", nodes asked "
      << batches.nodesAsked << " (actors "
      << batches.actorsAsked << "), drawn " << batches.nodesDrawn << " (actors " << batches.actorsDrawn
      << "), records " << batches.meshRecordsFiled;

  // Every further world frame files again.
  const uint64_t filed = batches.meshRecordsFiled;
  const uint64_t actors = batches.actorsDrawn;
  const uint64_t submissions = batches.submissions;
  const uint64_t slices = batches.itemSlicesOnPool;
  Client().RunFor(300);
  EXPECT_GT(batches.submissions, submissions);
  // The nodes' render items are collected in slices on the renderer's pool.
  EXPECT_GT(batches.itemSlicesOnPool, slices);
  EXPECT_GT(batches.meshRecordsFiled, filed);
  EXPECT_GT(batches.actorsDrawn, actors);
  // And the passes draw them with the scene's model programs.
  EXPECT_TRUE(Client().RunUntil([&] { return batches.meshRecordsDrawn > 0; }, 30));
}

}  // namespace
}  // namespace hlx
