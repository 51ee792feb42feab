// Interface model sprites through the scene renderer's model records on
// Mesa: the component's camera and light draw the model into the bound
// target, and the world's view-transform and sunlight blocks and the
// renderer's defines are as they were afterwards.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "model/RenderModel.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderContext.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/batches/SceneModelSpriteDrawer.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

class SpriteDrawerHost final : public SceneRendererHost {
 public:
  bool DisplaySettings(WindowDisplaySettings& out) override {
    out = WindowDisplaySettings{};
    return true;
  }
  uint64_t FrameTimeMs() override { return 2000; }
  std::shared_ptr<GlTexture> RemapTexture(int32_t, bool) override { return nullptr; }
};

// A square of side 2 around the origin at z = 0 facing +z in one colour.
void AddSpriteSquare(RenderModel& model, const uint8_t colour[3]) {
  model.meshes.push_back(NewMeshRenderable(&model));
  MeshRenderable& mesh = *model.meshes.back();
  mesh.geometry = NewMeshGeometry();
  ModelMesh& g = *mesh.geometry;
  g.positionScale = 0.01f;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    QuantisedPosition q;
    q.x = static_cast<int16_t>(c[0] * 100.0f);
    q.y = static_cast<int16_t>(c[1] * 100.0f);
    q.z = 0;
    g.quantised.push_back(q);
    g.positions.push_back(VertexPosition{});
    VertexAttributes a;
    a.normal[2] = 127;
    for (int i = 0; i < 3; ++i) a.colour[i] = a.baseColour[i] = colour[i];
    a.colour[3] = 255;
    g.attributes.push_back(a);
  }
  g.indexLists[0] = {0, 1, 2, 0, 2, 3};
  g.indexListCount = 1;
  mesh.draw.localBox = Aabb({-1.0f, -1.0f, -0.1f}, {1.0f, 1.0f, 0.1f});
  model.bounds = mesh.draw.localBox;
}

class SceneModelSpriteDrawerTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    context = &ReadyMainContext();
    SharedProgramCache::Create();
    SceneRendererSetup setup;
    setup.renderContext = context;
    setup.host = &host;
    setup.hardwareThreads = 4;
    renderer = std::make_unique<SceneRenderer>(setup);
    ASSERT_TRUE(renderer->SetUp(nullptr));
    ASSERT_TRUE(renderer->modelBatches);
  }
  void TearDown() override {
    renderer.reset();
    if (context != nullptr) context->SetProgram(nullptr);
    SharedProgramCache::Destroy();
    GlTest::TearDown();
  }

  SpriteDrawerHost host;
  RenderContext* context = nullptr;
  std::unique_ptr<SceneRenderer> renderer;
};

TEST_F(SceneModelSpriteDrawerTest, TheComponentsCameraAndLightDrawTheModelAndTheWorldsBlocksStay) {
  EffectDefineSet& defines = renderer->effectDefines;
  for (int32_t id : {kViewTransforms, kSunlightDirectLighting, kVertexColour, kAmbientLighting, kDiffuseLighting,
                     kAlbedoLighting, kFogDistance}) {
    defines.Enable(id);
  }
  auto* transforms = defines.BlockAs<ViewTransformsBlock>(kViewTransforms);
  auto* sun = defines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  ASSERT_NE(transforms, nullptr);
  ASSERT_NE(sun, nullptr);
  // The world's camera and a sun from behind the square.
  Matrix worldView;
  worldView.m[12] = 7.0f;
  const float worldEye[3] = {1.0f, 2.0f, 3.0f};
  transforms->Write(worldEye, worldView, Matrix(), worldView);
  sun->state.params.sunDirection.Settle({0.0f, 0.0f, 1.0f});
  sun->state.params.sunColour.Settle({0.5f, 0.5f, 0.5f});
  sun->state.params.ambientColour.Settle({0.1f, 0.1f, 0.1f});
  sun->Update();
  const ViewTransformsImage worldImage = transforms->image;
  const SunlightImage worldSun = sun->state.image;
  const EffectMask requestedBefore = defines.Requested();

  RenderModel model;
  const uint8_t red[3] = {200, 60, 60};
  AddSpriteSquare(model, red);
  model.FinishBuild();
  ASSERT_EQ(model.buildStage, 4);

  // The square 5 units in front of the component's camera, projected onto
  // the middle half of the target; the component's light falls onto it.
  SpriteModelView view;
  view.modelView.m[14] = 5.0f;
  view.projection[0] = 0.5f;
  view.projection[5] = 0.5f;
  view.projection[10] = 0.1f;
  view.projection[14] = -0.5f;
  view.projection[15] = 1.0f;
  view.lightDirection[2] = -1.0f;
  for (float& c : view.lightColour) c = 1.0f;
  for (float& c : view.ambientColour) c = 0.2f;

  SceneModelSpriteDrawer drawer(renderer.get());
  const AssetStatus* status = &kAssetPending;
  for (int attempt = 0; attempt < 2000 && !IsDone(*status); ++attempt) {
    context->cache.BindFramebuffer(nullptr);
    context->SetViewport(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    status = &drawer.DrawModel(*context, model, view);
    context->Finish();
    glFinish();
    if (!IsDone(*status)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(IsDone(*status)) << "the model's program never became ready";
  EXPECT_GE(drawer.RecordsDrawn(), 1u);
  const std::vector<uint8_t> centre = ReadPixel(kWidth / 2, kHeight / 2);
  EXPECT_GT(centre[0], 60) << "lit by the component's light, not the world's sun from behind";
  EXPECT_GT(centre[0], centre[1] + 40) << "the square's red";
  const std::vector<uint8_t> corner = ReadPixel(2, 2);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "the square covers the middle half only";

  // The world's blocks and the defines are as they were.
  EXPECT_EQ(std::memcmp(&transforms->image, &worldImage, sizeof worldImage), 0);
  EXPECT_EQ(std::memcmp(&sun->state.image, &worldSun, sizeof worldSun), 0);
  EXPECT_EQ(sun->state.params.sunDirection.At(2000)[2], 1.0f);
  EXPECT_EQ(defines.Requested().words[0], requestedBefore.words[0]);
  EXPECT_EQ(defines.Requested().words[1], requestedBefore.words[1]);
  EXPECT_TRUE(defines.IsRequested(kFogDistance)) << "the component's switches were undone";
}

TEST_F(SceneModelSpriteDrawerTest, WithoutARendererOrAnythingToDrawNothingIsDrawn) {
  RenderModel empty;
  empty.FinishBuild();
  SpriteModelView view;
  SceneModelSpriteDrawer none;
  EXPECT_TRUE(IsDone(none.DrawModel(*context, empty, view))) << "nothing to draw is done at once";
  RenderModel model;
  const uint8_t grey[3] = {100, 100, 100};
  AddSpriteSquare(model, grey);
  model.FinishBuild();
  EXPECT_TRUE(IsPending(none.DrawModel(*context, model, view))) << "no renderer yet";
  EXPECT_EQ(none.RecordsDrawn(), 0u);
}

}  // namespace
}  // namespace hlx::test
