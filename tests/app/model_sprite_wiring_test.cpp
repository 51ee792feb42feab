// The client's model-component services on a real GL context: inside the
// shared 2-D pass a model component draws through them (the window as its
// viewport, the runtime's pool, the scene renderer's model records and the
// view) and shows on the frame; the cache source waits while the client has
// no cache.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/init/ModelSpriteRuntime.h"
#include "app/tick/Interface2D.h"
#include "interface/ComponentClasses.h"
#include "lighting/blocks/FeatureIds.h"
#include "render/gl/RenderContext.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/SpritePass.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/SceneRendererTestHost.h"

namespace hlx {
namespace {

class ModelSpriteWiringTest : public test::GlTest {};

// The generator's model 1 as the file of every kind 1 id.
class GeneratedFiles final : public ModelComponentSources {
 public:
  const AssetStatus& GetModelFile(int32_t, std::vector<uint8_t>& bytes) override {
    bytes = test::GeneratedModelBytes(1);
    return kAssetDone;
  }
};

TEST_F(ModelSpriteWiringTest, AModelComponentDrawsThroughTheClientServices) {
  RenderContext& context = ReadyMainContext();
  SharedProgramCache::Create();
  {
    test::SceneRendererTestHost host;
    host.now = 1000;
    SceneRendererSetup setup;
    setup.renderContext = &context;
    setup.host = &host;
    setup.hardwareThreads = 2;
    SceneRenderer scene(setup);
    ASSERT_TRUE(scene.SetUp(nullptr));
    Interface2D drawing;
    drawing.Prepare(context, nullptr, nullptr);
    ASSERT_NE(drawing.Renderer(), nullptr);
    ModelSpriteRuntime runtime;
    ModelComponentServices* services = runtime.Prepare(drawing, context, nullptr, &scene);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->viewport[2], kWidth);
    EXPECT_EQ(services->viewport[3], kHeight);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(&services->sources->GetModelFile(1, bytes), &kAssetPending) << "no cache yet: asked again later";

    GeneratedFiles files;
    services->sources = &files;
    ModelComponent component(nullptr, 0);
    component.modelKind = 1;
    component.modelId = 1;
    component.width = component.height = 24;
    component.zoom = 1024;
    // The component switches its features on the scene renderer's defines
    // through the runtime's view, and puts them back.
    EXPECT_EQ(services->view, &runtime.View());
    scene.effectDefines.Enable(kFogDistance);
    const EffectMask requested = scene.effectDefines.Requested();
    // The model's program may take a few frames to be made.
    for (int frame = 0; frame < 2000 && runtime.Drawer().RecordsDrawn() == 0; ++frame) {
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      drawing.BeginPass(context);
      component.DrawWith(*services, 20, 20);
      drawing.EndPass();
      runtime.EndFrame();
      glFinish();
      if (runtime.Drawer().RecordsDrawn() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(runtime.Drawer().RecordsDrawn(), 0u) << "drawn through the scene renderer's model records";
    // Through the renderer's sprite pass, from a table of the sprite layout.
    ASSERT_TRUE(scene.spritePass);
    EXPECT_GT(scene.spritePass->lastRun.executions, 0u);
    EXPECT_GT(scene.spritePass->lastRun.queued, 0u) << "the component's model in the pass's block";
    EXPECT_GE(scene.spritePass->lastRun.reserved, 16u);
    EXPECT_EQ(scene.effectDefines.Requested().words[0], requested.words[0]) << "the world's features are back";
    EXPECT_EQ(scene.effectDefines.Requested().words[1], requested.words[1]);
    // The component's centre (32, 32) on the frame: the cube on one side of it.
    const std::vector<uint8_t> above = ReadPixel(32, kHeight - 1 - 28);
    const std::vector<uint8_t> below = ReadPixel(32, kHeight - 1 - 36);
    EXPECT_NE(above[0] + above[1] + above[2] + below[0] + below[1] + below[2], 0);
    const std::vector<uint8_t> corner = ReadPixel(2, 2);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    component.drawnModel.Reset();
    component.drawnSource.Reset();
  }
  SharedProgramCache::Destroy();
}

}  // namespace
}  // namespace hlx
