// The loading frame: while the client boots, each frame clears the window
// and draws the loading progress as a bar through the main render context.
// Read back from the window's framebuffer (OpenGL on Mesa under Xvfb).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "app/ClientApplication.h"
#include "app/boot/LauncherParameters.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/tick/LoadingFrame.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/textures/RenderTarget.h"
#include "tests/app/ManualClock.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST(LoadingBar, GrowsWithThePercentageInsideItsTrack) {
  const LoadingBar empty = LoadingBarRect(1000, 600, 0.0f);
  EXPECT_EQ(empty.width, 600);
  EXPECT_EQ(empty.x, 200);
  EXPECT_EQ(empty.fillWidth, 0);
  EXPECT_EQ(LoadingBarRect(1000, 600, 50.0f).fillWidth, 300);
  EXPECT_EQ(LoadingBarRect(1000, 600, 100.0f).fillWidth, 600);
  EXPECT_EQ(LoadingBarRect(1000, 600, 250.0f).fillWidth, 600) << "clamped";
  EXPECT_EQ(LoadingBarRect(1000, 600, -5.0f).fillWidth, 0) << "clamped";
  EXPECT_EQ(LoadingBarRect(0, 600, 50.0f).width, 0) << "no framebuffer, no bar";
}

class LoadingFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_EQ(SDL_Init(0), 0);
    pool.Start(1);
    app = std::make_unique<ClientApplication>(clock);
    app->SetThreadPool(pool);
    InitParams params;
    params.arguments = {"hlxclient"};
    ASSERT_TRUE(app->Init(params));
    ASSERT_NE(app->MainContext(), nullptr);
  }
  void TearDown() override {
    if (app) {
      app->Shutdown();
      app->DestroyWindow();
      app.reset();
    }
    pool.Stop();
  }

  // Draws one frame as the frame pass does and counts, on the bar's middle
  // row, the pixels in the fill colour and in the track colour.
  std::array<int, 2> DrawAndCount() {
    RenderContext& main = *app->MainContext();
    EXPECT_TRUE(main.BeginFrame());
    app->Draw(0.0f);
    const LoadingBar bar = LoadingBarRect(main.Width(), main.Height(), 0.0f);
    std::vector<uint8_t> row(static_cast<size_t>(bar.width) * 4);
    Gl().Finish();
    Gl().ReadPixels(bar.x, bar.y + bar.height / 2, bar.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    main.EndFrame();
    auto near = [](const uint8_t* p, LoadingColour c) {
      auto close = [](uint8_t v, float f) { return std::abs(static_cast<int>(v) - static_cast<int>(f * 255.0f)) <= 2; };
      return close(p[0], c.r) && close(p[1], c.g) && close(p[2], c.b);
    };
    std::array<int, 2> counts = {0, 0};
    for (int i = 0; i < bar.width; ++i) {
      if (near(&row[i * 4], kLoadingFill)) ++counts[0];
      if (near(&row[i * 4], kLoadingTrack)) ++counts[1];
    }
    return counts;
  }

  test::TempHome home;
  ManualClock clock;
  ThreadPool pool;
  std::unique_ptr<ClientApplication> app;
};

TEST_F(LoadingFrameTest, TheBarGrowsWithTheBootsReports) {
  const int width = LoadingBarRect(app->MainContext()->Width(), app->MainContext()->Height(), 0.0f).width;
  ASSERT_GT(width, 0);
  std::vector<int> filled;
  for (float percent : {6.0f, 12.0f, 25.0f}) {
    Inside(*app).bootRecord.bootProgress.push_back(percent);  // as the stages report
    const std::array<int, 2> counts = DrawAndCount();
    EXPECT_EQ(counts[0] + counts[1], width) << "the whole row is bar, fill or track";
    EXPECT_NEAR(counts[0], width * percent / 100.0f, 1.0f);
    filled.push_back(counts[0]);
  }
  EXPECT_LT(filled[0], filled[1]);
  EXPECT_LT(filled[1], filled[2]);
  // Outside the bar the frame is cleared in the loading colour.
  RenderContext& main = *app->MainContext();
  ASSERT_TRUE(main.BeginFrame());
  app->Draw(0.0f);
  std::array<uint8_t, 4> corner = {1, 1, 1, 1};
  Gl().Finish();
  Gl().ReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner.data());
  main.EndFrame();
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 0);
  EXPECT_EQ(corner[2], 0);
}

// The client's own staged boot, run between two frames of the window: the
// bar read back after it has grown to the boot's last report (the
// definitions' share starts from there).
TEST_F(LoadingFrameTest, TheRealBootGrowsTheBarInTheWindow) {
  const int width = LoadingBarRect(app->MainContext()->Width(), app->MainContext()->Height(), 0.0f).width;
  ASSERT_GT(width, 0);
  const int before = DrawAndCount()[0];
  // Update servers on ports nothing listens on: the worker starts and keeps trying.
  ArgumentList list;
  for (const char* text : {"exe", "27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42",
                           "9"}) {
    list.texts.emplace_back(text);
  }
  Inside(*app).bootDriver->parameters = LauncherParameters();
  ReadLauncherParameters(Inside(*app).bootDriver->parameters, list);
  ASSERT_TRUE(app->StagedBoot());
  ASSERT_TRUE(Inside(*app).bootDriver->BootComplete());
  ASSERT_FALSE(Inside(*app).bootRecord.bootProgress.empty());
  EXPECT_EQ(Inside(*app).bootRecord.bootProgress.back(), 25.0f) << "every stage reported";
  const int after = DrawAndCount()[0];
  EXPECT_LT(before, after);
  EXPECT_NEAR(after, width * app->LoadingPercent() / 100.0f, 1.0f);
  EXPECT_GE(app->LoadingPercent(), 25.0f);
  WorkerRegistry::Get().StopAll();
}

// The scene renderer the boot built, through a device reset the client asks
// for itself: its scene targets and programs are made again on the new GL
// context, and the frame after it draws the loading bar as before.
TEST_F(LoadingFrameTest, ADeviceResetTheClientAsksForRemakesTheSceneRenderersObjects) {
  ArgumentList list;
  for (const char* text : {"exe", "27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42",
                           "9"}) {
    list.texts.emplace_back(text);
  }
  Inside(*app).bootDriver->parameters = LauncherParameters();
  ReadLauncherParameters(Inside(*app).bootDriver->parameters, list);
  ASSERT_TRUE(app->StagedBoot());
  SceneRenderer* renderer = ClientRenderer(*app);
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->forwardTarget);
  const std::array<int, 2> before = DrawAndCount();
  const RenderTarget* forward = renderer->forwardTarget.get();
  const uint64_t backend = app->MainContext()->BackendId();

  app->resetRequested = true;  // the client's own way: the reset ends the next frame
  app->RunFrame(0.016f);
  EXPECT_FALSE(app->resetRequested);
  EXPECT_GT(app->MainContext()->BackendId(), backend) << "a new GL context";
  ASSERT_EQ(ClientRenderer(*app), renderer) << "the same renderer lives through the reset";
  ASSERT_TRUE(renderer->forwardTarget);
  EXPECT_NE(renderer->forwardTarget.get(), forward);
  EXPECT_EQ(Gl().IsFramebuffer(renderer->forwardTarget->framebuffer.load()), GL_TRUE);
  EXPECT_EQ(Gl().IsBuffer(renderer->batchResources->indexBuffer.name), GL_TRUE);
  for (const ProgramCache::Entry& entry : renderer->programCache.Entries()) {
    if (entry.variant) { EXPECT_EQ(Gl().IsProgram(entry.variant->program.glName), GL_TRUE); }
  }
  EXPECT_EQ(DrawAndCount(), before) << "the loading bar draws as before the reset";
  WorkerRegistry::Get().StopAll();
}

}  // namespace
}  // namespace hlx
