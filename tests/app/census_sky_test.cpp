// The sky in the running client: the scene view's environment hands the
// sky model of the camera's area (the test world's squares name sky model
// 11, the inward box of the models archive) to the sky pass's sky state, the pass
// builds that model on the asset workers and shows it in its sky-box
// object, and the main view's render-object list submits the object, whose
// records the model batch renderer draws.
#include "app/init/renderer/SceneRendererWiring.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/state/SkyPass.h"
#include "model/RenderModel.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/views/SceneView.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, EveryWorldFrameSubmitsTheSkyBoxWithTheEnvironmentRecordsSkyModel) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  auto built = [holder] { return holder->skyPass != nullptr && holder->skyPass->Model() != nullptr; };
  ASSERT_TRUE(Client().RunUntil(built, 180))
      << "the sky pass never held a sky model (sky id "
      << (holder->skyPass ? holder->skyPass->SkyId() : -2) << ", last status "
      << (holder->skyPass ? static_cast<int>(holder->skyPass->LastStatus()) : -1) << ")";
  SkyPass& sky = *holder->skyPass;
  EXPECT_EQ(sky.SkyId(), 11) << "the test world's environment records name sky model 11";
  EXPECT_EQ(sky.LastStatus(), ModelRequestStatus::Done);
  EXPECT_EQ(sky.BuildsStarted(), 1u) << "one build on the asset workers, then the held model";
  RenderModel& model = *sky.Model();
  EXPECT_EQ(model.buildStage, 4);
  EXPECT_EQ(model.meshes.size(), 1u) << "model 11 is the test world's sky box";
  ASSERT_NE(sky.Object(), nullptr);
  ASSERT_NE(holder->CurrentSceneView(), nullptr);
  EXPECT_EQ(holder->CurrentSceneView()->renderObjects.skyBox, sky.Object()) << "the main view submits the pass's sky box";
  EXPECT_EQ(holder->CurrentSceneView()->sky, &sky.Sky()) << "the camera's environment writes the pass's sky state";
  EXPECT_EQ(sky.Sky().previous.get(), &model) << "the first sky shows at once";
  EXPECT_EQ(sky.Object()->models[0].get(), &model);

  // The main view's submission files the sky box's records (one per main
  // pass), frame after frame.
  const RenderObjectList& objects = holder->CurrentSceneView()->renderObjects;
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  // The sky box draws only in frames that use the global albedo texture,
  // which earlier checks of the suite may have left off: asked for here,
  // and put back afterwards.
  const bool albedoBefore = renderer->effectDefines.IsRequested(kTextureAlbedoGlobal);
  renderer->effectDefines.Set(kTextureAlbedoGlobal, true);
  struct RestoreAlbedo {
    SceneRenderer* renderer;
    bool on;
    ~RestoreAlbedo() { renderer->effectDefines.Set(kTextureAlbedoGlobal, on); }
  } restore{renderer, albedoBefore};
  const uint64_t submissionsBefore = objects.submissions;
  ASSERT_TRUE(Client().RunUntil([&] { return objects.lastSkyRecords > 0; }, 30))
      << "no world frame filed a sky-box record (" << objects.submissions - submissionsBefore
      << " submissions; global albedo " << renderer->effectDefines.IsRequested(kTextureAlbedoGlobal) << ", deferred "
      << holder->CurrentSceneView()->lastDeferred << ", sky object " << (objects.skyBox == sky.Object()) << ")";
  const uint64_t before = objects.submissions;
  ASSERT_TRUE(Client().RunUntil([&] { return objects.submissions > before + 2; }, 30));
  EXPECT_GT(objects.lastSkyRecords, 0u);

  // Its submission prepared the sky model's programs for the forward pass,
  // and the sky-box record's draw reached the model's mesh.
  const MeshRenderable& mesh = *model.meshes[0];
  EXPECT_TRUE(HasFeature(mesh.state.slots[3].requested, kFeaturePushToFarplane)) << "the sky sits on the far plane";
  // The view lets the push through (or the near plane clips the box whole),
  // and the untextured sky takes its colour from its vertices, not an atlas.
  EXPECT_TRUE(HasFeature(mesh.state.slots[3].key, kFeaturePushToFarplane));
  EXPECT_FALSE(HasFeature(mesh.state.slots[3].key, kFeatureTextureAtlas));
  ASSERT_TRUE(renderer->modelBatches);
  const uint64_t drawnBefore = renderer->modelBatches->skyMeshesDrawn;
  EXPECT_TRUE(Client().RunUntil([&] { return renderer->modelBatches->skyMeshesDrawn > drawnBefore; }, 30))
      << "no sky-box record drew its sky model";
}

}  // namespace
}  // namespace hlx
