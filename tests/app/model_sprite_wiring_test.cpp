// The client's model-component services on a real GL context: inside the
// shared 2-D pass a model component draws through them (the window as its
// viewport, the runtime's pool, the scene renderer's model records and the
// view) and shows on the frame; the cache source waits while the client has
// no cache. A model with a particle emitter shows its particles beside it,
// drawn in the component's own view and never in the world's.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "anim/ParticleSystem.h"
#include "app/init/models/ModelSpriteRuntime.h"
#include "app/tick/Interface2D.h"
#include "interface/ComponentClasses.h"
#include "lighting/blocks/FeatureIds.h"
#include "render/gl/RenderContext.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/SpritePass.h"
#include "tests/interface/ModelSourcesTestSupport.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/SceneRendererTestHost.h"

namespace hlx {
namespace {

class ModelSpriteWiringTest : public test::GlTest {};

// The generator's model `id` as the file of every kind 1 id, and the
// scene renderer's particle context as the client's sources give it.
class GeneratedFiles final : public test::NoModelSources {
 public:
  explicit GeneratedFiles(int32_t id = 1, ParticleContext* particles = nullptr) : id_(id), particles_(particles) {}
  const AssetStatus& GetModelFile(int32_t, std::vector<uint8_t>& bytes) override {
    bytes = test::GeneratedModelBytes(id_);
    return kAssetDone;
  }
  ParticleContext* Particles() override { return particles_; }

 private:
  int32_t id_;
  ParticleContext* particles_;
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


// Model 4 of the generator holds one emitter of particle type 9 (a small
// model right of the component's centre). Type 9 here: still, opaque red
// particles 24 units across each way, which at the component's zoom (a
// depth of 512 units) are 24 pixels. Until the particle system knows its
// types the component shows no particle; then the emitter is placed under
// the component's camera, simulated by the system's pass and drawn by the
// sprite pass, left of the model where the model alone would neither draw
// nor even copy a pixel.
TEST_F(ModelSpriteWiringTest, AModelComponentShowsItsModelsParticlesInItsOwnView) {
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
    ParticleSystem system;
    scene.particleContext.system = &system;
    system.worldQuery = &scene.particleContext.ground;  // as the client's particles tie them
    Interface2D drawing;
    drawing.Prepare(context, nullptr, nullptr);
    ModelSpriteRuntime runtime;
    ModelComponentServices* services = runtime.Prepare(drawing, context, nullptr, &scene);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->sources->Particles(), &scene.particleContext) << "the client's sources name the renderer's";
    GeneratedFiles files(4, &scene.particleContext);
    services->sources = &files;
    ModelComponent component(nullptr, 0);
    component.modelKind = 1;
    component.modelId = 4;
    component.width = component.height = 24;
    component.zoom = 128;
    // The component's centre is (32, 32); the pixel 16 left of it.
    auto frame = [&] {
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      drawing.BeginPass(context);
      component.DrawWith(*services, 20, 20);
      drawing.EndPass();
      runtime.EndFrame();
      glFinish();
      system.UpdatePass(nullptr, 0.05f);
      return ReadPixel(16, kHeight - 1 - 32);
    };
    for (int i = 0; i < 20; ++i) {
      const std::vector<uint8_t> left = frame();
      EXPECT_EQ(left[0] + left[1] + left[2], 0) << "no particle types yet, frame " << i;
    }
    ASSERT_TRUE(component.drawnModel);
    ASSERT_EQ(component.drawnModel->tripleAnchors.size(), 1u);
    EXPECT_TRUE(component.particleSets == nullptr || component.particleSets->handles.empty());

    system.particleTypes.resize(10);
    system.effectorTypes.resize(1);
    ParticleType& red = system.particleTypes[9];
    red.rateMin = red.rateMax = 50.0f;
    red.lifetimeMin = red.lifetimeMax = 1000.0f;
    red.sizeMin = red.sizeMax = 24.0f;
    red.red = ChannelRange{255, 255, 0};
    red.alpha = ChannelRange{255, 255, 0};
    std::vector<uint8_t> left;
    for (int i = 0; i < 2000; ++i) {
      left = frame();
      if (left[0] > 60) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(left[0], 60) << "the particles show left of the model";
    EXPECT_GT(left[0], 2 * left[1] + 20);
    EXPECT_GT(left[0], 2 * left[2] + 20);

    ASSERT_NE(component.particleSets, nullptr);
    ASSERT_EQ(component.particleSets->handles.size(), 1u);
    ParticleBatchSet& set = *component.particleSets->handles[0].get();
    EXPECT_TRUE(set.ownView);
    ASSERT_EQ(set.emitters.size(), 1u);
    EXPECT_EQ(set.emitters[0].type, &system.particleTypes[9]);
    EXPECT_FALSE(set.emitters[0].particles.empty());
    EXPECT_EQ(set.emitters[0].worldQuery, nullptr) << "in view space it asks the world's ground nothing";
    EXPECT_EQ(system.BatchCount(), 1u) << "simulated by the system's pass";
    // Its particles stand in the component's view space: a world view files nothing of them.
    RenderView world;
    RenderView::Reset(world);
    world.passes.push_back(ViewPass{kParticleForwardPass});
    world.passMask = 1u << kParticleForwardPass;
    DrawQueueTable lists;
    SubmitParticleSets(scene.particleContext, lists, world, &scene.effectDefines);
    EXPECT_EQ(lists.Queue(kParticleForwardPass, kParticleSubList).Size(), 0u);
    lists.ReleaseAll();

    // The component goes with its sets.
    component.drawnModel.Reset();
    component.drawnSource.Reset();
    component.particleSets.reset();
    EXPECT_EQ(system.BatchCount(), 0u);
    scene.particleContext.system = nullptr;
  }
  SharedProgramCache::Destroy();
}

}  // namespace
}  // namespace hlx
