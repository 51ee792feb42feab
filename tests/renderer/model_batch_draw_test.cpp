// Model batch records on Mesa: the range merging of a batch's parts (a
// table), and whole roads from a built model through draw submission into
// a view's draw list and the record's draw with the scene's model program,
// read back as pixels: a lit model, a hidden part, a tinted model, a skinned
// model moved by its bones and a detail level beyond the model's last.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <memory>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "model/RenderModel.h"
#include "model/draw/DrawQueueTable.h"
#include "model/draw/ModelDrawSubmission.h"
#include "lighting/state/SkyState.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "model/mesh/BillboardMesh.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "renderer/batches/ModelBatchDraw.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "renderer/passes/PassTargets.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"
#include "world/update/PointLightLists.h"

namespace hlx::test {
namespace {

// ---------------------------------------------------------------- ranges

struct PartCase {
  const char* name;
  std::vector<PartFilterEntry> filter;
  uint8_t mode;
  std::vector<std::pair<int32_t, uint64_t>> ranges;  // (count, byte offset)
};

TEST(ModelBatchRanges, DrawnPartsMergeIntoRanges) {
  RenderModel model;
  model.meshes.push_back(NewMeshRenderable(&model));
  MeshRenderable& mesh = *model.meshes.back();
  mesh.geometry->buffers.indexBufferCount = 2;
  mesh.geometry->buffers.indexBuffers[0].indexCount = 30;
  mesh.geometry->buffers.indexBuffers[0].indexType = GL_UNSIGNED_SHORT;
  mesh.geometry->buffers.indexBuffers[1].indexCount = 12;
  // Five parts of six indices each at level 0, ids 10 to 14.
  for (int32_t i = 0; i < 5; ++i) {
    TagRun run;
    run.drawTag = 10 + i;
    run.ranges[0] = {6 * i, 6 * i + 6};
    run.ranges[1] = {0, 12};
    mesh.tagRuns.push_back(run);
  }
  const PartCase cases[] = {
      {"nothing hidden", {}, kSubmeshesAll, {{30, 0}}},
      {"middle hidden", {{12, 1, 0}}, kSubmeshesAll, {{12, 0}, {12, 36}}},
      {"unlisted parts draw in mode 0", {{10, 0, 0}, {14, 1, 0}}, kSubmeshesAll, {{24, 0}}},
      {"every part hidden", {{10, 1, 0}, {11, 1, 0}, {12, 1, 0}, {13, 1, 0}, {14, 1, 0}}, kSubmeshesAll, {}},
      {"highlight draws only listed parts", {{11, 0, 1}, {12, 0, 1}}, kSubmeshesHighlightFirst, {{12, 12}}},
      {"highlight groups must meet the mode", {{11, 0, 2}, {13, 0, 1}}, kSubmeshesHighlightFirst, {{6, 36}}},
      {"a hidden part is no highlight", {{11, 1, 3}}, kSubmeshesHighlightBoth, {}},
  };
  for (const PartCase& c : cases) {
    DrawRangeList ranges;
    const std::vector<PartFilterEntry>* filter = c.filter.empty() ? nullptr : &c.filter;
    CollectSubmeshRanges(mesh, 0, filter, c.mode, GL_UNSIGNED_SHORT, ranges);
    std::vector<std::pair<int32_t, uint64_t>> got;
    for (size_t i = 0; i < ranges.Size(); ++i) got.push_back({ranges.counts[i], ranges.offsets[i]});
    EXPECT_EQ(got, c.ranges) << c.name;
  }
  // A level beyond the model's last draws the last one.
  EXPECT_EQ(ClampDrawLevel(mesh, 4), 1);
  EXPECT_EQ(ClampDrawLevel(mesh, -1), 1);
  DrawRangeList whole;
  CollectSubmeshRanges(mesh, 7, nullptr, kSubmeshesAll, GL_UNSIGNED_SHORT, whole);
  ASSERT_EQ(whole.Size(), 1u);
  EXPECT_EQ(whole.counts[0], 12);
}

TEST(ModelBatchRanges, IndexSizesAndThresholds) {
  EXPECT_EQ(DrawIndexBytes(GL_UNSIGNED_INT), 4u);
  EXPECT_EQ(DrawIndexBytes(GL_UNSIGNED_BYTE), 1u);
  EXPECT_EQ(DrawIndexBytes(-1), 0u);
  EXPECT_EQ(DrawIndexBytes(GL_UNSIGNED_SHORT), 2u);
  DrawRangeList ranges;
  AppendDrawRange(ranges, 9, 5, GL_UNSIGNED_INT);
  EXPECT_EQ(ranges.offsets[0], 20u);
  EXPECT_EQ(HighlightScaleUniform(0.0f), -0.5f);
  EXPECT_EQ(HighlightScaleUniform(2.0f), 2.0f);
  RenderModel model;
  model.meshes.push_back(NewMeshRenderable(&model));
  MeshRenderable& mesh = *model.meshes.back();
  mesh.state.alphaReference = 100;
  EXPECT_FLOAT_EQ(ModelAlphaTestThreshold(mesh, 3, false), -0.5f / 255.0f);
  EXPECT_FLOAT_EQ(ModelAlphaTestThreshold(mesh, 3, true), 100.5f / 255.0f);
  mesh.state.materialClass = kMaterialBlended;
  EXPECT_FLOAT_EQ(ModelAlphaTestThreshold(mesh, 8, false), 90.5f / 255.0f);
  EXPECT_FLOAT_EQ(ModelAlphaTestThreshold(mesh, 3, false), 100.5f / 255.0f);
}

// ---------------------------------------------------------------- pixels

// A player that leaves the pose as the test set it.
class HeldPose final : public ModelAnimationPlayer {
 public:
  HeldPose() {
    active = 1;
    state = 1;
  }
  void Update(int32_t, const BoneCentre*, uint64_t, const float*) override {}
};

class ModelBatchGlTest : public GlTest {
 protected:
  // A square of side 2 x half (world units) around (cx, cy) at z = 0,
  // facing +z, in one colour; two parts (its two triangles, ids 1 and 2);
  // every vertex in bone group `group`.
  void AddSquare(RenderModel& model, float cx, float cy, float half, const uint8_t colour[3], uint8_t group) {
    model.meshes.push_back(NewMeshRenderable(&model));
    MeshRenderable& mesh = *model.meshes.back();
    mesh.geometry = NewMeshGeometry();
    ModelMesh& g = *mesh.geometry;
    g.positionScale = 0.01f;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      QuantisedPosition q;
      q.x = static_cast<int16_t>((cx + c[0] * half) * 100.0f);
      q.y = static_cast<int16_t>((cy + c[1] * half) * 100.0f);
      q.z = 0;
      q.groupSlot = group;
      g.quantised.push_back(q);
      VertexPosition p;
      g.positions.push_back(p);
      VertexAttributes a;
      a.normal[2] = 127;
      for (int i = 0; i < 3; ++i) a.colour[i] = a.baseColour[i] = colour[i];
      a.colour[3] = 255;
      g.attributes.push_back(a);
    }
    g.indexLists[0] = {0, 1, 2, 0, 2, 3};
    g.indexListCount = 1;
    if (group > 0) g.nextGroupSlot = static_cast<uint8_t>(group + 1);
    TagRun first;
    first.drawTag = 1;
    first.ranges[0] = {0, 3};
    TagRun second;
    second.drawTag = 2;
    second.ranges[0] = {3, 6};
    mesh.tagRuns = {first, second};
    mesh.draw.localBox = Aabb({cx - half, cy - half, -0.1f}, {cx + half, cy + half, 0.1f});
    if (group > 0) mesh.draw.boneGroups = 2;
    model.bounds = mesh.draw.localBox;
  }

  void SetUpScene() {
    context_ = &ReadyMainContext();
    ASSERT_TRUE(context_->BeginFrame());
    BuildSceneFeatureBlocks(defines_, host_, nullptr);
    for (int32_t id : {kViewTransforms, kSunlightDirectLighting, kVertexColour, kAmbientLighting, kDiffuseLighting,
                       kAlbedoLighting, kAnimationVertex}) {
      defines_.Enable(id);
    }
    auto* transforms = defines_.BlockAs<ViewTransformsBlock>(kViewTransforms);
    ASSERT_NE(transforms, nullptr);
    const float camera[3] = {0.0f, 0.0f, 10.0f};
    transforms->Write(camera, Matrix(), Matrix(), Matrix());
    sun_ = defines_.BlockAs<SunlightBlock>(kSunlightDirectLighting);
    ASSERT_NE(sun_, nullptr);
    renderer_ = std::make_unique<ModelBatchRenderer>(cache_, defines_, context_);
    RenderView::Reset(view_);
    view_.passes.push_back({3, 0, 0});
    view_.passMask = 1u << 3;
    features_.allowed[0] = defines_.Requested().words[0];
    features_.allowed[1] = defines_.Requested().words[1];
    const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    passState_.GetOutput().SetViewports(&full, 1);
    passState_.GetRenderState().depthStencil = &DefaultRenderStates::Get().depthStencil[0];
    passState_.GetRenderState().raster = &DefaultRenderStates::Get().raster[3];
  }

  void Light(float z) {
    sun_->state.params.sunDirection.Settle({0.0f, 0.0f, z});
    sun_->state.params.ambientColour.Settle({0.2f, 0.2f, 0.2f});
    sun_->state.params.sunColour.Settle({1.0f, 1.0f, 1.0f});
    sun_->Update();
  }
  // The scene with what sky models ask for: albedo from their colours and
  // their depth pushed to the far plane; the sun from the viewer's side.
  void SetUpSkyScene() {
    SetUpScene();
    defines_.Enable(kTextureAlbedoGlobal);
    defines_.Enable(kPushToFarplane);
    features_.allowed[0] = defines_.Requested().words[0];
    features_.allowed[1] = defines_.Requested().words[1];
    Light(-1.0f);
  }

  // A finished sky model filling the view in one colour.
  static constexpr uint8_t kSkyRed[3] = {220, 40, 40};
  static constexpr uint8_t kSkyBlue[3] = {40, 40, 220};
  std::shared_ptr<RenderModel> FullViewSky(const uint8_t colour[3]) {
    auto sky = std::make_shared<RenderModel>();
    AddSquare(*sky, 0.0f, 0.0f, 1.0f, colour, 0);
    sky->FinishBuild();
    return sky;
  }

  // The sky's draws leave depth writes off: the clear turns them on, as a
  // view's clear does, before clearing to black at the far depth.
  void ClearForSky() {
    context_->SetDepthStencilState(DefaultRenderStates::Get().depthStencil[0]);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  void TearDownScene() {
    passState_.Release();
    renderer_.reset();
    defines_.ReleaseDeviceObjects();
    context_->EndFrame();
  }

  // Submits the model for the forward pass and runs its opaque list.
  size_t DrawModel(RenderModel& model, const std::vector<PartFilterEntry>* filter) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawQueueTable lists;
    model.Draw(lists, *renderer_, view_, features_, filter);
    const size_t filed = lists.Queue(3, 0).Size();
    QueueDrawArguments arguments;
    arguments.renderer = renderer_.get();
    arguments.pipelineState = &passState_;
    arguments.passKind = 3;
    lists.ExecuteQueue(arguments, 0);
    context_->Finish();
    glFinish();
    lists.ReleaseAll();
    return filed;
  }

  RenderContext* context_ = nullptr;
  LightingTestHost host_;
  EffectDefineSet defines_;
  ProgramCache cache_;
  SunlightBlock* sun_ = nullptr;
  std::unique_ptr<ModelBatchRenderer> renderer_;
  RenderView view_;
  FeatureSet features_;
  PipelineState passState_;
};

TEST_F(ModelBatchGlTest, ALitModelDrawsThroughItsBatchRecord) {
  SetUpScene();
  RenderModel model;
  const uint8_t red[3] = {200, 60, 60};
  AddSquare(model, 0.0f, 0.0f, 1.0f, red, 0);
  model.FinishBuild();
  ASSERT_EQ(model.buildStage, 4);

  // The sun straight onto the square.
  Light(-1.0f);
  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  ASSERT_EQ(renderer_->meshRecordsDrawn, 1u) << "the record did not draw";
  const std::vector<uint8_t> lit = ReadPixel(20, 40);
  EXPECT_GT(lit[0], 60);
  EXPECT_GT(lit[0], lit[1] + 40) << "the square's red albedo";
  EXPECT_NEAR(lit[1], lit[2], 3);
  const std::vector<uint8_t> litOther = ReadPixel(44, 20);
  EXPECT_NEAR(litOther[0], lit[0], 3) << "both parts drawn";

  // The sun from behind leaves the ambient light only: darker.
  Light(1.0f);
  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  const std::vector<uint8_t> unlit = ReadPixel(20, 40);
  EXPECT_LT(unlit[0] + 20, lit[0]);
  EXPECT_GT(unlit[0], 0) << "ambient light";

  // A part the filter hides leaves its half of the square clear; the
  // other part is still drawn in the same record.
  Light(-1.0f);
  const std::vector<PartFilterEntry> hideFirst = {{1, 1, 0}};
  ASSERT_EQ(DrawModel(model, &hideFirst), 1u);
  EXPECT_EQ(ReadPixel(44, 20)[0], 0) << "the first triangle (lower right) is hidden";
  EXPECT_NEAR(ReadPixel(20, 40)[0], lit[0], 3);

  // Hiding every part draws nothing at all.
  const std::vector<PartFilterEntry> hideAll = {{1, 1, 0}, {2, 1, 0}};
  const uint64_t before = renderer_->meshRecordsDrawn;
  ASSERT_EQ(DrawModel(model, &hideAll), 1u);
  EXPECT_EQ(renderer_->meshRecordsDrawn, before);
  EXPECT_EQ(ReadPixel(20, 40)[0], 0);
  TearDownScene();
}

TEST_F(ModelBatchGlTest, AModelInASquareWithPointLightsIsLitByThem) {
  SetUpScene();
  defines_.Enable(kPointLighting);
  features_.allowed[0] = defines_.Requested().words[0];
  features_.allowed[1] = defines_.Requested().words[1];
  RenderModel model;
  const uint8_t grey[3] = {150, 150, 150};
  AddSquare(model, 0.0f, 0.0f, 1.0f, grey, 0);
  model.FinishBuild();
  ASSERT_EQ(model.buildStage, 4);
  Light(-1.0f);

  // Square (0, 0) without a grid: the model's program has no point lights.
  PointLightBlockRegistry().clear();
  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  const std::vector<uint8_t> plain = ReadPixel(20, 40);
  EXPECT_NEAR(plain[0], plain[2], 3) << "grey in the sun";

  // A blue light in front of the square, published by the grid builder with
  // its intensity as the scene view's gathering leaves it.
  auto light = MakeShared<PointLight>();
  light->level = 0;
  light->x = 256.0f;
  light->y = 0.0f;
  light->z = 256.0f;
  light->colour = 0x0000FF;
  light->radius = 4096;
  light->spans.assign(1, 1u);
  auto node = MakeShared<PointLightNode>(light);
  PointLightNodeList all{node};
  PointLightNodeList incoming;
  MapSquarePointLights lights;
  SharedRef<PointLightGrid> grid;
  PointLightGridTextureBuilder builder(host_);
  builder.BuildMapSquarePointLightGrid(lights, grid, 0, 0, all, all, incoming, {});
  auto* record = dynamic_cast<MapSquareLighting*>(grid.get());
  ASSERT_NE(record, nullptr);
  record->block->intensities = {0.0f, 1.0f};
  // The square's ground drew last on its upper floor, where the light does
  // not reach: the model still looks its lights up on the ground level.
  record->block->level = 2;
  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  EXPECT_EQ(record->block->level, 0);
  const std::vector<uint8_t> lit = ReadPixel(20, 40);
  EXPECT_GT(lit[2], plain[2] + 40) << "blue from the light: " << int(lit[0]) << " " << int(lit[1]) << " " << int(lit[2]);
  EXPECT_NEAR(lit[0], plain[0], 3) << "no red from a blue light";

  // The light's intensity at 0: the square is as it was.
  record->block->intensities = {0.0f, 0.0f};
  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  EXPECT_NEAR(ReadPixel(20, 40)[2], plain[2], 3);
  PointLightBlockRegistry().clear();
  TearDownScene();
}

// Hands a model record filed by submission to the batch renderer the test
// owns (the highlight pass draws without a scene renderer here); the record
// itself stays with the table it was filed in.
class ThroughBatchRenderer final : public DrawItem {
 public:
  ThroughBatchRenderer(DrawItem* inner, DrawQueueRenderer* renderer) : inner_(inner), renderer_(renderer) {}
  void Release() override { delete this; }
  void Draw(const QueueDrawArguments& arguments) override {
    QueueDrawArguments through = arguments;
    through.renderer = renderer_;
    inner_->Draw(through);
  }

 private:
  DrawItem* inner_;
  DrawQueueRenderer* renderer_;
};

TEST_F(ModelBatchGlTest, AHighlightedModelLeavesItsWidenedOutlineInTheHighlightTarget) {
  SetUpScene();
  // The defines the scene renderer requests for every frame.
  EnableStandingDefines(defines_);
  features_.allowed[0] = defines_.Requested().words[0];
  features_.allowed[1] = defines_.Requested().words[1];
  // A camera far from the origin, as in the world: the outline's pixel size
  // must come from the viewport, never from what else the buffers hold.
  auto* transforms = defines_.BlockAs<ViewTransformsBlock>(kViewTransforms);
  const float camera[3] = {3200.0f, 900.0f, 4100.0f};
  transforms->Write(camera, Matrix(), Matrix(), Matrix());
  RenderModel model;
  const uint8_t grey[3] = {128, 128, 128};
  // 32 x 32 pixels in the middle of the 64 x 64 view.
  AddSquare(model, 0.0f, 0.0f, 0.5f, grey, 0);
  // Normals leaning out of the corners, as at a solid's silhouette: the
  // outline grows along their projection on the screen.
  const int8_t lean[4][2] = {{-90, -90}, {90, -90}, {90, 90}, {-90, 90}};
  for (int i = 0; i < 4; ++i) {
    VertexAttributes& a = model.meshes.back()->geometry->attributes[i];
    a.normal[0] = lean[i][0];
    a.normal[1] = lean[i][1];
    a.normal[2] = 0;
  }
  model.FinishBuild();
  ASSERT_EQ(model.buildStage, 4);
  model.highlightColour[0] = 1.0f;
  model.highlightColour[1] = 0.0f;
  model.highlightColour[2] = 1.0f;
  model.highlightColour[3] = 0.8f;
  model.highlightMode = 4.0f;  // four pixels wide

  // The lit scene: nothing drawn, its depth cleared to the far plane.
  std::shared_ptr<RenderTarget> scene = MakeSharedFramebuffer();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*scene, kWidth, kHeight, 7, 0, 0, 24, RenderTargetFlags::kDiscardContents));
  glBindFramebuffer(GL_FRAMEBUFFER, scene->framebuffer);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // The blur and the composite come from the process's shared programs.
  SharedProgramCache::Create();
  GlobalRTManager manager;
  auto owned = std::make_unique<ObjectHighlightPass>(&manager);
  ObjectHighlightPass& pass = *owned;
  pass.sourceTarget = scene;

  // Submission as the scene view runs it for the highlight pass.
  view_.passes = {{7, 0, 0}};
  view_.passMask = 1u << 7;
  view_.target = scene.get();
  view_.viewports.push_back(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
  DrawQueueTable filed;
  model.Draw(filed, *renderer_, view_, features_, nullptr);
  ASSERT_EQ(filed.Queue(7, 7).Size(), 2u) << "a highlight with a mode goes twice into the outline list";
  DrawQueueTable lists;
  for (const DrawQueueEntry& entry : filed.Queue(7, 7).entries) {
    lists.Push(entry.key, new ThroughBatchRenderer(entry.record, renderer_.get()), nullptr, nullptr, 7, 7);
  }

  pass.Prepare(nullptr, &defines_, view_, lists);
  ASSERT_TRUE(pass.TargetsReady());
  PipelineState state;
  pass.Begin(state, context_, &defines_, view_, lists);
  pass.Execute(nullptr, state, &defines_, view_, lists);
  pass.End(state, context_, &defines_, lists);
  context_->Finish();
  glFinish();
  EXPECT_GE(renderer_->meshRecordsDrawn, 1u) << "the outline record did not draw";

  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pass.outlineTarget->framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * kWidth + x) * 4]; };
  // The square covers pixels 16 to 47; the outline grows it by about four
  // pixels (softened by the blur) and nothing reaches the image's corners.
  // The second draw of the mode's pair leaves the model's own pixels clear:
  // what remains is the ring around it.
  EXPECT_EQ(at(32, 32)[3], 0) << "the model's inside is not part of its outline";
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{14, 32}, {49, 32}, {32, 14}, {32, 49}}) {
    const uint8_t* ring = at(x, y);
    EXPECT_GT(ring[0], 60) << "no outline beyond the model's edge at " << x << "," << y;
    EXPECT_GT(ring[2], 60) << x << "," << y;
    EXPECT_LT(ring[1], 30) << x << "," << y;
  }
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 2}, {61, 2}, {2, 61}, {61, 61}, {8, 32}}) {
    EXPECT_EQ(at(x, y)[3], 0) << "outline far from the model at " << x << "," << y;
  }

  // Over the finished frame (the window, black here) the ring shows in the
  // highlight colour and the rest of the frame is left as it was.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(pass.ComposeOutline(*context_, nullptr, Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f}));
  context_->Finish();
  glFinish();
  const std::vector<uint8_t> ring = ReadPixel(14, 32);
  EXPECT_GT(ring[0], 60) << "the outline did not reach the frame";
  EXPECT_GT(ring[2], 60);
  EXPECT_LT(ring[1], 30);
  EXPECT_EQ(ReadPixel(32, 32)[0], 0) << "the model's inside is covered";
  EXPECT_EQ(ReadPixel(2, 2)[0], 0) << "the frame away from the model is covered";

  lists.ReleaseAll();
  filed.ReleaseAll();
  pass.ReleaseRenderTargets();
  owned.reset();
  scene->ReleaseGpuObjects();
  context_->SetProgram(nullptr);
  SharedProgramCache::Destroy();
  TearDownScene();
}

TEST_F(ModelBatchGlTest, ASkinnedModelIsMovedByItsBones) {
  SetUpScene();
  RenderModel model;
  const uint8_t green[3] = {40, 220, 40};
  // A square on the left half of the view, its vertices in bone group 1.
  AddSquare(model, -0.5f, 0.0f, 0.45f, green, 1);
  model.FinishBuild();
  MeshRenderable& mesh = *model.meshes[0];
  HeldPose player;
  mesh.player = &player;
  mesh.pose.Reserve(2, 4, 8);
  mesh.pose.ResetToDefaults();
  Light(-1.0f);

  // The identity pose: drawn where it was built.
  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  ASSERT_GE(renderer_->meshRecordsDrawn, 1u);
  EXPECT_GT(ReadPixel(16, 32)[1], 60);
  EXPECT_EQ(ReadPixel(48, 32)[1], 0);

  // Bone 1 moves one unit to the right: the square now stands right.
  mesh.pose.boneMatrices[1].m[9] = 1.0f;
  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  EXPECT_EQ(ReadPixel(16, 32)[1], 0);
  EXPECT_GT(ReadPixel(48, 32)[1], 60);
  mesh.player = nullptr;
  TearDownScene();
}

// Models into the sun's shadow map: the view's shadow-caster pass files the
// model's caster record with the scene's model caster program, which writes
// the model's depth in the shadow projection (the light's transform goes in
// front of the model matrix) and nothing beside it. A blended model's caster
// is alpha-tested: its label's alpha (the animation's fade) below the
// threshold casts nothing.
TEST_F(ModelBatchGlTest, AModelCastsItsDepthIntoTheSunsShadowMap) {
  SetUpScene();
  view_.passes = {{0, 0, 0}};
  view_.passMask = 1u;
  // The light's transform: the shadow projection puts the model plane at a
  // quarter of the depth range.
  Matrix light;
  light.m[14] = 0.25f;
  renderer_->SetShadowViewMatrix(light.m);
  auto casterDepth = [this](RenderModel& model) {
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawQueueTable lists;
    model.Draw(lists, *renderer_, view_, features_, nullptr);
    size_t filed = 0;
    QueueDrawArguments arguments;
    arguments.renderer = renderer_.get();
    arguments.pipelineState = &passState_;
    arguments.passKind = 0;
    for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
      filed += lists.Queue(0, slot).Size();
      lists.ExecuteQueue(arguments, slot);
    }
    context_->Finish();
    glFinish();
    lists.ReleaseAll();
    EXPECT_EQ(filed, 1u) << "one caster record";
    std::pair<float, float> depth{-1.0f, -1.0f};  // under the model, beside it
    glReadPixels(16, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth.first);
    glReadPixels(48, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth.second);
    return depth;
  };
  const uint8_t grey[3] = {128, 128, 128};

  // An opaque model on the left half of the map.
  RenderModel opaque;
  AddSquare(opaque, -0.5f, 0.0f, 0.45f, grey, 0);
  opaque.FinishBuild();
  const uint64_t before = renderer_->meshRecordsDrawn;
  const auto [under, beside] = casterDepth(opaque);
  EXPECT_EQ(renderer_->meshRecordsDrawn, before + 1) << "the caster program drew the record";
  EXPECT_NEAR(under, 0.25f, 1e-3f) << "the model's depth in the shadow projection";
  EXPECT_EQ(beside, 1.0f) << "nothing is cast beside the model";

  // A blended, animated model: the label's alpha against the threshold.
  RenderModel blended;
  AddSquare(blended, -0.5f, 0.0f, 0.45f, grey, 0);
  blended.FinishBuild();
  MeshRenderable& mesh = *blended.meshes[0];
  mesh.state.materialClass = kMaterialBlended;
  HeldPose player;
  mesh.player = &player;
  mesh.pose.Reserve(2, 4, 8);
  mesh.pose.ResetToDefaults();
  const float threshold = ModelAlphaTestThreshold(mesh, 0, true);
  const struct {
    float alphaDelta;
    bool casts;
  } cases[] = {{0.0f, true}, {threshold + 0.1f - 1.0f, true}, {threshold - 0.1f - 1.0f, false}, {-1.0f, false}};
  for (const auto& c : cases) {
    mesh.pose.colour[3] = c.alphaDelta;
    const auto [fadedUnder, fadedBeside] = casterDepth(blended);
    EXPECT_NEAR(fadedUnder, c.casts ? 0.25f : 1.0f, 1e-3f) << "label alpha " << 1.0f + c.alphaDelta;
    EXPECT_EQ(fadedBeside, 1.0f);
  }
  mesh.player = nullptr;
  renderer_->SetShadowViewMatrix(nullptr);
  TearDownScene();
}

// A model's timed tint (an actor's tint block) moves its drawn colour towards
// the tint colour by the tint's strength, with the defines the scene renderer
// requests for every frame; an entity outline on the model keeps its own
// colour to the outline pass and leaves the tinted colour in the scene.
TEST_F(ModelBatchGlTest, AModelsTintMovesItsPixelsTowardsTheTintColour) {
  SetUpScene();
  EnableStandingDefines(defines_);
  features_.allowed[0] = defines_.Requested().words[0];
  features_.allowed[1] = defines_.Requested().words[1];
  Light(-1.0f);
  RenderModel model;
  const uint8_t grey[3] = {150, 150, 150};
  AddSquare(model, 0.0f, 0.0f, 1.0f, grey, 0);
  model.FinishBuild();
  ASSERT_EQ(model.buildStage, 4);

  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  const std::vector<uint8_t> plain = ReadPixel(32, 32);
  ASSERT_GT(plain[1], 60) << "the untinted model is not drawn";
  EXPECT_NEAR(plain[0], plain[1], 3);
  EXPECT_NEAR(plain[2], plain[1], 3);

  struct Case {
    const char* name;
    float tint[4];
    bool outline;
    // Expected: the green channel against the untinted one, and red and
    // blue against green.
    enum { kBlack, kMagenta, kHalfMagenta } look;
  } cases[] = {
      {"full black", {0.0f, 0.0f, 0.0f, 1.0f}, false, Case::kBlack},
      {"full magenta", {1.0f, 0.0f, 1.0f, 1.0f}, false, Case::kMagenta},
      {"half magenta", {1.0f, 0.0f, 1.0f, 0.5f}, false, Case::kHalfMagenta},
      {"full black under a green outline", {0.0f, 0.0f, 0.0f, 1.0f}, true, Case::kBlack},
      {"full magenta under a green outline", {1.0f, 0.0f, 1.0f, 1.0f}, true, Case::kMagenta},
  };
  for (const Case& c : cases) {
    std::copy(c.tint, c.tint + 4, model.drawFields.tint);
    const float outline[4] = {0.0f, 1.0f, 0.0f, c.outline ? 0.83f : 0.0f};
    std::copy(outline, outline + 4, model.highlightColour);
    model.highlightMode = c.outline ? 2.0f : 0.0f;
    ASSERT_EQ(DrawModel(model, nullptr), 1u) << c.name;
    const std::vector<uint8_t> p = ReadPixel(32, 32);
    switch (c.look) {
      case Case::kBlack:
        for (int k = 0; k < 3; ++k) EXPECT_LT(p[k], 8) << c.name << " channel " << k;
        break;
      case Case::kMagenta:
        EXPECT_GT(p[0], plain[0] + 20) << c.name;
        EXPECT_GT(p[2], plain[2] + 20) << c.name;
        EXPECT_LT(p[1], 8) << c.name;
        break;
      case Case::kHalfMagenta:
        EXPECT_GT(p[0], p[1] + 40) << c.name;
        EXPECT_GT(p[2], p[1] + 40) << c.name;
        EXPECT_GT(p[1], 8) << c.name << ": half the model's own colour stays";
        EXPECT_LT(p[1] + 20, plain[1]) << c.name;
        break;
    }
  }

  // No tint again: the model's own colour.
  std::fill(model.drawFields.tint, model.drawFields.tint + 4, 0.0f);
  std::fill(model.highlightColour, model.highlightColour + 4, 0.0f);
  model.highlightMode = 0.0f;
  ASSERT_EQ(DrawModel(model, nullptr), 1u);
  const std::vector<uint8_t> again = ReadPixel(32, 32);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(again[k], plain[k], 2) << k;
  TearDownScene();
}

// The view's fog distance is where the frame's distance fog starts: a
// model standing nearer keeps the fog out of its program, one beyond asks
// for it. With the fog starting at the camera every model asks for it.
TEST_F(ModelBatchGlTest, OnlyModelsBeyondTheFogsStartAskForTheFog) {
  SetUpScene();
  defines_.Enable(kFogDistance);
  auto* fog = defines_.BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  struct Case {
    float start;
    float depth;  // how far in front of the camera the model stands
    bool fogged;
  };
  const Case cases[] = {{1000.0f, 0.0f, false}, {1000.0f, 800.0f, false}, {1000.0f, 1300.0f, true},
                        {1000.0f, 3000.0f, true}, {0.0f, 5.0f, true},      {-50.0f, 5.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fog from " << c.start << ", model at " << c.depth);
    fog->distances.Settle({c.start, c.start + 4000.0f});
    fog->Update(1);
    const FeatureSet features = ViewFeatures(defines_);
    EXPECT_EQ(features.fogDistance, std::max(0.0f, c.start));
    ASSERT_TRUE(features.Allows(kFeatureFogDistance));
    RenderModel model;
    const uint8_t grey[3] = {150, 150, 150};
    AddSquare(model, 0.0f, 0.0f, 1.0f, grey, 0);
    model.FinishBuild();
    model.drawFields.world.m[14] = -c.depth;
    DrawQueueTable lists;
    model.Draw(lists, *renderer_, view_, features, nullptr);
    ASSERT_EQ(lists.Queue(3, 0).Size(), 1u);
    EXPECT_EQ(HasFeature(model.meshes[0]->state.slots[3].key, kFeatureFogDistance), c.fogged);
    lists.ReleaseAll();
  }
  // Without a fog block no fog starts anywhere.
  EffectDefineSet bare;
  EXPECT_EQ(ViewFeatures(bare).fogDistance, FLT_MAX);
  TearDownScene();
}

TEST_F(ModelBatchGlTest, TheSkyBoxDrawsItsSkyModelBehindTheScene) {
  SetUpSkyScene();
  // The sky: a blue square filling the view, as the next sky model.
  auto sky = std::make_shared<RenderModel>();
  const uint8_t blue[3] = {40, 40, 220};
  AddSquare(*sky, 0.0f, 0.0f, 1.0f, blue, 0);
  sky->FinishBuild();
  SkyBoxRenderObject skyBox;
  skyBox.models[1] = sky;
  // The scene: a red square in the middle, nearer than the far plane.
  RenderModel scene;
  const uint8_t red[3] = {200, 60, 60};
  AddSquare(scene, 0.0f, 0.0f, 0.5f, red, 0);
  scene.FinishBuild();

  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawQueueTable lists;
  scene.Draw(lists, *renderer_, view_, features_, nullptr);
  skyBox.Submit(lists, *renderer_, view_, features_);
  ASSERT_EQ(lists.Queue(3, 3).Size(), 1u) << "one sky-box record for the forward pass";
  QueueDrawArguments arguments;
  arguments.renderer = renderer_.get();
  arguments.pipelineState = &passState_;
  arguments.passKind = 3;
  // Opaque first, then the sky behind it.
  lists.ExecuteQueue(arguments, 0);
  lists.ExecuteQueue(arguments, 3);
  context_->Finish();
  glFinish();
  lists.ReleaseAll();
  EXPECT_EQ(renderer_->meshRecordsDrawn, 2u) << "the scene's batch and the sky model's";
  const std::vector<uint8_t> middle = ReadPixel(32, 32);
  EXPECT_GT(middle[0], middle[2] + 40) << "the scene stays in front of the sky";
  const std::vector<uint8_t> corner = ReadPixel(4, 60);
  EXPECT_GT(corner[2], corner[0] + 40) << "the sky fills the rest";
  EXPECT_GT(corner[2], 60);
  TearDownScene();
}

// A scene beyond the sky's push towards the far plane (clip depth 0.99999
// where the sky's is 0.9999), as the ground lies in a probe face whose near
// plane is 0.1: a view that keeps the sky at the far plane itself shows the
// scene in front of the sky, steady or fading, and the sky around it; a
// view without it keeps the sky's pushed depth, in front of such a scene.
TEST_F(ModelBatchGlTest, AViewWithItsSkyAtTheFarPlaneShowsTheSceneBeyondTheSkysPushPlane) {
  SetUpSkyScene();
  renderer_->SetView(&view_);
  auto* transforms = defines_.BlockAs<ViewTransformsBlock>(kViewTransforms);
  ASSERT_NE(transforms, nullptr);
  Matrix beyond;
  beyond.m[14] = 0.99999f;
  const float camera[3] = {0.0f, 0.0f, 0.0f};
  transforms->Write(camera, beyond, Matrix(), beyond);
  auto red = FullViewSky(kSkyRed);
  auto blue = FullViewSky(kSkyBlue);
  // The scene: a green square in the middle.
  RenderModel scene;
  const uint8_t green[3] = {40, 200, 40};
  AddSquare(scene, 0.0f, 0.0f, 0.5f, green, 0);
  scene.FinishBuild();

  struct Case {
    const char* name;
    uint8_t atFarPlane;
    bool fading;
    bool sceneShows;
  };
  const Case cases[] = {
      {"at the far plane, steady", 1, false, true},
      {"at the far plane, fading", 1, true, true},
      {"pushed, steady", 0, false, false},
      {"pushed, fading", 0, true, false},
      // Once more after a pushed sky: the far-plane depth range came back.
      {"at the far plane again, steady", 1, false, true},
  };
  uint64_t now = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.skyAtFarPlane = c.atFarPlane;
    now += 10000;
    SkyBoxRenderObject skyBox;
    skyBox.models[1] = blue;
    if (c.fading) {
      skyBox.models[0] = red;
      skyBox.transitionStart = now - 1000;
      skyBox.transitionEnd = now + 1000;
    }
    renderer_->SetFrameTime(now, 0.0f);
    ClearForSky();
    DrawQueueTable lists;
    scene.Draw(lists, *renderer_, view_, features_, nullptr);
    skyBox.Submit(lists, *renderer_, view_, features_);
    ASSERT_EQ(lists.Queue(3, 3).Size(), 1u);
    QueueDrawArguments arguments;
    arguments.renderer = renderer_.get();
    arguments.pipelineState = &passState_;
    arguments.passKind = 3;
    const uint64_t drawnBefore = renderer_->skyMeshesDrawn;
    lists.ExecuteQueue(arguments, 0);
    lists.ExecuteQueue(arguments, 3);
    context_->Finish();
    glFinish();
    lists.ReleaseAll();
    EXPECT_GT(renderer_->skyMeshesDrawn, drawnBefore) << "the sky was drawn";
    const std::vector<uint8_t> middle = ReadPixel(32, 32);
    if (c.sceneShows) {
      EXPECT_GT(middle[1], middle[0] + 40) << "the scene stays in front of the sky";
      EXPECT_GT(middle[1], middle[2] + 40) << "the scene stays in front of the sky";
    } else {
      EXPECT_LT(middle[1], 100) << "the sky's pushed depth lies in front of the scene";
    }
    const std::vector<uint8_t> corner = ReadPixel(4, 60);
    EXPECT_GT(corner[0] + corner[2], 100) << "the sky fills the rest";
    EXPECT_LT(corner[1], 100) << "the sky fills the rest";
    // The pass's own state keeps its full depth range.
    EXPECT_EQ(passState_.GetOutput().viewports[0].nearValue, 0.0f);
  }
  // A new frame starts from the full depth range, whatever the last sky
  // draw left: the frame's draws rely on the state cache's defaults.
  context_->EndFrame();
  ASSERT_TRUE(context_->BeginFrame());
  GLfloat range[2] = {-1.0f, -1.0f};
  glGetFloatv(GL_DEPTH_RANGE, range);
  EXPECT_EQ(range[0], 0.0f) << "the last sky draw's depth range outlived its frame";
  EXPECT_EQ(range[1], 1.0f);
  view_.skyAtFarPlane = 0;
  renderer_->SetView(nullptr);
  TearDownScene();
}

TEST_F(ModelBatchGlTest, TheSkyCrossFadesFromThePreviousModelToTheNext) {
  SetUpSkyScene();
  // The sky the view showed (red) and the one it fades to (blue), both
  // filling the view, handed over by the view's sky state as the sky pass
  // hands them.
  auto red = FullViewSky(kSkyRed);
  auto blue = FullViewSky(kSkyBlue);
  SkyState state;
  state.SetModel(red, 0, 1000);
  state.SetModel(blue, 4000, 1000);
  SkyBoxRenderObject skyBox;
  skyBox.models[0] = state.previous;
  skyBox.models[1] = state.next;
  skyBox.transitionStart = state.start;
  skyBox.transitionEnd = state.end;

  // The sky's colour at the frame time `now`.
  auto draw = [&](uint64_t now) {
    renderer_->SetFrameTime(now, 0.0f);
    ClearForSky();
    DrawQueueTable lists;
    skyBox.Submit(lists, *renderer_, view_, features_);
    EXPECT_EQ(lists.Queue(3, 3).Size(), 1u);
    QueueDrawArguments arguments;
    arguments.renderer = renderer_.get();
    arguments.pipelineState = &passState_;
    arguments.passKind = 3;
    lists.ExecuteQueue(arguments, 3);
    context_->Finish();
    glFinish();
    lists.ReleaseAll();
    return ReadPixel(32, 32);
  };
  // Before the fade the red sky alone: the reference colours of both skies
  // come from the start and the end of the fade.
  const std::vector<uint8_t> start = draw(1000);
  EXPECT_GT(start[0], start[2] + 60) << "at the fade's start the previous sky shows";
  const std::vector<uint8_t> end = draw(5000);
  EXPECT_GT(end[2], end[0] + 60) << "at the fade's end the next sky shows";
  EXPECT_LT(end[0], 60) << "nothing of the previous sky is left";
  EXPECT_FLOAT_EQ(state.FadeFactor(3000), 0.5f);
  const std::vector<uint8_t> middle = draw(3000);
  for (int c : {0, 2}) {
    const int mix = (start[c] + end[c]) / 2;
    EXPECT_NEAR(middle[c], mix, 8) << "channel " << c << ": the even mix of both skies mid-fade (" << int(start[c]) << " to "
                                    << int(end[c]) << ")";
  }
  EXPECT_GT(middle[0], end[0] + 40) << "the previous sky still shows mid-fade";
  EXPECT_GT(middle[2], start[2] + 40) << "the next sky already shows mid-fade";
  const std::vector<uint8_t> later = draw(4500);
  EXPECT_LT(later[0], middle[0]) << "the previous sky keeps fading out";
  EXPECT_GT(later[2], middle[2]) << "the next sky keeps fading in";
  EXPECT_GE(renderer_->skyMeshesDrawn, 5u);

  // Fading back to the red sky mid-way turns round from where it stands.
  state.SetModel(red, 4000, 3000);
  skyBox.models[0] = state.previous;
  skyBox.models[1] = state.next;
  skyBox.transitionStart = state.start;
  skyBox.transitionEnd = state.end;
  EXPECT_EQ(state.next, red);
  EXPECT_FLOAT_EQ(state.FadeFactor(3000), 0.5f);
  const std::vector<uint8_t> turned = draw(3000);
  EXPECT_NEAR(turned[0], middle[0], 6);
  EXPECT_NEAR(turned[2], middle[2], 6);
  const std::vector<uint8_t> back = draw(7000);
  EXPECT_NEAR(back[0], start[0], 6) << "back at the red sky";
  EXPECT_NEAR(back[2], start[2], 6);

  // A sky fading in from nothing lays the next model over what lies behind.
  SkyState fresh;
  fresh.SetModel(blue, 2000, 1000);
  ASSERT_EQ(fresh.previous, nullptr);
  skyBox.models[0] = fresh.previous;
  skyBox.models[1] = fresh.next;
  skyBox.transitionStart = fresh.start;
  skyBox.transitionEnd = fresh.end;
  const std::vector<uint8_t> halfIn = draw(2000);
  EXPECT_NEAR(halfIn[2], end[2] / 2, 8) << "half of the blue sky over the black background";
  EXPECT_NEAR(halfIn[0], end[0] / 2, 8);
  TearDownScene();
}

TEST_F(ModelBatchGlTest, TheSkyModelsQuadMeshesDrawInTheForwardPassAroundTheCamera) {
  SetUpSkyScene();
  // A sky model whose only drawable is one quad mesh: a square billboard of
  // half-size 0.25 in front of the camera's origin, in the colour the batch
  // build writes into its vertices (red, green, blue, alpha).
  auto sky = std::make_shared<RenderModel>();
  sky->billboards.push_back(NewBillboardRenderable(sky.get()));
  BillboardRenderable& quad = *sky->billboards.back();
  quad.geometry = std::make_shared<BillboardMesh>();
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    BillboardVertex v;
    v.centre[2] = 0.5f;
    v.offset[0] = c[0] * 0.25f;
    v.offset[1] = c[1] * 0.25f;
    const uint8_t colour[4] = {200, 30, 20, 255};
    std::copy(colour, colour + 4, v.colour);
    quad.geometry->vertices.push_back(v);
  }
  quad.geometry->indices = {0, 1, 2, 0, 2, 3};
  sky->FinishBuild();
  ASSERT_EQ(quad.draw.indexCount, 6u) << "the upload tells the draw how many indices the quads have";
  SkyBoxRenderObject skyBox;
  skyBox.models[1] = sky;
  renderer_->SetView(&view_);
  auto* transforms = defines_.BlockAs<ViewTransformsBlock>(kViewTransforms);
  ASSERT_NE(transforms, nullptr);

  // The camera at x = `cameraX` (the view matrix moves the world the other
  // way); the sky drawn through pass kind `kind` over a grey background.
  auto draw = [&](float cameraX, uint32_t kind) {
    view_.cameraPosition[0] = cameraX;
    Matrix viewMatrix;
    viewMatrix.m[12] = -cameraX;
    const float camera[3] = {cameraX, 0.0f, 0.0f};
    transforms->Write(camera, viewMatrix, Matrix(), viewMatrix);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawQueueTable lists;
    view_.passes.assign(1, ViewPass{kind, 0, 0});
    view_.passMask = 1u << kind;
    skyBox.Submit(lists, *renderer_, view_, features_);
    QueueDrawArguments arguments;
    arguments.renderer = renderer_.get();
    arguments.pipelineState = &passState_;
    arguments.passKind = kind;
    lists.ExecuteQueue(arguments, 3);
    context_->Finish();
    glFinish();
    lists.ReleaseAll();
  };
  auto differs = [](const std::vector<uint8_t>& p) {
    return std::abs(p[0] - 128) + std::abs(p[1] - 128) + std::abs(p[2] - 128) > 40;
  };

  // The forward pass: the quad covers the middle, the rest stays grey.
  draw(0.0f, 3);
  const PassSlot& slot = quad.state.slots[3];
  ASSERT_NE(slot.program, nullptr);
  ASSERT_NE(slot.program->shader, nullptr) << "the sky's quad program was built";
  EXPECT_EQ(slot.program->ready, 1);
  EXPECT_EQ(renderer_->skyQuadMeshesDrawn, 1u);
  EXPECT_TRUE(differs(ReadPixel(32, 32))) << "the quad covers the middle of the view";
  // Without an atlas the quad shows its vertex colour.
  auto near = [](const std::vector<uint8_t>& p, int32_t r, int32_t g, int32_t b) {
    return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
  };
  const std::vector<uint8_t> middle = ReadPixel(32, 32);
  EXPECT_TRUE(near(middle, 200, 30, 20)) << "the quad's colour is " << int{middle[0]} << "," << int{middle[1]} << ","
                                         << int{middle[2]};
  EXPECT_FALSE(differs(ReadPixel(4, 32))) << "outside the quad the background stays";
  EXPECT_FALSE(differs(ReadPixel(13, 32)));

  // The camera moves by 0.6 to the right: the sky moves with it, so its
  // quad stays in the middle (where a quad left in place would stand at
  // x = 13 now).
  draw(0.6f, 3);
  EXPECT_TRUE(differs(ReadPixel(32, 32))) << "the quad is drawn around the camera";
  EXPECT_FALSE(differs(ReadPixel(13, 32)));
  EXPECT_FLOAT_EQ(skyBox.quadNodes[1].world.m[12], 0.6f);
  EXPECT_EQ(quad.draw.node, nullptr) << "the model keeps no pointer into the sky object";

  // The program is shared by every quad mesh: an atlas meta another draw
  // left in it does not make this mesh, which has no atlas, sample one.
  RenderContext::SetUniform4f(*slot.program->shader, RenderContext::FindUniform(*slot.program->shader, "uAtlasMeta"),
                              16.0f, 16.0f, 1.0f / 256.0f, 0.0f);
  draw(0.0f, 3);
  EXPECT_TRUE(near(ReadPixel(32, 32), 200, 30, 20)) << "a meta left by another draw blackens the quad";

  // The reflection pass draws the sky models' meshes only.
  const uint64_t forwardDraws = renderer_->skyQuadMeshesDrawn;
  draw(0.0f, 1);
  EXPECT_EQ(renderer_->skyQuadMeshesDrawn, forwardDraws);
  EXPECT_FALSE(differs(ReadPixel(32, 32))) << "no quad outside the forward pass";
  renderer_->SetView(nullptr);
  TearDownScene();
}

}  // namespace
}  // namespace hlx::test
