// The scene passes in the running client: every world frame runs the
// renderer's forward pass once (the geometry pass as well on the deferred
// road), the squares' ground is drawn by it once the world is built, and
// the main view leaves no pass or record behind it.
#include "app/init/renderer/SceneRendererWiring.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/GeometryPass.h"
#include "renderer/views/SceneView.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, EveryWorldFrameRunsTheForwardPass) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer* renderer = holder->renderer.get();
  ASSERT_TRUE(renderer->forwardPass);
  ASSERT_TRUE(Client().RunUntil([&] { return holder->CurrentSceneView() != nullptr && holder->frameNumber > 2; }, 120))
      << "no world frame was drawn";
  const uint32_t frames = holder->frameNumber;
  const uint64_t forwardRuns = renderer->forwardPass->lastRun.executions;
  const uint64_t geometryRuns = renderer->geometryPass->lastRun.executions;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber >= frames + 5; }, 60));
  const uint32_t drawn = holder->frameNumber - frames;
  EXPECT_EQ(renderer->forwardPass->lastRun.executions - forwardRuns, drawn) << "one forward run per world frame";
  if (holder->CurrentSceneView()->lastDeferred) {
    EXPECT_EQ(renderer->geometryPass->lastRun.executions - geometryRuns, drawn) << "deferred frames fill the G-buffer";
    EXPECT_EQ(renderer->geometryPass->enabled, 1);
  } else {
    EXPECT_EQ(renderer->forwardPass->enabled, 1) << "forward frames keep the forward pass's occlusion work";
  }
  EXPECT_EQ(holder->CurrentSceneView()->mainLists.EntryCount(), 0u) << "every frame gives its records back";
  // The world's records were sorted by the scene's table layouts: the main
  // view's table the second, the cascades', reflection's and caustics' the
  // first.
  struct Layout {
    const DrawQueueTable* table;
    uint32_t kind, slot, mode;
    size_t room;
  };
  const SceneView& view = *holder->CurrentSceneView();
  const Layout layouts[] = {
      {&view.mainLists, 2, 0, 0, 1024},  {&view.mainLists, 8, 1, 0, 256},  {&view.mainLists, 2, 2, 1, 1024},
      {&view.mainLists, 3, 0, 2, 1024},  {&view.mainLists, 7, 4, 5, 256},  {&view.mainLists, 4, 2, 1, 384},
      {&view.secondaryLists, 0, 5, 0, 768}, {&view.secondaryLists, 1, 0, 2, 768},
      {&view.secondaryLists, 0, 3, 1, 768},  {&view.secondaryLists, 6, 1, 2, 16},
  };
  for (const Layout& l : layouts) {
    const bool main = l.table == &view.mainLists;
    EXPECT_EQ(l.table->SortMode(l.kind, l.slot), l.mode) << main << " " << l.kind << " " << l.slot;
    EXPECT_GE(l.table->Queue(l.kind, l.slot).entries.capacity(), l.room) << main << " " << l.kind << " " << l.slot;
  }
  EXPECT_EQ(view.mainLists.SortMode(0, 0), 2u) << "a kind the table has no layout for keeps the defaults";
  // The ground around the player reaches the screen through the pass.
  auto drew = [&] {
    return holder->CurrentSceneView()->lastDeferred ? renderer->geometryPass->lastRun.recordsDrawn > 0
                                           : renderer->forwardPass->lastRun.recordsDrawn > 0;
  };
  EXPECT_TRUE(Client().RunUntil(drew, 180)) << "no world frame drew a record";
  EXPECT_EQ(renderer->forwardPass->sceneInput, nullptr);
}

TEST_F(HostCensus, TheCascadeVolumePassIsBuiltWithTheRenderer) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer* renderer = holder->renderer.get();
  ASSERT_TRUE(renderer->cascadeVolumePass) << "the renderer made no cascade-volume pass";
  CascadeBoundsDebugPass& pass = *renderer->cascadeVolumePass;
  EXPECT_EQ(pass.passId, 13);
  EXPECT_NE(pass.vertexBuffer.name, 0u) << "its boxes were not built at set-up";
  EXPECT_NE(pass.indexBuffer.name, 0u);
  EXPECT_EQ(pass.layout.strides[0], 16u);
  EXPECT_TRUE(pass.blend.blendEnable) << "the renderer fills its state descriptors";
  EXPECT_FALSE(pass.depthStencil.depthWrite);
  ASSERT_TRUE(renderer->forwardTarget);
  EXPECT_EQ(pass.target, renderer->forwardTarget) << "it draws into the scene's forward target";
}

}  // namespace
}  // namespace hlx
