// The world frame's draw in its steady state takes nothing from the heap on
// the main thread: the views, their pass lists, the visibility walk's
// outputs, the model items' slices and the draw records come from storage
// the renderer and the scene view keep from frame to frame, or from their
// pools. Counted over world frames drawn between the client's own loop
// iterations (its ticks, world updates and frames), after a warm-up in
// which that storage has grown to what the test world needs.
#include "app/init/renderer/SceneRendererWiring.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/app/ClientWorldFrame.h"
#include "tests/app/InWorldClient.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// Census checks of the world frames' heap allocations, counted over a hundred
// and sixty frames: among the longest of the census, in a suite of their own
// on a client of their own, so that they run beside the rest of the census
// instead of after it in one long process.
class HostCensusFrameAllocations : public HostCensus {
 protected:
  static void SetUpTestSuite() { StartClient(test::TestWorldMotion::kMoving, test::kSmallTestWindow); }
};

TEST_F(HostCensusFrameAllocations, TheWorldFramesDrawAllocatesNothingOnceWarm) {
  if (!test::ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer& renderer = *holder->renderer;
  ASSERT_TRUE(renderer.modelBatches);
  // The world's actors (the local player at least) are drawn: the frames
  // measured are the world with its models, not an empty scene.
  ASSERT_TRUE(Client().RunUntil([&] { return renderer.modelBatches->actorsDrawn > 0; }, 240))
      << "no actor was drawn";
  RenderContext& main = *App().MainContext();
  constexpr int kWarmUpFrames = 60;
  constexpr int kCountedFrames = 100;
  test::ThreadAllocationWatch watch;
  // The GL driver's own heap, which it draws what it is asked with, is not
  // the client's.
  watch.skipLibraries = true;
  watch.PrintStacks(8);
  uint64_t allocations = 0;
  uint64_t driverAllocations = 0;
  uint64_t actorsBefore = 0;
  for (int frame = 0; frame < kWarmUpFrames + kCountedFrames; ++frame) {
    // The client's own iteration: its ticks move the NPCs and the particles.
    RunLoopIteration(App());
    const WorldFrameDraw draw = test::ClientWorldFrame(App());
    ASSERT_NE(draw.world, nullptr) << "the client has no world view";
    ASSERT_TRUE(main.BeginFrame());
    const bool counted = frame >= kWarmUpFrames;
    if (counted && frame == kWarmUpFrames) actorsBefore = renderer.modelBatches->actorsDrawn;
    if (counted) watch.Start();
    holder->DrawWorldFrame(draw);
    if (counted) {
      allocations += watch.Stop();
      driverAllocations += watch.Skipped();
    }
    main.EndFrame();
  }
  EXPECT_GT(renderer.modelBatches->actorsDrawn, actorsBefore) << "the counted frames drew no actor";
  EXPECT_EQ(allocations, 0u) << "heap allocations of the main thread over " << kCountedFrames
                             << " world frames (their call stacks are printed above); the GL driver's: "
                             << driverAllocations;
}

}  // namespace
}  // namespace hlx
