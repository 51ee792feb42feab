// Merged locations on Mesa: the scene object a finished location merge makes
// is a drawable node of the views' walks, and its drawing files the merged
// model at the node's world transform through the scene's model programs;
// a merged location the batch hides leaves its part of the model out.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/scene/VisibleNodes.h"
#include "model/RenderModel.h"
#include "model/draw/DrawQueueTable.h"
#include "model/mesh/MeshRenderable.h"
#include "model/node/TransformNode.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "scene/node/SceneDrawPass.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "tests/support/RenderItemFiling.h"

namespace hlx::test {
namespace {

class LocationBatchGlTest : public GlTest {
 protected:
  // Two merged locations side by side, one triangle pair each: the left one
  // (pick id 1) around x = -0.5, the right one (pick id 2) around x = +0.5,
  // at z = 0 facing +z, in one colour.
  static std::shared_ptr<RenderModel> MergedPair(const uint8_t colour[3]) {
    auto model = std::make_shared<RenderModel>();
    model->meshes.push_back(NewMeshRenderable(model.get()));
    MeshRenderable& mesh = *model->meshes.back();
    mesh.geometry = NewMeshGeometry();
    ModelMesh& g = *mesh.geometry;
    g.positionScale = 0.01f;
    const float centres[2] = {-0.5f, 0.5f};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (float cx : centres) {
      for (const auto& c : corners) {
        QuantisedPosition q;
        q.x = static_cast<int16_t>((cx + c[0] * 0.4f) * 100.0f);
        q.y = static_cast<int16_t>(c[1] * 0.4f * 100.0f);
        g.quantised.push_back(q);
        g.positions.push_back(VertexPosition{});
        VertexAttributes a;
        a.normal[2] = 127;
        for (int i = 0; i < 3; ++i) a.colour[i] = a.baseColour[i] = colour[i];
        a.colour[3] = 255;
        g.attributes.push_back(a);
      }
    }
    g.indexLists[0] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    g.indexListCount = 1;
    TagRun left;
    left.drawTag = 1;
    left.ranges[0] = {0, 6};
    TagRun right;
    right.drawTag = 2;
    right.ranges[0] = {6, 12};
    mesh.tagRuns = {left, right};
    mesh.draw.localBox = Aabb({-0.9f, -0.4f, -0.1f}, {0.9f, 0.4f, 0.1f});
    model->bounds = mesh.draw.localBox;
    return model;
  }

  static std::vector<MergedLocationPart> Parts() {
    std::vector<MergedLocationPart> parts(2);
    parts[0].pickId = 1;
    parts[0].locationId = 100;
    parts[1].pickId = 2;
    parts[1].locationId = 101;
    return parts;
  }

  void SetUp() override {
    GlTest::SetUp();
    context_ = &ReadyMainContext();
    ASSERT_TRUE(context_->BeginFrame());
    BuildSceneFeatureBlocks(defines_, host_, nullptr);
    for (int32_t id : {kViewTransforms, kSunlightDirectLighting, kVertexColour, kAmbientLighting, kDiffuseLighting,
                       kAlbedoLighting}) {
      defines_.Enable(id);
    }
    auto* transforms = defines_.BlockAs<ViewTransformsBlock>(kViewTransforms);
    ASSERT_NE(transforms, nullptr);
    const float camera[3] = {0.0f, 0.0f, 10.0f};
    transforms->Write(camera, Matrix(), Matrix(), Matrix());
    auto* sun = defines_.BlockAs<SunlightBlock>(kSunlightDirectLighting);
    ASSERT_NE(sun, nullptr);
    sun->state.params.sunDirection.Settle({0.0f, 0.0f, -1.0f});
    sun->state.params.ambientColour.Settle({0.2f, 0.2f, 0.2f});
    sun->state.params.sunColour.Settle({1.0f, 1.0f, 1.0f});
    sun->Update();
    batches_ = std::make_unique<ModelBatchRenderer>(cache_, defines_, context_);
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

  void TearDown() override {
    passState_.Release();
    batches_.reset();
    defines_.ReleaseDeviceObjects();
    if (context_ != nullptr) context_->EndFrame();
    GlTest::TearDown();
  }

  // Asks the node to draw itself for the forward pass at `world`, then runs
  // the pass's opaque list on a black target; answers whether it filed anything.
  bool DrawNode(SceneNode& node, const Matrix& world) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawQueueTable lists;
    SceneDrawPass pass;
    pass.lists = &lists;
    pass.host = batches_.get();
    pass.view = &view_;
    pass.features = &features_;
    node.transform->world = world;
    const bool drew = test::FileRenderItem(node, pass);
    QueueDrawArguments arguments;
    arguments.renderer = batches_.get();
    arguments.pipelineState = &passState_;
    arguments.passKind = 3;
    lists.ExecuteQueue(arguments, 0);
    context_->Finish();
    glFinish();
    lists.ReleaseAll();
    return drew;
  }

  RenderContext* context_ = nullptr;
  LightingTestHost host_;
  EffectDefineSet defines_;
  ProgramCache cache_;
  std::unique_ptr<ModelBatchRenderer> batches_;
  RenderView view_;
  FeatureSet features_;
  PipelineState passState_;
};

TEST_F(LocationBatchGlTest, AMergedBatchIsAVisibleNodeThatDrawsItsModelAndLeavesHiddenLocationsOut) {
  const uint8_t red[3] = {200, 60, 60};
  std::shared_ptr<RenderModel> merged = MergedPair(red);
  merged->FinishBuild();
  TransformNode* node = TransformNode::Create(2);
  ASSERT_NE(node, nullptr);
  auto object = std::make_unique<MergedLocationObject>(node, nullptr, 0, 0, merged, Parts());

  // The views' walks find the batch as the drawable of its node, bounded
  // by its merged model.
  EXPECT_EQ(DrawableOf(node), object.get());
  ASSERT_EQ(object->records.size(), 2u);
  EXPECT_EQ(object->records[0].key, 1);
  EXPECT_EQ(object->records[1].id, 101);

  // Both merged locations drawn, lit red.
  ASSERT_TRUE(DrawNode(*object, Matrix()));
  EXPECT_GT(batches_->meshRecordsDrawn, 0u) << "the merged model's record did not draw";
  const std::vector<uint8_t> left = ReadPixel(16, 32);
  const std::vector<uint8_t> right = ReadPixel(48, 32);
  EXPECT_GT(left[0], 60);
  EXPECT_GT(left[0], left[1] + 40);
  EXPECT_NEAR(right[0], left[0], 3);
  EXPECT_EQ(ReadPixel(32, 60)[0], 0) << "nothing beyond the merged locations";

  // The node's world transform places the model: half a view to the right,
  // the left location now stands where the right one stood.
  Matrix moved;
  moved.m[12] = 1.0f;
  ASSERT_TRUE(DrawNode(*object, moved));
  EXPECT_EQ(ReadPixel(16, 32)[0], 0);
  EXPECT_GT(ReadPixel(48, 32)[0], 60);

  // A hidden merged location leaves its part out; the other one stays.
  object->MarkPlacement(0, LocationFlagMap::kHidden);
  ASSERT_TRUE(DrawNode(*object, Matrix()));
  EXPECT_EQ(ReadPixel(16, 32)[0], 0) << "the hidden location was drawn";
  EXPECT_GT(ReadPixel(48, 32)[0], 60);

  // A removed batch, or one whose merged model is not finished, files nothing.
  object->removed = 1;
  EXPECT_FALSE(DrawNode(*object, Matrix()));
  EXPECT_EQ(ReadPixel(48, 32)[0], 0);
  object.reset();
}

TEST_F(LocationBatchGlTest, AnUnfinishedMergedModelFilesNothing) {
  const uint8_t red[3] = {200, 60, 60};
  std::shared_ptr<RenderModel> merged = MergedPair(red);  // never finished: build stage 0
  TransformNode* node = TransformNode::Create(2);
  ASSERT_NE(node, nullptr);
  MergedLocationObject object(node, nullptr, 0, 0, merged, Parts());
  EXPECT_FALSE(DrawNode(object, Matrix()));
  EXPECT_EQ(ReadPixel(16, 32)[0], 0);
}

}  // namespace
}  // namespace hlx::test
