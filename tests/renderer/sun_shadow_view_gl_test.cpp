// The sun's shadows in the scene view's frame on Mesa: a small square of
// ground (or a model of the scene whose material casts) held high above a
// flat square of ground casts its shadow onto it, and onto a model whose
// material receives it, when sun shadows are requested - the scene view
// fits the cascades, the caster pass draws the high square into the atlas
// and the ground's lit program samples it - and nothing darkens with sun
// shadows off. Both
// squares are built by the scene-build job from terrain files and drawn by
// their own render objects, as the world's squares are. At the qualities
// that select cascades by the split rule, a water body's debug colour shows
// the cascade each view depth falls in.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/WorldViewFrame.h"
#include "core/buffer/ByteBuffer.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "render/textures/RenderTarget.h"
#include "render/views/ViewMatrices.h"
#include "renderer/core/SceneMaterialTable.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "renderer/objects/WaterRenderObject.h"
#include "renderer/passes/SunShadowCascadePass.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/views/SceneView.h"
#include "lighting/shadows/CascadeSplits.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "world/update/World.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "model/node/TransformNode.h"
#include "model/mesh/MeshRenderable.h"
#include "model/RenderModel.h"
#include "lighting/scene/SceneManager.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/MinimapFlatScenes.h"
#include "tests/renderer/FlatGroundSceneGlTest.h"

namespace hlx::test {
namespace {

constexpr uint64_t kShadowBuild = 0x0000000065A1B2C4ull;
// The square's vertices lie around its centre; the draw moves them by this.
constexpr float kSquareOffset = 16383.0f;
constexpr float kCasterHeight = 4000.0f;
constexpr float kCameraHeight = 7000.0f;

class SunShadowViewGlTest : public FlatGroundSceneGlTest {
 protected:
  void SetUp() override {
    FlatGroundSceneGlTest::SetUp();
    if (HasFatalFailure()) return;
    StartFlatGround(kShadowBuild);
    if (HasFatalFailure()) return;
    caster = FlatSquareLevelMesh(kFlatGreyHsl);
    ASSERT_NE(caster, nullptr);
    // A sixteenth of a square (2048 units wide), centred over the ground's
    // centre and lifted high above it.
    casterMatrix[0] = casterMatrix[10] = 1.0f / 16.0f;
    casterMatrix[12] = kGroundCentre - kSquareOffset;
    casterMatrix[13] = kCasterHeight;
    casterMatrix[14] = kGroundCentre - kSquareOffset;
    caster->worldMatrix = casterMatrix;
    caster->fade = &fade;
    casterObject = GeometryObjectOf(*caster);
    ASSERT_NE(casterObject, nullptr);
    // A flat level-0 ground casts nothing; an upper level does.
    casterObject->level = 1;
    sceneView->renderObjects.AddPersistent(casterObject);
  }
  // Sun shadows at low quality; false when the device has no shadow atlas.
  bool ShadowsOn() {
    EffectDefineSet& defines = renderer->effectDefines;
    defines.Set(kSunlightShadows, true);
    SetShadowQuality(defines, 0);
    return defines.IsRequested(kSunlightShadows) && renderer->shadowAtlas != nullptr &&
           renderer->shadowAtlas->Target();
  }
  void TearDown() override {
    sceneView.reset();
    caster.reset();
    FlatGroundSceneGlTest::TearDown();
  }

  // Where the high square's shadow falls: the sun (the lighting's default
  // direction) slants it along z by the height over the sun's steepness.
  float ShadowCentreZ() const {
    const auto* sun = renderer->effectDefines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
    const auto& d = sun->state.params.sunDirection.endValue;
    return kGroundCentre + kCasterHeight * d[2] / -d[1];
  }

  // Straight down onto the shadow's centre, from above the high square.
  ViewMatrices Camera() const override {
    Matrix look;
    const float z = ShadowCentreZ();
    const float x = kGroundCentre + cameraNudge;
    LookAtMatrix(look, Vector3(x, kCameraHeight, z), Vector3(x, 0.0f, z), Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, look, WorldViewFrame::Perspective(1.0f, 1.0f, cameraNear, cameraFar));
    return camera;
  }

  bool ProgramsReady() const override {
    return groundObject->material.slots[kForwardPassId].Ready() &&
           (!renderer->effectDefines.IsRequested(kSunlightShadows) ||
            casterObject->material.slots[kShadowCasterPassId].Ready());
  }

  std::unique_ptr<MapSquareLevelMesh> caster;
  SceneGeometryObject* casterObject = nullptr;
  float casterMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Moves the camera along x; a moved camera has every cascade redrawn.
  float cameraNudge = 0.0f;
  float cameraNear = 50.0f;
  float cameraFar = 100000.0f;
};

TEST_F(SunShadowViewGlTest, AHighSquareShadowsTheGroundOnlyWithSunShadowsOn) {
  EffectDefineSet& defines = renderer->effectDefines;
  ASSERT_TRUE(renderer->shadowCasterPass);
  EXPECT_EQ(renderer->shadowCasterPass->passId, 0) << "the render objects' shadow pass";

  // Off: no cascade is drawn and the ground is lit alike everywhere.
  defines.Set(kSunlightShadows, false);
  std::vector<uint8_t> offCentre, offBeside;
  DrawFrames(offCentre, offBeside);
  EXPECT_EQ(sceneView->lastCascadesDrawn, 0);
  EXPECT_EQ(sceneView->cascadesDrawn, 0u);
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].Ready()) << "the ground's lit program never became ready";
  EXPECT_GT(offCentre[0], 40) << "the ground is lit";
  EXPECT_NEAR(offCentre[0], offBeside[0], 4) << "one flat ground under one sun";

  // On, at the lowest quality: two cascades over the atlas.
  defines.Set(kSunlightShadows, true);
  SetShadowQuality(defines, 0);
  auto* shadows = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(shadows, nullptr);
  if (!defines.IsRequested(kSunlightShadows) || renderer->shadowAtlas == nullptr || !renderer->shadowAtlas->Target()) {
    GTEST_SKIP() << "no sun shadows on this device";
  }
  std::vector<uint8_t> onCentre, onBeside;
  DrawFrames(onCentre, onBeside);
  ASSERT_TRUE(casterObject->material.slots[kShadowCasterPassId].Ready()) << "the caster program never became ready";
  EXPECT_EQ(sceneView->lastCascadesDrawn, 2) << "the lowest quality has two cascades, both due on a moved camera";
  EXPECT_GE(renderer->shadowCasterPass->lastDrawn, 1u) << "the high square was drawn into the atlas";
  EXPECT_LT(onCentre[0] + 20, offCentre[0]) << "the shadow darkens the ground: on " << int(onCentre[0]) << ", off "
                                           << int(offCentre[0]);
  EXPECT_NEAR(onBeside[0], offBeside[0], 4) << "beside the shadow the ground stays lit";

  // Off again: the darkening goes with the setting.
  defines.Set(kSunlightShadows, false);
  std::vector<uint8_t> againCentre, againBeside;
  DrawFrames(againCentre, againBeside);
  EXPECT_EQ(sceneView->lastCascadesDrawn, 0);
  EXPECT_NEAR(againCentre[0], offCentre[0], 4);
}

// A live particle batch set submits once for every view the frame draws,
// the cascades' too: with translucent shadows requested each cascade drawn
// files one record of the set into its caster pass, preparing the set's
// shadow program, and the pass draws it with the cascade's other records;
// without them a cascade files nothing of the set.
TEST_F(SunShadowViewGlTest, EveryCascadeDrawnFilesTheLiveParticleSetsUnderTranslucentShadows) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  EffectDefineSet& defines = renderer->effectDefines;
  ParticleSystem system;
  system.particleTypes.push_back(ParticleType{});
  system.effectorTypes.push_back(EffectorType{});
  renderer->particleContext.system = &system;
  std::vector<BatchSetHandle> handles;
  // The set and the system go before the renderer does, however the test ends.
  struct Restore {
    SceneRenderer& renderer;
    std::vector<BatchSetHandle>& handles;
    ~Restore() {
      handles.clear();
      renderer.particleContext.system = nullptr;
    }
  } restore{*renderer, handles};
  ModelAnchor anchor;
  anchor.kind = 1;
  const int64_t index = renderer->AcquireBatchSet(handles, anchor);
  ASSERT_GE(index, 0);
  ParticleBatchSet& set = *handles[static_cast<size_t>(index)].get();
  // A small cloud between the high square and the ground.
  set.emitters.emplace_back();
  set.emitters.back().type = &system.particleTypes[0];
  for (int i = 0; i < 3; ++i) {
    Particle p;
    p.position[0] = kGroundCentre + 100.0f * static_cast<float>(i);
    p.position[1] = 2000.0f;
    p.position[2] = ShadowCentreZ();
    p.size = 60.0f;
    p.colour = 0x808080FFu;
    set.emitters.back().particles.push_back(p);
    set.bounds.ExtendPoint({p.position[0] - p.size, p.position[1] - p.size, p.position[2] - p.size});
    set.bounds.ExtendPoint({p.position[0] + p.size, p.position[1] + p.size, p.position[2] + p.size});
  }
  set.changed = 1;

  // Frames whose camera moves, so that every cascade is due in each.
  RenderTarget& target = *renderer->forwardTarget;
  const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
  int32_t frameNumber = 100;
  auto drawFrames = [&](uint64_t& casterRecords, uint64_t& cascades) {
    const uint64_t recordsBefore = renderer->shadowCasterPass->recordsDrawn;
    const uint64_t cascadesBefore = sceneView->cascadesDrawn;
    for (int frame = 0; frame < 4; ++frame) {
      cameraNudge += 8.0f;
      context->BeginFrame();
      SceneView::Render(*sceneView, &target, nullptr, frameNumber++, -1, defines, Camera(), full, 0);
      context->cache.BindFramebuffer(nullptr);
      context->EndFrame();
    }
    casterRecords = renderer->shadowCasterPass->recordsDrawn - recordsBefore;
    cascades = sceneView->cascadesDrawn - cascadesBefore;
  };

  defines.Set(kTranslucentShadows, false);
  uint64_t recordsWithout = 0, cascadesWithout = 0;
  drawFrames(recordsWithout, cascadesWithout);
  EXPECT_EQ(cascadesWithout, 8u) << "two cascades due in each of four frames";
  EXPECT_EQ(set.material.slots[kParticleShadowPass].program, nullptr) << "a cascade filed the set without translucent shadows";

  defines.Set(kTranslucentShadows, true);
  if (!defines.IsRequested(kTranslucentShadows)) GTEST_SKIP() << "no translucent shadows on this device";
  uint64_t recordsWith = 0, cascadesWith = 0;
  drawFrames(recordsWith, cascadesWith);
  EXPECT_EQ(cascadesWith, 8u);
  // The high square is cast as before; each cascade adds the set's record.
  EXPECT_EQ(recordsWith, recordsWithout + cascadesWith);
  EXPECT_NE(set.material.slots[kParticleShadowPass].program, nullptr) << "the caster pass's program was never prepared";
  defines.Set(kTranslucentShadows, false);
}

// The same sun and ground with models of the scene: flat squares 2048
// units wide, each a merged-location batch under the scene's root, bound by
// the model build to a material decoded from its record. The material's
// flag word decides whether the cascades draw the model as a caster and
// whether its lit program looks the sun's shadows up.
class SunShadowModelGlTest : public SunShadowViewGlTest {
 protected:
  // Flag bits of a material record's flag word.
  static constexpr uint32_t kCasts = 0x4;
  static constexpr uint32_t kReceives = 0x8;

  void SetUp() override {
    SunShadowViewGlTest::SetUp();
    if (HasFatalFailure()) return;
    sceneView->renderObjects.RemovePersistent(casterObject);
    scenes = std::make_unique<SceneManager>();
    scene = scenes->CreateScene(nullptr, 0, 0, 1, 1).get();
    ASSERT_NE(scene, nullptr);
    sceneView->scene = scene;
  }
  void TearDown() override {
    if (sceneView) sceneView->scene = nullptr;
    objects.clear();
    scenes.reset();
    models.clear();
    SunShadowViewGlTest::TearDown();
  }

  // A level square model facing up whose one mesh draws with material
  // `index` of the table built from `flagWords` (one ordinary record each).
  std::shared_ptr<RenderModel> SquareModel(const std::vector<uint32_t>& flagWords, int32_t index) {
    std::vector<MaterialFileRecord> records;
    for (uint32_t flags : flagWords) {
      // Kind 0: size code, base flags 0, code byte, the flag word, the alpha
      // byte, modes B and C, the scroll byte and no extra block.
      const std::vector<uint8_t> bytes = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          static_cast<uint8_t>(flags >> 24), static_cast<uint8_t>(flags >> 16),
                                          static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags),
                                          0x00, 0x01, 0x00, 0x00, 0x00};
      ByteBuffer buffer;
      buffer.Resize(bytes.size());
      std::memcpy(buffer.Data(), bytes.data(), bytes.size());
      MaterialFileRecord record;
      EXPECT_TRUE(DecodeMaterialRecord(buffer, record));
      record.valid = true;
      records.push_back(record);
    }
    SceneMaterialTable materials;
    materials.Publish(records);
    auto model = std::make_shared<RenderModel>();
    model->meshes.push_back(NewMeshRenderable(model.get()));
    MeshRenderable& mesh = *model->meshes.back();
    mesh.geometry = NewMeshGeometry();
    ModelMesh& g = *mesh.geometry;
    constexpr int16_t kHalf = 1024;
    const int16_t corners[4][2] = {{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}};
    for (const auto& c : corners) {
      QuantisedPosition q;
      q.x = c[0];
      q.z = c[1];
      g.quantised.push_back(q);
      g.positions.push_back(VertexPosition{});
      VertexAttributes a;
      a.normal[1] = 127;
      for (int i = 0; i < 3; ++i) a.colour[i] = a.baseColour[i] = 128;
      a.colour[3] = 255;
      g.attributes.push_back(a);
    }
    g.indexLists[0] = {0, 2, 1, 0, 3, 2};
    g.indexListCount = 1;
    TagRun whole;
    whole.drawTag = 1;
    whole.ranges[0] = {0, 6};
    mesh.tagRuns = {whole};
    DrawRecord draw;
    draw.drawTag = 1;
    draw.materialIndex = index;
    mesh.drawRecords = {draw};
    mesh.draw.localBox = Aabb({-kHalf, -1.0f, -kHalf}, {kHalf, 1.0f, kHalf});
    model->bounds = mesh.draw.localBox;
    model->ResolveMaterials(materials.Entries());
    model->FinishBuild();
    EXPECT_EQ(model->buildStage, 4);
    models.push_back(model);
    return model;
  }
  // Puts `model` into the scene at (x, y, z).
  void Place(const std::shared_ptr<RenderModel>& model, float x, float y, float z) {
    TransformNode* node = TransformNode::Create(2);
    ASSERT_NE(node, nullptr);
    node->position[0] = x;
    node->position[1] = y;
    node->position[2] = z;
    TransformNode::SetLocalBounds(node, model->meshes[0]->draw.localBox);
    TransformNode::MarkDirty(node);
    TransformNode::AddChild(scene->root, node);
    std::vector<MergedLocationPart> parts(1);
    parts[0].pickId = static_cast<int32_t>(objects.size()) + 1;
    objects.push_back(std::make_unique<MergedLocationObject>(node, nullptr, 0, 0, model, parts));
  }
  // The programs of every pass a model's mesh was filed for are ready.
  bool ProgramsReady() const override {
    if (!groundObject->material.slots[kForwardPassId].Ready()) return false;
    if (renderer->effectDefines.IsRequested(kSunlightShadows) && highSquareShown &&
        !casterObject->material.slots[kShadowCasterPassId].Ready()) {
      return false;
    }
    for (const auto& model : models) {
      for (const PassSlot& slot : model->meshes[0]->state.slots) {
        if (slot.program && slot.program->ready == 0) return false;
      }
    }
    return true;
  }

  std::unique_ptr<SceneManager> scenes;
  Scene* scene = nullptr;
  std::vector<std::shared_ptr<RenderModel>> models;
  std::vector<std::unique_ptr<MergedLocationObject>> objects;
  bool highSquareShown = false;  // the fixture's high square is among the view's objects
};

// A model whose material casts, held where the high square was, shadows the
// ground under it at every shadow quality; one whose material does not cast
// leaves the ground lit.
TEST_F(SunShadowModelGlTest, AModelBetweenTheSunAndTheGroundShadowsItAtEveryQuality) {
  const std::shared_ptr<RenderModel> caster = SquareModel({kCasts | kReceives, kReceives}, 0);
  const std::shared_ptr<RenderModel> bystander = SquareModel({kCasts | kReceives, kReceives}, 1);
  Place(caster, kGroundCentre, kCasterHeight, kGroundCentre);
  if (HasFatalFailure()) return;
  EXPECT_NE(caster->meshes[0]->state.meshFlags & (uint64_t{1} << 7), 0u) << "the material makes the mesh a caster";
  EXPECT_EQ(bystander->meshes[0]->state.meshFlags & (uint64_t{1} << 7), 0u);

  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kSunlightShadows, false);
  std::vector<uint8_t> offCentre, offBeside;
  DrawFrames(offCentre, offBeside);
  EXPECT_GT(offCentre[0], 40) << "the ground is lit";
  EXPECT_NEAR(offCentre[0], offBeside[0], 4) << "one flat ground under one sun";

  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  for (int32_t quality = 0; quality < 4; ++quality) {
    SCOPED_TRACE(quality);
    SetShadowQuality(defines, quality);
    ASSERT_TRUE(renderer->shadowAtlas->Target());
    // A moved camera has every cascade of this quality redrawn.
    std::vector<uint8_t> onCentre, onBeside;
    cameraNudge = quality % 2 == 0 ? 40.0f : 0.0f;
    DrawFrames(onCentre, onBeside);
    cameraNudge = quality % 2 == 0 ? 0.0f : 40.0f;
    const uint64_t modelsBefore = renderer->shadowCasterPass->modelCastersDrawn;
    DrawFrames(onCentre, onBeside);
    EXPECT_GT(renderer->shadowCasterPass->modelCastersDrawn, modelsBefore) << "the model's caster record drew";
    EXPECT_LT(onCentre[0] + 20, offCentre[0]) << "the model's shadow darkens the ground: on " << int(onCentre[0])
                                             << ", off " << int(offCentre[0]);
    EXPECT_NEAR(onBeside[0], offBeside[0], 4) << "beside the shadow the ground stays lit";
  }

  // The same model bound to a material that does not cast: no caster
  // record, no shadow.
  objects.clear();
  Place(bystander, kGroundCentre, kCasterHeight, kGroundCentre);
  if (HasFatalFailure()) return;
  SetShadowQuality(defines, 0);
  std::vector<uint8_t> centre, beside;
  cameraNudge = 40.0f;
  DrawFrames(centre, beside);
  cameraNudge = 0.0f;
  const uint64_t modelsBefore = renderer->shadowCasterPass->modelCastersDrawn;
  DrawFrames(centre, beside);
  EXPECT_EQ(renderer->shadowCasterPass->modelCastersDrawn, modelsBefore) << "nothing of the model was cast";
  EXPECT_NEAR(centre[0], offCentre[0], 4) << "no shadow under a model that does not cast";
}

// A model lying on the ground in the high square's shadow, seen from above:
// with a material that receives the sun's shadows it darkens when they are
// on, one that does not receive them is lit alike either way.
TEST_F(SunShadowModelGlTest, AModelInTheShadowDarkensOnlyWhenItsMaterialReceives) {
  sceneView->renderObjects.AddPersistent(casterObject);
  highSquareShown = true;
  const std::vector<uint32_t> flagWords = {kReceives, 0};
  const float surface = groundObject->boundsMax[1] + 8.0f;
  EffectDefineSet& defines = renderer->effectDefines;
  struct Case {
    const char* name;
    int32_t material;
    bool darkens;
  };
  const Case cases[] = {{"receives", 0, true}, {"does not receive", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects.clear();
    models.clear();
    Place(SquareModel(flagWords, c.material), kGroundCentre, surface, ShadowCentreZ());
    if (HasFatalFailure()) return;
    defines.Set(kSunlightShadows, false);
    std::vector<uint8_t> offCentre, offBeside;
    cameraNudge = 40.0f;
    DrawFrames(offCentre, offBeside);
    EXPECT_GT(offCentre[0], 40) << "the model is lit";
    if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
    std::vector<uint8_t> onCentre, onBeside;
    cameraNudge = 0.0f;
    DrawFrames(onCentre, onBeside);
    EXPECT_GE(renderer->shadowCasterPass->lastDrawn, 1u) << "the high square was drawn into the atlas";
    // The lit passes' items (kinds 1 and 3) the frame drew with.
    const PassSlot* slots = models.back()->meshes[0]->state.slots;
    bool looksUp = false;
    for (const PassSlot* slot : {&slots[1], &slots[3]}) {
      looksUp = looksUp || (slot->program && HasFeature(slot->key, kFeatureSunlightShadows));
    }
    EXPECT_EQ(looksUp, c.darkens) << "the model's lit program looks the shadows up";
    if (c.darkens) {
      EXPECT_LT(onCentre[0] + 20, offCentre[0]) << "on " << int(onCentre[0]) << ", off " << int(offCentre[0]);
    } else {
      EXPECT_NEAR(onCentre[0], offCentre[0], 4);
    }
    EXPECT_NEAR(onBeside[0], offBeside[0], 4) << "beside the shadow the ground stays lit";
  }
}

// With nothing casting, every atlas lookup reads "fully lit": the ground is
// drawn with its material less the shadow lookups, and the frame is the one
// drawn with sun shadows off. A caster drawn into a cascade brings the
// lookups back.
class SunShadowNoCasterGlTest : public SunShadowViewGlTest {
 protected:
  bool ProgramsReady() const override {
    if (!groundObject->material.slots[kForwardPassId].Ready()) return false;
    if (!renderer->effectDefines.IsRequested(kSunlightShadows)) return true;
    return groundObject->unshadowed.Ready() &&
           (casterObject->level == 0 || casterObject->material.slots[kShadowCasterPassId].Ready());
  }
  // The frames of DrawFrames; the whole forward target as floats.
  std::vector<float> DrawImage(std::vector<uint8_t>& centre) {
    std::vector<uint8_t> beside;
    DrawFrames(centre, beside);
    return ForwardImage();
  }
};

TEST_F(SunShadowNoCasterGlTest, AnAtlasWithoutCastersSparesTheGroundsLookupsAndChangesNoPixel) {
  EffectDefineSet& defines = renderer->effectDefines;
  // The high square on the ground's level: a flat level-0 square casts nothing.
  casterObject->level = 0;
  defines.Set(kSunlightShadows, false);
  std::vector<uint8_t> offCentre;
  const std::vector<float> off = DrawImage(offCentre);
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].Ready()) << "the ground's lit program never became ready";
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  // Every quality: its filter and, from the higher ones, the translucency.
  for (int32_t quality = 0; quality < 4; ++quality) {
    SCOPED_TRACE(quality);
    SetShadowQuality(defines, quality);
    ASSERT_TRUE(renderer->shadowAtlas->Target());
    // A camera moved away and back has the atlas cleared as a whole under
    // this quality's choices (the translucency colour among them).
    std::vector<uint8_t> centre, beside;
    cameraNudge = 100.0f;
    DrawFrames(centre, beside);
    cameraNudge = 0.0f;
    std::vector<uint8_t> onCentre;
    const std::vector<float> on = DrawImage(onCentre);
    ASSERT_TRUE(groundObject->unshadowed.Ready()) << "the unshadowed program never became ready";
    EXPECT_GE(sceneView->lastCascadesDrawn, 2) << "the cascades are drawn, with no caster in them";
    EXPECT_EQ(renderer->shadowCasterPass->lastDrawn, 0u);
    const EffectMask& lit = groundObject->material.slots[kForwardPassId].effective;
    EXPECT_TRUE(lit.Has(kSunlightShadows)) << "the ground receives shadows";
    EXPECT_TRUE(renderer->shadowAtlas->HoldsNoCaster(lit.Has(kTranslucentShadows)));
    EXPECT_FALSE(groundObject->unshadowed.effective.Has(kSunlightShadows));
    ASSERT_EQ(on.size(), off.size());
    size_t differing = 0;
    for (size_t i = 0; i < on.size(); ++i) differing += on[i] != off[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the frame with shadows on and nothing casting is the frame without shadows";
  }
  SetShadowQuality(defines, 0);

  // The high square back above the ground: it is drawn into the cascades,
  // the atlas holds a caster and its shadow darkens the ground.
  casterObject->level = 1;
  std::vector<uint8_t> centre, beside;
  cameraNudge = 50.0f;
  DrawFrames(centre, beside);
  ASSERT_TRUE(casterObject->material.slots[kShadowCasterPassId].Ready()) << "the caster program never became ready";
  EXPECT_GE(renderer->shadowCasterPass->lastDrawn, 1u);
  EXPECT_FALSE(renderer->shadowAtlas->HoldsNoCaster(false));
  EXPECT_LT(centre[0] + 20, offCentre[0]) << "the high square's shadow is drawn: " << int(centre[0]) << " under "
                                          << int(offCentre[0]);

  // A whole clear on a moved camera with the caster gone empties it again.
  casterObject->level = 0;
  cameraNudge = 0.0f;
  DrawFrames(centre, beside);
  EXPECT_TRUE(renderer->shadowAtlas->HoldsNoCaster(false));
}

// With casters in the atlas, the ground's stretches of triangles that no
// caster's shadow can reach are drawn by the lit program's twin without the
// shadow lookups, at every quality: the high square's shadow still darkens
// the ground under it, and the frame is the frame drawn with every stretch
// looking its shadow up (the caster's boxes widened to the whole square,
// which draws the same caster into the same cascades).
TEST_F(SunShadowNoCasterGlTest, GroundNoCastersShadowReachesIsDrawnWithoutTheLookupsAndLooksTheSame) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kSunlightShadows, false);
  std::vector<uint8_t> offCentre;
  DrawImage(offCentre);
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  const std::vector<Aabb> own = casterObject->casterBounds;
  ASSERT_FALSE(own.empty());
  Aabb everywhere;
  everywhere.Merge(Aabb{Vector3(-400000.0f, -400000.0f, -400000.0f), Vector3(400000.0f, 400000.0f, 400000.0f)});
  // A camera moved away and back has every cascade cleared and drawn again.
  auto draw = [&](std::vector<uint8_t>& centre) {
    std::vector<uint8_t> beside;
    cameraNudge = 100.0f;
    DrawFrames(centre, beside);
    cameraNudge = 0.0f;
    return DrawImage(centre);
  };
  for (int32_t quality = 0; quality < 4; ++quality) {
    SCOPED_TRACE(quality);
    SetShadowQuality(defines, quality);
    ASSERT_TRUE(renderer->shadowAtlas->Target());
    casterObject->casterBounds = own;
    std::vector<uint8_t> centre;
    std::vector<float> spared = draw(centre);
    // Frames until the twins without the lookups are ready.
    for (int32_t round = 0; round < 10 && groundObject->trianglesNoShadowReached == 0; ++round) {
      spared = DrawImage(centre);
    }
    ASSERT_FALSE(renderer->shadowAtlas->HoldsNoCaster(false)) << "the high square is in the atlas";
    EXPECT_TRUE(groundObject->material.slots[kForwardPassId].effective.Has(kSunlightShadows));
    const int32_t unreached = groundObject->trianglesNoShadowReached;
    EXPECT_GT(unreached, groundObject->triangleCount / 2) << "most of the ground lies beyond the square's shadow";
    EXPECT_LT(unreached, groundObject->triangleCount) << "the ground under it keeps its lookups";
    EXPECT_LT(centre[0] + 20, offCentre[0]) << "the shadow is drawn: " << int(centre[0]) << " under "
                                            << int(offCentre[0]);

    casterObject->casterBounds = {everywhere};
    std::vector<uint8_t> lookedCentre;
    const std::vector<float> looked = draw(lookedCentre);
    EXPECT_EQ(groundObject->trianglesNoShadowReached, 0) << "every stretch lies in the widened caster's reach";
    ASSERT_EQ(looked.size(), spared.size());
    size_t differing = 0;
    for (size_t i = 0; i < looked.size(); ++i) differing += looked[i] != spared[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the ground beyond the shadow is the same without the lookups";
  }
  casterObject->casterBounds = own;
}

// One frame of the shadow view on the fixture's camera, with a world whose
// split setting the scene view reads; the atlas depth at a texel.
class SunShadowAtlasGlTest : public SunShadowViewGlTest {
 protected:
  void TearDown() override {
    SunShadowViewGlTest::TearDown();
    world.reset();
  }
  void Frame(int32_t frame) {
    RenderTarget& target = *renderer->forwardTarget;
    const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
    context->BeginFrame();
    SceneView::Render(*sceneView, &target, world.get(), 300 + frame, -1, renderer->effectDefines, Camera(), full, 0);
    glFinish();
    context->EndFrame();
  }
  // Writes `depth` over the whole atlas, through the render context so that
  // its state cache stays true.
  void FillAtlasDepth(float depth) {
    RenderTarget* atlas = renderer->shadowAtlas->Target().get();
    const DefaultRenderStates& states = DefaultRenderStates::Get();
    context->SetFramebuffer(atlas);
    context->SetScissor(false, 0, 0, 0, 0);
    context->SetDepthStencilState(states.depthStencil[0]);
    context->ClearDepthStencil(atlas, DepthClearFlags(GetThreadDepthTexture(*atlas)), depth, 0);
    glFinish();
    context->SetFramebuffer(nullptr);
  }
  // Writes `red` over the whole atlas's colour, as FillAtlasDepth does.
  void FillAtlasColour(float red) {
    RenderTarget* atlas = renderer->shadowAtlas->Target().get();
    context->SetFramebuffer(atlas);
    context->SetScissor(false, 0, 0, 0, 0);
    context->SetBlendState(DefaultRenderStates::Get().blend[0]);
    context->Clear(atlas, red, 0.0f, 0.0f, 0.0f);
    glFinish();
    context->SetFramebuffer(nullptr);
  }
  int AtlasRed(int x, int y) {
    RenderTarget* atlas = renderer->shadowAtlas->Target().get();
    uint8_t pixel[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, atlas->framebuffer.load());
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    context->cache.BindFramebuffer(nullptr);
    return pixel[0];
  }
  float AtlasDepth(int x, int y) {
    RenderTarget* atlas = renderer->shadowAtlas->Target().get();
    float depth = -1.0f;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, atlas->framebuffer.load());
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    context->cache.BindFramebuffer(nullptr);
    return depth;
  }
  // The whole depth of `target`, row by row.
  std::vector<float> DepthImage(RenderTarget& target) {
    const GlTexture* depth = TargetDepth(&target);
    const int32_t width = depth != nullptr ? depth->desc.width : 0;
    const int32_t height = depth != nullptr ? depth->desc.height : 0;
    std::vector<float> image(static_cast<size_t>(width) * static_cast<size_t>(height), -1.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.load());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
    context->cache.BindFramebuffer(nullptr);
    return image;
  }
  std::unique_ptr<World> world = std::make_unique<World>(WorldServices{}, 0, 0, 20, 20, 0, 0);
};

TEST_F(SunShadowAtlasGlTest, AFrameThatKeepsNothingClearsTheWholeAtlasAKeptOneOnlyTheRedrawnRegions) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  std::vector<uint8_t> centre, beside;
  DrawFrames(centre, beside);
  ASSERT_TRUE(casterObject->material.slots[kShadowCasterPassId].Ready()) << "the caster program never became ready";
  const int32_t side = renderer->shadowAtlas->side;
  const int32_t region = renderer->shadowAtlas->regionSize;
  ASSERT_GT(region, 2);

  // A still camera keeps the atlas: each due cascade clears only its
  // drawable region; the ring around the regions keeps what it held.
  Frame(0);
  FillAtlasDepth(0.0f);
  const uint64_t clears = sceneView->atlasClears;
  Frame(1);
  EXPECT_EQ(sceneView->reuseCascades, 1);
  EXPECT_EQ(sceneView->lastCascadesDrawn, 2) << "an update interval of one frame: every cascade is due";
  EXPECT_EQ(sceneView->atlasClears, clears) << "nothing is cleared as a whole on a kept atlas";
  EXPECT_FLOAT_EQ(AtlasDepth(0, 0), 0.0f) << "the ring outside the regions is not cleared";
  EXPECT_GT(AtlasDepth(region + 2, 3), 0.0f) << "a redrawn region is cleared before its casters";
  EXPECT_FLOAT_EQ(AtlasDepth(side - 2, side - 2), 0.0f) << "the unused cascade's region keeps its depth";

  // A camera moved 12.5 units or more keeps nothing: the whole atlas is
  // cleared once and every cascade redrawn on it.
  cameraNudge = 12.5f;
  Frame(2);
  EXPECT_EQ(sceneView->reuseCascades, 0);
  EXPECT_EQ(sceneView->atlasClears, clears + 1);
  EXPECT_EQ(sceneView->lastCascadesDrawn, 2);
  EXPECT_FLOAT_EQ(AtlasDepth(0, 0), 1.0f) << "the ring is cleared with the atlas";
  EXPECT_FLOAT_EQ(AtlasDepth(side - 1, side - 1), 1.0f);
  EXPECT_FLOAT_EQ(AtlasDepth(side - 2, side - 2), 1.0f) << "the unused region too";

  // A moving sun keeps nothing either: a still camera has the atlas cleared
  // on every frame of the sun's transition, and on none after it.
  auto* sunlight = renderer->effectDefines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  ASSERT_NE(sunlight, nullptr);
  Vec3Transition& direction = sunlight->state.params.sunDirection;
  const auto settled = direction.endValue;
  direction.Start(settled, 10000, host.now);
  for (int32_t frame = 3; frame < 5; ++frame) {
    FillAtlasDepth(0.0f);
    Frame(frame);
    EXPECT_EQ(sceneView->reuseCascades, 0) << "frame " << frame;
    EXPECT_FLOAT_EQ(AtlasDepth(0, 0), 1.0f) << "frame " << frame;
  }
  EXPECT_EQ(sceneView->atlasClears, clears + 3);
  direction.Settle(settled);
  Frame(5);
  FillAtlasDepth(0.0f);
  Frame(6);
  EXPECT_EQ(sceneView->reuseCascades, 1) << "a settled sun over a still camera";
  EXPECT_FLOAT_EQ(AtlasDepth(0, 0), 0.0f);
  EXPECT_EQ(sceneView->atlasClears, clears + 3);
}

// A redrawn region's clear clears its translucency colour only while
// translucent shadows read it, as the whole atlas's clear does; its depth
// always.
TEST_F(SunShadowAtlasGlTest, ARegionsClearLeavesItsColourAloneUnlessTranslucentShadowsReadIt) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  std::vector<uint8_t> centre, beside;
  DrawFrames(centre, beside);
  RenderTarget* atlas = renderer->shadowAtlas->Target().get();
  ASSERT_NE(atlas, nullptr);
  if (atlas->ColourTextures().empty() || !atlas->HasDepth()) GTEST_SKIP() << "no colour beside the atlas's depth";
  const int32_t region = renderer->shadowAtlas->regionSize;
  EffectDefineSet& defines = renderer->effectDefines;
  for (const bool translucent : {false, true}) {
    defines.Set(kTranslucentShadows, translucent);
    if (translucent && !defines.IsRequested(kTranslucentShadows)) break;
    SCOPED_TRACE(translucent ? "translucent shadows" : "no translucent shadows");
    Frame(translucent ? 10 : 0);
    ASSERT_EQ(sceneView->reuseCascades, 1) << "a still camera keeps the atlas";
    FillAtlasDepth(0.0f);
    FillAtlasColour(0.25f);
    Frame(translucent ? 11 : 1);
    EXPECT_GT(AtlasDepth(region + 2, 3), 0.0f) << "the redrawn region's depth is cleared";
    if (translucent) {
      EXPECT_EQ(AtlasRed(region + 2, 3), 255) << "the colour translucent shadows read is cleared with it";
    } else {
      EXPECT_EQ(AtlasRed(region + 2, 3), 64) << "a colour nothing reads is left as it was";
    }
  }
  defines.Set(kTranslucentShadows, false);
}

TEST_F(SunShadowAtlasGlTest, AKeptRegionNothingWasCastIntoIsNotClearedAgain) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  ShadowMapAtlas& atlas = *renderer->shadowAtlas;
  const int32_t region = atlas.regionSize;
  ASSERT_GT(region, 2);
  // Nothing casts: a flat level-0 square.
  casterObject->level = 0;
  std::vector<uint8_t> centre, beside;
  DrawFrames(centre, beside);
  Frame(0);
  ASSERT_EQ(sceneView->reuseCascades, 1) << "a still camera keeps the atlas";
  ASSERT_EQ(sceneView->lastCascadesDrawn, 2);
  const int32_t cleared[2] = {atlas.Pass(0).regionClears, atlas.Pass(1).regionClears};
  for (int32_t frame = 1; frame < 3; ++frame) {
    Frame(frame);
    EXPECT_EQ(sceneView->reuseCascades, 1);
    EXPECT_EQ(sceneView->lastCascadesDrawn, 2) << "both cascades are redrawn";
    EXPECT_EQ(atlas.Pass(0).regionClears, cleared[0]) << "frame " << frame << ": nothing was cast into the region";
    EXPECT_EQ(atlas.Pass(1).regionClears, cleared[1]) << "frame " << frame;
  }
  EXPECT_FLOAT_EQ(AtlasDepth(3, 3), 1.0f) << "the region still reads the far plane";
  EXPECT_FLOAT_EQ(AtlasDepth(region + 2, 3), 1.0f);
  EXPECT_TRUE(atlas.HoldsNoCaster(false));

  // The high square back above the ground: once it is cast into a region,
  // that region is cleared before each redraw again.
  casterObject->level = 1;
  int32_t frame = 3;
  for (; frame < 60 && renderer->shadowCasterPass->lastDrawn == 0; ++frame) Frame(frame);
  ASSERT_GE(renderer->shadowCasterPass->lastDrawn, 1u) << "the caster never reached the atlas";
  ASSERT_FALSE(atlas.HoldsNoCaster(false));
  const int32_t before[2] = {atlas.Pass(0).regionClears, atlas.Pass(1).regionClears};
  Frame(frame);
  EXPECT_EQ(sceneView->reuseCascades, 1);
  EXPECT_GT(atlas.Pass(0).regionClears + atlas.Pass(1).regionClears, before[0] + before[1])
      << "the region holding the caster is cleared before it is drawn again";
  EXPECT_FALSE(atlas.HoldsNoCaster(false)) << "and the caster drawn into it again";
}

// What the atlas keeps of where casters lie, and what a receiver's box may
// read of them: under a view-projection that is the identity, a box's x, y
// are its clip rectangle.
TEST_F(SunShadowAtlasGlTest, AReceiversBoxIsReachedOnlyNearTheCastersACascadeHolds) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  ShadowMapAtlas& atlas = *renderer->shadowAtlas;
  auto box = [](float x, float y, float half) {
    Obb b;
    b.centre = Vector3(x, y, 0.0f);
    b.halfExtents = Vector3(half, half, half);
    return b;
  };
  auto unreached = [&](float x, float y) {
    const CasterShadowReach reach(atlas, nullptr, false, 0.0f);
    EXPECT_TRUE(reach.Known());
    return reach.Unreached(Aabb{Vector3(x - 0.01f, y - 0.01f, -0.01f), Vector3(x + 0.01f, y + 0.01f, 0.01f)});
  };
  atlas.NoteWholeClear(true, false);
  atlas.NoteCastersDrawn(0, Matrix::kIdentity, {box(0.0f, 0.0f, 0.06f), box(0.98f, 0.0f, 0.01f)});
  // A texel in clip units. The filters read up to 3.5 texels from their
  // point, which may be clamped a texel beyond the drawable interior, and a
  // caster's triangle covers texels up to half a texel beyond its box.
  const float texel = 2.0f / static_cast<float>(atlas.side / 2 - 2);
  struct Case {
    const char* what;
    float x, y;
    bool unreached;
  };
  const Case cases[] = {
      {"on the caster", 0.0f, 0.0f, false},
      {"4.5 texels beyond it", 0.07f + 4.5f * texel, 0.0f, false},
      {"far from both", -0.5f, 0.5f, true},
      {"beyond the region, clamped onto the caster at its edge", 5.0f, 0.0f, false},
      {"beyond the region's other edge", -5.0f, 0.0f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(unreached(c.x, c.y), c.unreached) << c.what;

  // A caster without a box, or one drawn under another view, leaves the
  // cascade unknown until its region is cleared.
  atlas.NoteCastersDrawn(0);
  EXPECT_FALSE(CasterShadowReach(atlas, nullptr, false, 0.0f).Known()) << "a caster without a box";
  atlas.NoteCascadeCleared(0);
  EXPECT_TRUE(unreached(0.0f, 0.0f)) << "a cleared region holds no caster";
  Matrix moved;
  moved.m[12] = 0.5f;
  atlas.NoteCastersDrawn(0, Matrix::kIdentity, {box(0.0f, 0.0f, 0.05f)});
  atlas.NoteCastersDrawn(0, moved, {box(0.0f, 0.0f, 0.05f)});
  EXPECT_FALSE(CasterShadowReach(atlas, nullptr, false, 0.0f).Known()) << "casters under two views";
  // Texels not known to read lit (no whole clear yet) give nothing apart.
  atlas.NoteWholeClear(false, false);
  EXPECT_FALSE(CasterShadowReach(atlas, nullptr, false, 0.0f).Known());
}

// In the client's frame the occlusion pass draws the scene's shapes onto the
// scene's own depth. Ground the lit pass wrote into that depth in the same
// frame is not drawn again: the occlusion pass's own draw of it gives the
// same depth, to the depth formats' precision.
TEST_F(SunShadowAtlasGlTest, TheOcclusionPassDoesNotRedrawGroundTheLitPassWroteIntoTheSceneDepth) {
  OcclusionDepthPass& occlusion = *renderer->occlusionDepthPass;
  std::vector<uint8_t> centre, beside;
  DrawFrames(centre, beside);
  occlusion.depthMode = 2;
  int32_t frame = 0;
  for (; frame < 60 && !(groundObject->material.slots[kOcclusionDepthPassId].Ready() &&
                         casterObject->material.slots[kOcclusionDepthPassId].Ready());
       ++frame) {
    Frame(frame);
  }
  ASSERT_TRUE(groundObject->material.slots[kOcclusionDepthPassId].Ready()) << "the occlusion program never became ready";
  Frame(frame);
  EXPECT_EQ(groundObject->depthWritten.frame, static_cast<uint32_t>(300 + frame));
  EXPECT_EQ(groundObject->depthWritten.depth, SceneDepthTexture(renderer.get()));
  EXPECT_EQ(occlusion.lastDrawCalls, 0) << "both squares were written by the lit pass";
  RenderTarget& scene = *renderer->forwardTarget;
  const std::vector<float> lit = DepthImage(scene);
  size_t ground = 0;
  for (float depth : lit) ground += depth < 1.0f ? 1 : 0;
  EXPECT_GT(ground, lit.size() / 2) << "the ground covers the view";

  // Its own depth at the scene's size: the pass draws both squares itself.
  occlusion.depthMode = 1;
  occlusion.depthTargetSize = {static_cast<int32_t>(scene.width), static_cast<int32_t>(scene.height)};
  Frame(frame + 1);
  ASSERT_TRUE(occlusion.occlusionDepth);
  EXPECT_GE(occlusion.lastDrawCalls, 2);
  const std::vector<float> own = DepthImage(*occlusion.occlusionDepth);
  ASSERT_EQ(own.size(), lit.size());
  float largest = 0.0f;
  for (size_t i = 0; i < own.size(); ++i) largest = std::max(largest, std::fabs(own[i] - lit[i]));
  EXPECT_LE(largest, 1e-6f) << "the occlusion pass's own draw gives the lit pass's depth";
  occlusion.depthMode = 0;
}

TEST_F(SunShadowAtlasGlTest, TheWorldsSplitSettingWeighsTheSplitsInFifths) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  auto* block = renderer->effectDefines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(block, nullptr);
  const ShadowSettings& settings = renderer->shadowAtlas->settings;
  ASSERT_GT(settings.splitParameters[0], 0.0f);
  struct Case {
    float setting;
    float fifths;  // round(5 x setting) / 5
  };
  for (const Case& c : {Case{0.5f, 0.6f}, Case{0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{0.3f, 0.4f}}) {
    world->shadowSplit = c.setting;
    Frame(static_cast<int32_t>(c.setting * 10.0f));
    const float weight = settings.splitParameters[0] * c.fifths;
    EXPECT_FLOAT_EQ(block->splitWeight, weight) << "setting " << c.setting;
    const std::array<float, 4> splits = ComputeCascadeSplits(settings, weight);
    EXPECT_FLOAT_EQ(block->image.cascadeFrustumViewDepths[0], splits[0]) << "setting " << c.setting;
    EXPECT_FLOAT_EQ(block->image.cascadeFrustumViewDepths[1], splits[1]) << "setting " << c.setting;
  }
  world->shadowSplit = 0.0f;
  Frame(20);
  const float evenFirst = settings.nearDistance + (settings.maxDistance - settings.nearDistance) / 2.0f;
  EXPECT_NEAR(block->image.cascadeFrustumViewDepths[0], evenFirst, 1e-3f) << "setting 0: the even split of two cascades";
}

TEST_F(SunShadowAtlasGlTest, AFrozenBlockKeepsTheAtlasAndItsDataButFollowsTheSplitSetting) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  auto* block = renderer->effectDefines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(block, nullptr);
  std::vector<uint8_t> centre, beside;
  DrawFrames(centre, beside);
  Frame(0);
  ASSERT_GT(sceneView->lastCascadesDrawn, 0);
  FillAtlasDepth(0.25f);
  const SunlightShadowsImage before = block->image;
  const uint64_t clears = sceneView->atlasClears;
  const uint64_t drawn = sceneView->cascadesDrawn;

  block->frozen = 1;
  world->shadowSplit = 0.5f;
  cameraNudge = 100.0f;  // would keep nothing
  Frame(1);
  EXPECT_EQ(sceneView->lastCascadesDrawn, 0);
  EXPECT_EQ(sceneView->cascadesDrawn, drawn);
  EXPECT_EQ(sceneView->atlasClears, clears);
  EXPECT_NEAR(AtlasDepth(renderer->shadowAtlas->regionSize / 2, renderer->shadowAtlas->regionSize / 2), 0.25f, 1e-3f)
      << "no clear, no caster drawn";
  EXPECT_EQ(std::memcmp(&before, &block->image, sizeof(before)), 0) << "the uniform data stands";
  EXPECT_FLOAT_EQ(block->splitWeight, renderer->shadowAtlas->settings.splitParameters[0] * 0.6f)
      << "the split weight follows the setting while frozen";

  // Thawed, a moved camera has the atlas cleared and the cascades drawn.
  block->frozen = 0;
  cameraNudge = 200.0f;
  Frame(2);
  EXPECT_EQ(sceneView->lastCascadesDrawn, 2);
  EXPECT_EQ(sceneView->atlasClears, clears + 1);
  EXPECT_NE(std::memcmp(&before, &block->image, sizeof(before)), 0);
}

// One frame on a camera moved a little from the last one; the caster
// records the cascades drew in it and the colour under the high square.
struct GridFrameResult {
  uint64_t drawn = 0;
  uint8_t centre = 0;
};

class SunShadowGridGlTest : public SunShadowViewGlTest {
 protected:
  GridFrameResult Frame(int32_t frame) {
    cameraNudge = static_cast<float>(frame % 2);
    RenderTarget& target = *renderer->forwardTarget;
    const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
    const uint64_t before = renderer->shadowCasterPass->recordsDrawn;
    context->BeginFrame();
    SceneView::Render(*sceneView, &target, nullptr, 200 + frame, -1, renderer->effectDefines, Camera(), full, 0);
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.load());
    GridFrameResult result;
    result.centre = ReadPixel(static_cast<int>(target.width / 2), static_cast<int>(target.height / 2))[0];
    context->cache.BindFramebuffer(nullptr);
    context->EndFrame();
    result.drawn = renderer->shadowCasterPass->recordsDrawn - before;
    return result;
  }
  void SetReceiverCulling(bool on) {
    for (int32_t i = 0; i < ShadowMapAtlas::kCascades; ++i) renderer->shadowAtlas->Pass(i).receiverCulling = on;
  }
  // Outlives the scene view (gone in TearDown).
  std::unique_ptr<MapSquareLevelMesh> buried;
  float buriedMatrix[16] = {1.0f / 16.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0f / 16.0f, 0, 0, 0, 0, 1};
};

TEST_F(SunShadowGridGlTest, TheFirstFramesDrawEveryCasterWithoutAGrid) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  ShadowPass& first = renderer->shadowAtlas->Pass(0);
  for (int32_t frame = 0; frame < 5; ++frame) {
    const GridFrameResult result = Frame(frame);
    EXPECT_FALSE(first.gridInUse) << "no occlusion read-back is fresh yet, frame " << frame;
    EXPECT_FALSE(first.pending[0] || first.pending[1]) << "nothing scheduled, frame " << frame;
    if (casterObject->material.slots[kShadowCasterPassId].Ready()) {
      EXPECT_GE(result.drawn, 1u) << "without a grid the high square is drawn, frame " << frame;
    }
  }
}

TEST_F(SunShadowGridGlTest, ACascadeTakesLastFramesGridAndSkipsCastersBeyondEveryReceiver) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  // A second small square well under the ground the camera sees: every
  // visible receiver over it is nearer the sun, so it can shade nothing.
  buried = FlatSquareLevelMesh(kFlatGreyHsl);
  ASSERT_NE(buried, nullptr);
  // Its record's box (what the grid judges) is centred beside the high
  // square's shadow, under the ground the camera sees.
  buriedMatrix[12] = kGroundCentre + 2000.0f - 1024.0f;
  buriedMatrix[13] = -2500.0f;
  buriedMatrix[14] = ShadowCentreZ() - 1024.0f;
  buried->worldMatrix = buriedMatrix;
  buried->fade = &fade;
  SceneGeometryObject* buriedObject = GeometryObjectOf(*buried);
  ASSERT_NE(buriedObject, nullptr);
  buriedObject->level = 1;
  sceneView->renderObjects.AddPersistent(buriedObject);

  // Without receiver culling: both squares are drawn into the cascades.
  SetReceiverCulling(false);
  GridFrameResult unculled;
  for (int32_t frame = 0; frame < 40; ++frame) {
    unculled = Frame(frame);
    if (frame >= 4 && casterObject->material.slots[kShadowCasterPassId].Ready() &&
        buriedObject->material.slots[kShadowCasterPassId].Ready())
      break;
  }
  ASSERT_TRUE(buriedObject->material.slots[kShadowCasterPassId].Ready()) << "the caster program never became ready";
  ShadowPass& first = renderer->shadowAtlas->Pass(0);
  EXPECT_FALSE(first.gridInUse) << "culling off schedules no grid";
  ASSERT_GE(unculled.drawn, 2u) << "both squares are casters of the cascades";

  // With it: once the main passes' read-back is fresh, cascade 0 schedules
  // a grid every frame and draws with the one of the frame before. The
  // forward pass reads its depth back only for enough records; this scene
  // has three.
  renderer->forwardPass->minimumBatchCount = 0;
  // Depths that spread over the read-back's range: the near plane close
  // to the high square.
  cameraNear = 2000.0f;
  cameraFar = 20000.0f;
  SetReceiverCulling(true);
  int32_t frame = 100;
  int32_t scheduled = 0;
  GridFrameResult culled;
  for (; frame < 130 && scheduled < 3; ++frame) {
    culled = Frame(frame);
    scheduled = first.pending[0] || first.pending[1] ? scheduled + 1 : 0;
  }
  ASSERT_GE(scheduled, 3) << "the grid was never scheduled on consecutive frames";
  ASSERT_TRUE(first.gridInUse);
  EXPECT_TRUE(first.pending[0] && first.pending[1]) << "last frame's task and this frame's";
  const uint32_t taken = first.bufferIndex;  // the buffer of the previous frame
  EXPECT_EQ(first.receiverGrid, first.gridBuffers[taken].filtered) << "the grid drawn with is last frame's";
  EXPECT_EQ(first.gridMinimum, first.gridBuffers[taken].minimum);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(first.receiverGridViewProjection.m[i], first.gridViewProjections[taken].m[i]);
  }
  EXPECT_NE(first.gridViewProjections[0].m[12], first.gridViewProjections[1].m[12])
      << "the two buffers were laid over the views of two different frames";
  EXPECT_LT(first.gridMinimum, 1.0f) << "the visible ground reaches the grid";

  // The buried square is skipped, the high one still shades the ground.
  EXPECT_LT(culled.drawn, unculled.drawn) << "the buried square is culled by the grid";
  EXPECT_GE(culled.drawn, 1u) << "the high square over the ground is still drawn";
  EXPECT_NEAR(culled.centre, unculled.centre, 4) << "the high square's shadow stays";

  // A frame that schedules no grid drops both pending ones: all is drawn.
  SetReceiverCulling(false);
  const GridFrameResult dropped = Frame(frame);
  EXPECT_FALSE(first.gridInUse);
  EXPECT_FALSE(first.pending[0] || first.pending[1]);
  EXPECT_EQ(dropped.drawn, unculled.drawn);

  // The first scheduled frame after the gap has no grid of the frame before
  // to take: it draws with a grid of zeros, which keeps every caster; the
  // frame after takes that frame's grid and culls again.
  SetReceiverCulling(true);
  const GridFrameResult afterGap = Frame(frame + 1);
  ASSERT_TRUE(first.gridInUse) << "the main passes' read-back is still fresh";
  EXPECT_EQ(first.pending[0] + first.pending[1], 1) << "only this frame's task";
  EXPECT_EQ(first.gridMinimum, 0.0f);
  EXPECT_TRUE(std::all_of(first.receiverGrid.begin(), first.receiverGrid.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(afterGap.drawn, unculled.drawn) << "a grid of zeros culls nothing";
  const GridFrameResult next = Frame(frame + 2);
  EXPECT_TRUE(first.pending[0] && first.pending[1]);
  EXPECT_LT(next.drawn, unculled.drawn) << "last frame's grid culls the buried square again";
}

// The cascade each view depth selects, read from the pixels of a water body
// drawn with the sun-shadow cascade debug colour (the water's own feature
// set carries it): red for cascade 0, green for 1, blue over green for 2,
// blue over red for 3, and all three channels past the last cascade. The
// camera looks straight down from the depth's height onto the body, so
// every pixel of it lies at that view depth, while its corner lies farther
// from the eye: the split selection goes by the view depth alone.
class SunShadowCascadeColourGlTest : public SunShadowViewGlTest {
 protected:
  static constexpr float kWaterCentre = 16383.0f;  // the record places the body's centre here

  void SetUp() override {
    SunShadowViewGlTest::SetUp();
    if (HasFatalFailure()) return;
    sceneView->renderObjects.RemovePersistent(casterObject);
    std::vector<uint16_t> indices;
    std::vector<WaterVertex> vertices;
    const int16_t lo = -16000, hi = 16000;
    for (const auto& corner : {std::pair{lo, lo}, std::pair{hi, lo}, std::pair{hi, hi}, std::pair{lo, hi}}) {
      WaterVertex v{};
      v.x = corner.first, v.surface = 0, v.z = corner.second, v.depth = 40;
      v.colour[0] = v.colour[1] = v.colour[2] = 100, v.colour[3] = 255;
      vertices.push_back(v);
    }
    indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both windings: no cull setting hides it
    WaterBounds bounds;
    bounds.min[0] = bounds.min[2] = lo;
    bounds.max[0] = bounds.max[2] = hi;
    water = WaterRenderObject::Create(nullptr, bounds, 1, WaterDefinition{}, indices, vertices, nullptr);
    ASSERT_TRUE(water);
    sceneView->renderObjects.AddPersistent(water.get());
    // The body shows its own colour, unlit and opaque, times the cascade's.
    EffectDefineSet& defines = renderer->effectDefines;
    defines.Enable(kWaterParameters);
    defines.Enable(kDebugSunlightShadowCascade);
    for (int32_t id : {kSunlightDirectLighting, kReflection, kRefraction, kGlobalEnvironmentmapping, kFogDistance,
                       kLightScattering, kSpecularLighting}) {
      defines.Set(id, false);
    }
  }
  void TearDown() override {
    if (sceneView && water) sceneView->renderObjects.RemovePersistent(water.get());
    water.Reset();
    SunShadowViewGlTest::TearDown();
  }

  ViewMatrices Camera() const override {
    Matrix look;
    LookAtMatrix(look, Vector3(kWaterCentre, height, kWaterCentre), Vector3(kWaterCentre, 0.0f, kWaterCentre),
                 Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, look, WorldViewFrame::Perspective(1.0f, 1.0f, cameraNear, cameraFar));
    return camera;
  }
  bool ProgramsReady() const override { return water->material.slots[kForwardPassId].Ready(); }

  // Frames from `depth` above the body until one is drawn with its program
  // ready; the colours at the centre and at `corner` (a fraction of the way
  // from the centre to the target's top right corner).
  void DrawAt(float depth, float corner, std::vector<uint8_t>& centre, std::vector<uint8_t>& far) {
    height = depth;
    RenderTarget& target = *renderer->forwardTarget;
    const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
    for (int frame = 0; frame < 60; ++frame) {
      const bool ready = ProgramsReady();
      context->BeginFrame();
      SceneView::Render(*sceneView, &target, nullptr, 500 + frames++, -1, renderer->effectDefines, Camera(), full, 0);
      glFinish();
      glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.load());
      centre = ReadPixel(static_cast<int>(target.width / 2), static_cast<int>(target.height / 2));
      far = ReadPixel(static_cast<int>(target.width * (1.0f + corner) / 2.0f),
                      static_cast<int>(target.height * (1.0f + corner) / 2.0f));
      context->cache.BindFramebuffer(nullptr);
      context->EndFrame();
      if (ready) break;
    }
  }

  // The cascade a debug colour shows: 0 to 3, -1 past the last cascade, -2
  // for a colour that is none of them.
  static int32_t CascadeOf(const std::vector<uint8_t>& pixel) {
    const bool r = pixel[0] > 40, g = pixel[1] > 40, b = pixel[2] > 40;
    const bool dark = pixel[0] < 8 || pixel[1] < 8 || pixel[2] < 8;
    if (r && g && b) return -1;
    if (!dark) return -2;
    if (r && !g && !b) return 0;
    if (!r && g && !b) return 1;
    if (!r && g && b && pixel[2] > pixel[1]) return 2;
    if (r && !g && b && pixel[2] > pixel[0]) return 3;
    return -2;
  }

  SharedRef<WaterRenderObject> water;
  float height = 1000.0f;
  int32_t frames = 0;
};

TEST_F(SunShadowCascadeColourGlTest, TheWaterShowsTheCascadeEachViewDepthSelects) {
  if (!ShadowsOn()) GTEST_SKIP() << "no sun shadows on this device";
  auto* block = renderer->effectDefines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(block, nullptr);
  // The split rule's qualities. Their presets: near 5, far 10000 or 12500,
  // two or three cascades, splits half logarithmic (weight 0.55).
  struct Depth {
    float depth;
    int32_t cascade;  // -1: past the last
  };
  struct Quality {
    int32_t level;
    int32_t cascades;
    std::array<float, 4> splits;
    std::vector<Depth> depths;
  };
  const Quality qualities[] = {
      {0, 2, {2374.109f, 10000.0f, 10000.0f, 10000.0f},
       {{300.0f, 0}, {2150.0f, 0}, {2650.0f, 1}, {9200.0f, 1}, {11000.0f, -1}}},
      {1, 3, {1913.823f, 4257.304f, 12500.0f, 12500.0f},
       {{300.0f, 0}, {1750.0f, 0}, {2100.0f, 1}, {3900.0f, 1}, {4650.0f, 2}, {11500.0f, 2}, {13700.0f, -1}}},
  };
  constexpr float kCorner = 0.9f;
  for (const Quality& q : qualities) {
    SCOPED_TRACE("quality " + std::to_string(q.level));
    SetShadowQuality(renderer->effectDefines, q.level);
    const ShadowSettings& settings = renderer->shadowAtlas->settings;
    ASSERT_EQ(renderer->shadowAtlas->cascadeCount, q.cascades);
    // Without a world the split setting is whole: the presets' own weight.
    const std::array<float, 4> splits = ComputeCascadeSplits(settings);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(splits[i], q.splits[i], 0.01f) << "split " << i;
    for (const Depth& d : q.depths) {
      SCOPED_TRACE("view depth " + std::to_string(d.depth));
      EXPECT_EQ(SelectCascade(d.depth, splits, q.cascades), d.cascade) << "the CPU's choice";
      std::vector<uint8_t> centre, corner;
      DrawAt(d.depth, kCorner, centre, corner);
      ASSERT_TRUE(water->material.slots[kForwardPassId].Ready()) << "the water program never became ready";
      const EffectMask& shown = water->material.slots[kForwardPassId].effective;
      ASSERT_TRUE(shown.Has(kDebugSunlightShadowCascade));
      ASSERT_TRUE(shown.Has(kSunlightShadows));
      ASSERT_TRUE(shown.Has(kSunlightShadowsQualityLow + q.level));
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(block->image.cascadeFrustumViewDepths[i], splits[i], 0.01f) << "the shader's split " << i;
        EXPECT_FLOAT_EQ(block->image.cascadeSplitSelectionFlags[i], static_cast<int32_t>(i) < q.cascades ? 1.0f : 0.0f);
      }
      EXPECT_EQ(CascadeOf(centre), d.cascade)
          << "centre " << int(centre[0]) << ", " << int(centre[1]) << ", " << int(centre[2]);
      EXPECT_EQ(CascadeOf(corner), d.cascade)
          << "corner " << int(corner[0]) << ", " << int(corner[1]) << ", " << int(corner[2]);
    }
  }
  // Just under a split the corner is farther from the eye than the split
  // and still shows the nearer cascade: what the table's second depths prove.
  const Matrix projection = WorldViewFrame::Perspective(1.0f, 1.0f, cameraNear, cameraFar);
  const float stretch =
      std::sqrt(1.0f + std::pow(kCorner / projection.m[0], 2.0f) + std::pow(kCorner / projection.m[5], 2.0f));
  EXPECT_GT(2150.0f * stretch, 2374.109f);
  EXPECT_GT(1750.0f * stretch, 1913.823f);
  EXPECT_GT(3900.0f * stretch, 4257.304f);
  SetShadowQuality(renderer->effectDefines, 0);
}

}  // namespace
}  // namespace hlx::test
