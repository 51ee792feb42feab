// Interface model sprites through the scene renderer's model records on
// Mesa: the component's camera and light draw the model into the bound
// target, the sprite post pass gives it its own colours lit, and the
// world's view-transform and sunlight blocks and the renderer's defines are
// as they were afterwards.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "model/sprite/SpriteFeatures.h"
#include "model/sprite/SpriteViewState.h"
#include "model/RenderModel.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderContext.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/core/SpriteOutlinePass.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/shaders/ProgramSet.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/batches/SceneModelSpriteDrawer.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/SpritePass.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/SceneRendererTestHost.h"

namespace hlx::test {
namespace {

// A player that leaves the pose as the test set it.
class SpriteHeldPose final : public ModelAnimationPlayer {
 public:
  SpriteHeldPose() {
    active = 1;
    state = 1;
  }
  void Update(int32_t, const BoneCentre*, uint64_t, const float*) override {}
};

// A square of side 2 x half around (cx, 0) at z = 0 facing +z in one
// colour, every vertex in bone group `group`.
void AddSpriteSquare(RenderModel& model, const uint8_t colour[3], float cx = 0.0f, float half = 1.0f,
                     uint8_t group = 0) {
  model.meshes.push_back(NewMeshRenderable(&model));
  MeshRenderable& mesh = *model.meshes.back();
  mesh.geometry = NewMeshGeometry();
  ModelMesh& g = *mesh.geometry;
  g.positionScale = 0.01f;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    QuantisedPosition q;
    q.x = static_cast<int16_t>((cx + c[0] * half) * 100.0f);
    q.y = static_cast<int16_t>(c[1] * half * 100.0f);
    q.z = 0;
    q.groupSlot = group;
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
  if (group > 0) {
    g.nextGroupSlot = static_cast<uint8_t>(group + 1);
    mesh.draw.boneGroups = 2;
  }
  mesh.draw.localBox = Aabb({cx - half, -half, -0.1f}, {cx + half, half, 0.1f});
  model.bounds = mesh.draw.localBox;
}

class SceneModelSpriteDrawerTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    context = &ReadyMainContext();
    SharedProgramCache::Create();
    host.now = 2000;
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

  SceneRendererTestHost host;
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
  // The component's own switches go onto the renderer's defines for its
  // draw, the way the component makes them, and come off after it.
  SceneSpriteView spriteView(renderer.get());
  auto features = std::make_unique<SpriteFeatureOverride>(spriteView, ModelComponentFeatures(false));
  EXPECT_FALSE(defines.IsRequested(kFogDistance)) << "the component's view has no fog";
  EXPECT_TRUE(defines.IsRequested(kGammaCorrectInputs));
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
  // The draw was a view of the renderer's sprite pass over a table of the
  // sprite layout: the square's record in the pass's block, 16 entries of
  // room in each of its queues.
  ASSERT_TRUE(renderer->spritePass);
  const SpritePass::LastRun& run = renderer->spritePass->lastRun;
  EXPECT_GE(run.executions, 1u);
  EXPECT_EQ(run.queued, 1u) << "the square's one mesh";
  EXPECT_GE(run.reserved, 16u);
  const std::vector<uint8_t> centre = ReadPixel(kWidth / 2, kHeight / 2);
  EXPECT_GT(centre[0], 60) << "lit by the component's light, not the world's sun from behind";
  EXPECT_GT(centre[0], centre[1] + 40) << "the square's red";
  const std::vector<uint8_t> corner = ReadPixel(2, 2);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "the square covers the middle half only";
  features.reset();

  // The world's blocks and the defines are as they were.
  EXPECT_EQ(std::memcmp(&transforms->image, &worldImage, sizeof worldImage), 0);
  EXPECT_EQ(std::memcmp(&sun->state.image, &worldSun, sizeof worldSun), 0);
  EXPECT_EQ(sun->state.params.sunDirection.At(2000)[2], 1.0f);
  EXPECT_EQ(defines.Requested().words[0], requestedBefore.words[0]);
  EXPECT_EQ(defines.Requested().words[1], requestedBefore.words[1]);
  EXPECT_TRUE(defines.IsRequested(kFogDistance)) << "the component's switches were undone";
}

// The component's posed copy lends its players and bones for the draw only.
TEST_F(SceneModelSpriteDrawerTest, APosedCopyMovesTheDrawnModelByItsBonesForTheDrawOnly) {
  EffectDefineSet& defines = renderer->effectDefines;
  for (int32_t id : {kViewTransforms, kSunlightDirectLighting, kVertexColour, kAmbientLighting, kDiffuseLighting,
                     kAlbedoLighting, kAnimationVertex}) {
    defines.Enable(id);
  }
  RenderModel model;
  const uint8_t green[3] = {40, 220, 40};
  // Left of the middle, in bone group 1.
  AddSpriteSquare(model, green, -0.5f, 0.45f, 1);
  model.FinishBuild();
  RenderModel posed;
  posed.meshes.push_back(NewMeshRenderable(&posed));
  MeshRenderable& copy = *posed.meshes[0];
  copy.geometry = model.meshes[0]->geometry;
  SpriteHeldPose player;
  copy.player = &player;
  copy.pose.Reserve(2, 4, 8);
  copy.pose.ResetToDefaults();
  copy.pose.boneMatrices[1].m[9] = 1.0f;  // bone 1 one unit to the right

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
  SceneSpriteView spriteView(renderer.get());
  SpriteFeatureOverride features(spriteView, ModelComponentFeatures(false));
  auto draw = [&](const RenderModel* pose) {
    view.posed = pose;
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
    return IsDone(*status);
  };
  // Unposed: where it was built (a quarter of the way in from the left).
  ASSERT_TRUE(draw(nullptr));
  EXPECT_GT(ReadPixel(kWidth * 3 / 8, kHeight / 2)[1], 60);
  EXPECT_EQ(ReadPixel(kWidth * 5 / 8, kHeight / 2)[1], 0);
  // Posed: moved right by the copy's bone.
  ASSERT_TRUE(draw(&posed));
  EXPECT_EQ(ReadPixel(kWidth * 3 / 8, kHeight / 2)[1], 0);
  EXPECT_GT(ReadPixel(kWidth * 5 / 8, kHeight / 2)[1], 60);
  // Each model has its own again.
  EXPECT_EQ(copy.player, &player);
  ASSERT_EQ(copy.pose.boneMatrices.size(), 2u);
  EXPECT_EQ(copy.pose.boneMatrices[1].m[9], 1.0f);
  EXPECT_EQ(model.meshes[0]->player, nullptr);
  EXPECT_TRUE(model.meshes[0]->pose.boneMatrices.empty());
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

// The sprite view switches a named feature on the renderer's defines and
// answers the bit it had; a name no define has, or a view without a
// renderer, changes nothing.
TEST_F(SceneModelSpriteDrawerTest, TheSpriteViewSwitchesTheRenderersDefinesByName) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Enable(kFogDistance);
  defines.Clear(kGammaCorrectInputs);
  const EffectMask before = defines.Requested();
  SceneSpriteView view(renderer.get());
  struct Case {
    const char* name;
    bool on;
    bool answer;
    int32_t id;
    bool after;
  };
  const Case cases[] = {
      {"FOG_DISTANCE", false, true, kFogDistance, false},
      {"FOG_DISTANCE", true, false, kFogDistance, true},
      {"GAMMA_CORRECT_INPUTS", true, false, kGammaCorrectInputs, true},
      {"GAMMA_CORRECT_INPUTS", false, true, kGammaCorrectInputs, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view.SetFeature(c.name, c.on), c.answer) << c.name << " " << c.on;
    EXPECT_EQ(defines.IsRequested(c.id), c.after) << c.name << " " << c.on;
  }
  EXPECT_FALSE(view.SetFeature("NO_SUCH_FEATURE", true));
  EXPECT_EQ(defines.Requested().words[0], before.words[0]);
  EXPECT_EQ(defines.Requested().words[1], before.words[1]);
  SceneSpriteView none;
  EXPECT_FALSE(none.SetFeature("FOG_DISTANCE", false));
  EXPECT_TRUE(defines.IsRequested(kFogDistance)) << "a view without a renderer switches nothing";
  {
    SpriteFeatureOverride icon(view, ObjectSpriteFeatures());
    EXPECT_FALSE(defines.IsRequested(kFogDistance));
    EXPECT_TRUE(defines.IsRequested(kGammaCorrectInputs));
  }
  EXPECT_EQ(defines.Requested().words[0], before.words[0]) << "an icon's switches come off with it";
  EXPECT_EQ(defines.Requested().words[1], before.words[1]);
}

// The sprite view's lights start as the world's as they stand this frame;
// a sprite's own lights hold until its scope ends, and then the view
// follows the world again (a later change of the world's light shows).
TEST_F(SceneModelSpriteDrawerTest, TheSpriteViewsLightsAreTheWorldsUntilASpriteSetsItsOwn) {
  auto* sun = renderer->effectDefines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  ASSERT_NE(sun, nullptr);
  LightingParams& params = sun->state.params;
  params.sunColour.Settle({0.9f, 0.8f, 0.7f});
  params.ambientColour.Settle({0.3f, 0.2f, 0.1f});
  params.furtherColour.Settle({0.05f, 0.05f, 0.05f});
  params.sunDirection.Settle({0.0f, -1.0f, 0.0f});
  SceneSpriteView view(renderer.get());
  struct Case {
    const char* name;
    const float* value;
    float expected[3];
  };
  const Case world[] = {
      {"first: the sun's colour", view.Lighting().firstColour, {0.9f, 0.8f, 0.7f}},
      {"second: the ambient colour", view.Lighting().secondColour, {0.3f, 0.2f, 0.1f}},
      {"third: the further colour", view.Lighting().thirdColour, {0.05f, 0.05f, 0.05f}},
      {"the sun's direction", view.Lighting().sunDirection, {0.0f, -1.0f, 0.0f}},
  };
  for (const Case& c : world) {
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c.value[i], c.expected[i]) << c.name << " " << i;
  }
  {
    SpriteLightingScope scope(view);
    SpriteLighting icon = view.Lighting();
    for (float& v : icon.firstColour) v = 1.25f;
    view.SetLighting(icon);
    EXPECT_FLOAT_EQ(view.Lighting().firstColour[0], 1.25f);
    EXPECT_FLOAT_EQ(view.Lighting().secondColour[0], 0.3f) << "the world's ambient stays";
  }
  EXPECT_FLOAT_EQ(view.Lighting().firstColour[0], 0.9f);
  params.ambientColour.Settle({0.6f, 0.6f, 0.6f});
  EXPECT_FLOAT_EQ(view.Lighting().secondColour[0], 0.6f) << "the view follows the world again";
  SceneSpriteView none;
  EXPECT_FLOAT_EQ(none.Lighting().secondColour[0], SpriteLighting{}.secondColour[0]) << "no world: its own";
}

// A sprite as the client makes it: the renderer's own defines (nothing
// enabled by the test), the model drawn into an 8-bit sprite target in
// linear light, then the sprite post pass through the renderer's chain.
// The picture shows the model's own colours, lit: each channel is the
// vertex colour times the square root of (ambient + light x cos), the
// round trip of the gamma-correct inputs (c squared) and the output curve
// (the square root); an unlit model or a missing vertex colour would come
// out black or white.
struct SpriteColourCase {
  const char* name;
  bool iconView;          // the object sprites' view (Gouraud) or a model component's
  uint8_t colour[3];
  float towardLight;      // cos of the angle between the face and the light
  float light;
  float ambient;
};

class SpriteColourTest : public SceneModelSpriteDrawerTest,
                         public ::testing::WithParamInterface<SpriteColourCase> {};

TEST_P(SpriteColourTest, TheSpriteShowsTheModelsOwnColoursLit) {
  const SpriteColourCase& c = GetParam();
  RenderModel model;
  AddSpriteSquare(model, c.colour);
  model.FinishBuild();
  SpriteModelView view;
  view.modelView.m[14] = 5.0f;
  view.projection[0] = 0.5f;
  view.projection[5] = 0.5f;
  view.projection[10] = 0.1f;
  view.projection[14] = -0.5f;
  view.projection[15] = 1.0f;
  // The light travels toward the square's face (normal +z) at the case's angle.
  const float sine = std::sqrt(std::max(0.0f, 1.0f - c.towardLight * c.towardLight));
  view.lightDirection[0] = sine;
  view.lightDirection[2] = -c.towardLight;
  for (float& v : view.lightColour) v = c.light;
  for (float& v : view.ambientColour) v = c.ambient;

  GlobalRTManager pool;
  TextureDesc colour;
  colour.width = kWidth;
  colour.height = kHeight;
  colour.format = 7;
  colour.samples = 1;
  colour.levels = 1;
  TextureDesc depth = colour;
  depth.format = 22;
  std::shared_ptr<RenderTarget> target =
      pool.CreateNamedRenderTarget("SpriteColourTestRT", GL_TEXTURE_2D, &colour, 1, depth, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(target);
  SceneModelSpriteDrawer drawer(renderer.get());
  // Each kind's own switches, made by its own list on the renderer's defines.
  SceneSpriteView spriteView(renderer.get());
  SpriteFeatureOverride features(spriteView, c.iconView ? ObjectSpriteFeatures() : ModelComponentFeatures(false));
  const AssetStatus* status = &kAssetPending;
  for (int attempt = 0; attempt < 2000 && !IsDone(*status); ++attempt) {
    context->SetDepthStencilState(DefaultRenderStates::Get().depthStencil[0]);
    context->Clear(target.get(), 0.0f, 0.0f, 0.0f, 0.0f);
    context->ClearDepthStencil(target.get(), DepthClearFlags(target->depthTexture), 1.0f, 0);
    context->SetFramebuffer(target.get());
    context->SetViewport(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
    status = &drawer.DrawModel(*context, model, view);
    context->RestoreDefaultFramebuffer();
    context->Finish();
    if (!IsDone(*status)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(IsDone(*status)) << "the model's program never became ready";
  // The chain's copy and passes draw with the client's built-in programs.
  ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
  SpriteOutlinePass post(renderer->postChain, renderer->postSettings);
  post.Run(*context, *target, 0, 0, nullptr);
  context->Finish();
  std::vector<uint8_t> texels(static_cast<size_t>(kWidth) * kHeight * 4);
  glBindTexture(GL_TEXTURE_2D, target->ColourTextures()[0]->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const uint8_t* centre = &texels[(static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4];
  const double lit = std::sqrt(c.ambient + c.light * std::max(0.0f, c.towardLight));
  for (int i = 0; i < 3; ++i) {
    const double expected = std::min(255.0, c.colour[i] * lit);
    EXPECT_NEAR(centre[i], expected, 3.0) << c.name << " channel " << i;
  }
  EXPECT_EQ(centre[3], 255) << "the model's pixels are opaque";
  const uint8_t* corner = &texels[(2 * static_cast<size_t>(kWidth) + 2) * 4];
  EXPECT_EQ(corner[0] + corner[1] + corner[2] + corner[3], 0) << "around the model the sprite stays clear";
  pool.Release(target);
  ProgramSet::Destroy();
}

INSTANTIATE_TEST_SUITE_P(
    SceneModelSpriteDrawer, SpriteColourTest,
    ::testing::Values(SpriteColourCase{"component, light head on", false, {180, 90, 120}, 1.0f, 1.0f, 0.2f},
                      SpriteColourCase{"component, light from the side", false, {100, 200, 140}, 0.5f, 0.8f, 0.3f},
                      SpriteColourCase{"component, ambient only", false, {220, 160, 80}, -1.0f, 1.0f, 0.5f},
                      SpriteColourCase{"icon, light head on", true, {180, 90, 120}, 1.0f, 0.6f, 0.3f},
                      SpriteColourCase{"icon, light from the side", true, {90, 170, 230}, 0.5f, 1.0f, 0.2f}),
    [](const ::testing::TestParamInfo<SpriteColourCase>& info) { return std::to_string(info.index); });

// A model component's render runs the post pass over the part its model
// covers only: the part comes out in display colours, the rest of the
// target is left as it was.
TEST_F(SceneModelSpriteDrawerTest, ThePostPassOfARegionChangesThatRegionAlone) {
  ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
  GlobalRTManager pool;
  TextureDesc colour;
  colour.width = kWidth;
  colour.height = kHeight;
  colour.format = 7;
  colour.samples = 1;
  colour.levels = 1;
  std::shared_ptr<RenderTarget> target =
      pool.CreateNamedRenderTarget("SpriteRegionTestRT", GL_TEXTURE_2D, &colour, 1, TextureDesc{}, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(target);
  // Linear 64 (a quarter) everywhere, opaque.
  std::vector<uint8_t> texels(static_cast<size_t>(kWidth) * kHeight * 4, 64);
  for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
  GlTexture* texture = target->ColourTextures()[0];
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  SpriteOutlinePass post(renderer->postChain, renderer->postSettings);
  const Viewport region{8, 16, 20, 12, 0.0f, 1.0f};
  post.Run(*context, *target, 0, 0, &region);
  context->Finish();
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  auto at = [&](int x, int y) { return &texels[(static_cast<size_t>(y) * kWidth + x) * 4]; };
  for (const auto& [x, y] : {std::pair{8, 16}, std::pair{27, 27}, std::pair{17, 21}}) {
    EXPECT_NEAR(at(x, y)[0], 255.0 * std::sqrt(64.0 / 255.0), 1.5) << x << "," << y << " inside";
    EXPECT_EQ(at(x, y)[3], 255);
  }
  for (const auto& [x, y] : {std::pair{7, 16}, std::pair{28, 20}, std::pair{17, 15}, std::pair{17, 28}}) {
    EXPECT_EQ(at(x, y)[0], 64) << x << "," << y << " outside";
  }
  pool.Release(target);
  ProgramSet::Destroy();
}

}  // namespace
}  // namespace hlx::test
