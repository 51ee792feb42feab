// The scene passes in the running client: every world frame runs the
// renderer's forward pass once (the geometry pass as well on the deferred
// road), and the main view leaves no pass or record behind it.
#include "app/init/SceneRendererWiring.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/GeometryPass.h"
#include "renderer/views/SceneView.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

TEST_F(HostCensus, EveryWorldFrameRunsTheForwardPass) {
  auto* holder = dynamic_cast<ClientSceneRenderer*>(ClientSceneEntry(App()));
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer* renderer = holder->renderer.get();
  ASSERT_TRUE(renderer->forwardPass);
  ASSERT_TRUE(Client().RunUntil([&] { return holder->sceneView != nullptr && holder->frameNumber > 2; }, 120))
      << "no world frame was drawn";
  const uint32_t frames = holder->frameNumber;
  const uint64_t forwardRuns = renderer->forwardPass->lastRun.executions;
  const uint64_t geometryRuns = renderer->geometryPass->lastRun.executions;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber >= frames + 5; }, 60));
  const uint32_t drawn = holder->frameNumber - frames;
  EXPECT_EQ(renderer->forwardPass->lastRun.executions - forwardRuns, drawn) << "one forward run per world frame";
  if (holder->sceneView->lastDeferred) {
    EXPECT_EQ(renderer->geometryPass->lastRun.executions - geometryRuns, drawn) << "deferred frames fill the G-buffer";
    EXPECT_EQ(renderer->geometryPass->enabled, 1);
  } else {
    EXPECT_EQ(renderer->forwardPass->enabled, 1) << "forward frames keep the forward pass's occlusion work";
  }
  EXPECT_EQ(holder->sceneView->mainLists.EntryCount(), 0u) << "every frame gives its records back";
  EXPECT_EQ(renderer->forwardPass->sceneInput, nullptr);
}

}  // namespace
}  // namespace hlx
