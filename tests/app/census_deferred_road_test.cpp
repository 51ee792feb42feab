// Ambient occlusion, volumetric lighting and sun shadows in the running
// client: the settings offer them exactly when the device passes the feature
// blocks' capability tests, switching ambient occlusion on sends the world
// frames down the deferred road (and off again back to the forward one), on
// either road and with the pond's water views drawn the main view runs its
// passes in the frame's fixed order, the
// volumetric setting reaches the volumetric block, and with the shadow
// setting on the world frames draw the sun's cascades, the world's models
// among their casters, into the shadow-map atlas of the chosen quality (and
// none with it off), each frame's cascades
// culling the scene's casters in a round of their own. The anti-aliasing,
// bloom and depth-of-field settings switch the effects the world frame's
// post-process chain runs, and the reflection setting makes the reflection
// and caustics maps, which the world frames then draw (the test world's
// pond in view). With the sun's shadows on, a server's environment override
// that gives the air a scattering strength makes the forward pass march the
// volumetric light through the scene, which changes the drawn window. A
// device reset the client asks for gives back as many GL objects as before
// and the same world frame, pixel for pixel.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "app/boot/FrameRenderer.h"
#include "assets/pool/AssetWorkerPool.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/MinimapRuntime.h"
#include "interface/ComponentClasses.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/minimap/MinimapView.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderFrameClock.h"
#include "render/passes/RenderPassBase.h"
#include "render/resources/BufferPool.h"
#include "render/resources/VertexArrayCache.h"
#include "render/shaders/ProgramCache.h"
#include "render/shaders/ShaderObject.h"
#include "render/shaders/ShaderProgram.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "postfx/PostEffects.h"
#include "scene/mapsquare/MapSquareWaterData.h"
#include "world/update/LocationBlock.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"
#include "renderer/objects/MapSquareWaterSet.h"
#include "lighting/scene/Scene.h"
#include "model/node/TransformNode.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/objects/WaterRenderObject.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/SunShadowCascadePass.h"
#include "renderer/views/SceneView.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "tests/app/WorldShot.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "render/texman/TextureManager.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// What the client must be given to bring the world to rest is counted in its
// own world frames: this build draws one in a second or more on a loaded
// machine, and the probes' capture cycle after a reset takes some sixty of
// them (one face a frame), so a bound in seconds ran out before they were
// idle whenever the machine was busy. The seconds only catch a client that
// stopped drawing.
constexpr uint32_t kSettleFrames = 600;
constexpr int kStoppedDrawingSeconds = 900;

// Runs world frames until `frames` more have been drawn. The first frames
// after a setting changes build the programs of its variant, which on two
// loaded cores under the sanitizers took more than two minutes for three
// frames: the bound only catches a client that stopped drawing.
bool DrawFrames(test::InWorldClient& client, ClientSceneRenderer& holder, uint32_t frames) {
  const uint32_t start = holder.frameNumber;
  return client.RunUntil([&] { return holder.frameNumber >= start + frames; }, kStoppedDrawingSeconds);
}

// Runs the client until `done` holds, or until `frames` more world frames
// have been drawn without it.
bool RunUntilWithinFrames(test::InWorldClient& client, ClientSceneRenderer& holder, const std::function<bool()>& done,
                          uint32_t frames) {
  const uint32_t start = holder.frameNumber;
  client.RunUntil([&] { return done() || holder.frameNumber - start >= frames; }, kStoppedDrawingSeconds);
  return done();
}

// The environment override packet ("opcode:hex" for the game peer, the
// length byte first): the field mask, then the fields in mask order, then
// the blend time (0: at once). `firstVolumetric` is the only field sent (the
// first of the further lighting values, mask bit 35); without it the packet
// carries an empty mask, which ends the override.
std::string VolumetricOverridePacket(const float* firstVolumetric) {
  std::vector<uint8_t> body;
  const uint64_t mask = firstVolumetric != nullptr ? uint64_t{1} << 35 : 0;
  for (int shift = 56; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(mask >> shift));
  if (firstVolumetric != nullptr) {
    uint32_t bits = 0;
    std::memcpy(&bits, firstVolumetric, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(bits >> shift));
  }
  body.push_back(0);
  body.push_back(0);
  std::string script = "138:";
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(body.size()));
  script += hex;
  for (uint8_t b : body) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    script += hex;
  }
  return script;
}

// Pixels of two RGBA frames of one size whose colours differ by more than
// `threshold` (summed over R, G and B).
size_t ChangedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int threshold) {
  size_t changed = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int difference = 0;
    for (size_t c = 0; c < 3; ++c) difference += std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c]));
    changed += difference > threshold ? 1 : 0;
  }
  return changed;
}

// Whether the world frame's main view ran its passes in the frame's fixed
// order, read from the ids the view recorded as its passes ran. Forward
// frames: the main draw's forward pass, the object highlight, the occlusion
// depth. Deferred frames: the G-buffer pre-draw's geometry pass, then the
// screen-space passes the defines ask for (cascade selection, deferred
// sunlight shadows), the occlusion blur and the forward pass of the main
// draw, then the object highlight and the occlusion depth. The shadow
// cascades, the water's reflection and caustics and the sky-box maps draw
// through views of their own and add nothing here.
::testing::AssertionResult MainViewRanTheFixedOrder(const SceneView& view, const EffectDefineSet& defines) {
  std::vector<int32_t> expected;
  if (view.lastDeferred) {
    expected.push_back(kGeometryPassId);
    if (defines.IsRequested(kSunlightShadowsCascadeTextureSelection)) expected.push_back(kCascadeShadowPassId);
    if (defines.IsRequested(kDeferredShadows)) expected.push_back(kSunlightPassId);
    expected.push_back(kSsaoBlurPassId);
  }
  for (int32_t id : {kForwardPassId, kObjectHighlightPassId, kOcclusionDepthPassId}) expected.push_back(id);
  if (view.lastPassRuns == expected) return ::testing::AssertionSuccess();
  auto text = [](const std::vector<int32_t>& ids) {
    std::string out;
    for (int32_t id : ids) out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
  };
  return ::testing::AssertionFailure() << (view.lastDeferred ? "deferred" : "forward") << " frame ran passes ["
                                       << text(view.lastPassRuns) << "], the fixed order is [" << text(expected) << "]";
}

// These tests switch graphics settings, which the census's shared client
// must not carry into its later tests: they run on a client of their own.
//
// Its world is the still variant of the test world: the same squares,
// models and location entities, the animated locations playing their
// animations, but with frames that hold them in their rest pose. The
// device-reset tests compare the world frame before and after a reset
// pixel for pixel and wait for it to stand still first; the swaying trees
// and the figure's arms never let it. Leaving the moving models' screen
// regions out of the comparison would not be enough: their shadows, their
// reflections in the water and the probes' captures of them carry the
// motion over the whole frame, so that only looser comparisons would pass.
// Holding the poses still at their source keeps every comparison exact and
// still draws every model through the resets.
class GraphicsRoads : public HostCensus {
 protected:
  static void SetUpTestSuite() { StartClient(test::TestWorldMotion::kStillLocations, test::kSmallTestWindow); }

  // Each test puts back the settings it switched, but one that stops at a
  // failed assertion leaves them as they were then (ambient occlusion left on
  // kept every later frame of the suite from coming to rest): whatever a test
  // changed goes back after it, so the next one starts from the suite's own.
  void SetUp() override {
    HostCensus::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
    for (int i = 0; i < kSettings; ++i) settingsBefore_[i] = settings.Get(static_cast<GraphicsSettingId>(i)).GetValue();
    settingsSaved_ = true;
  }
  void TearDown() override {
    if (!settingsSaved_) return;
    GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
    for (int i = 0; i < kSettings; ++i) {
      const auto id = static_cast<GraphicsSettingId>(i);
      if (settings.Get(id).GetValue() != settingsBefore_[i]) settings.Set(id, settingsBefore_[i]);
    }
  }

 private:
  static constexpr int kSettings = static_cast<int>(GraphicsSettingId::Count);
  int settingsBefore_[kSettings] = {};
  bool settingsSaved_ = false;
};

// The device resets and the minimap's redraws after them take most of this
// file's time (under the sanitizers, minutes a test): in suites of their
// own, each on its own client of the same still world, they run beside the
// settings' tests and one another instead of after them in one long process.
// Its interface and ground points are placed in the client's default window.
class GraphicsResets : public GraphicsRoads {
 protected:
  static void SetUpTestSuite() { StartClient(test::TestWorldMotion::kStillLocations); }
};
class GlObjectResets : public GraphicsRoads {};
class MinimapRedraws : public GraphicsRoads {};
class MinimapResets : public GraphicsRoads {};

TEST_F(GraphicsRoads, OcclusionAndVolumetricSupportFollowTheDevice) {
  const RenderDevice* device = RenderDevice::Get();
  ASSERT_NE(device, nullptr);
  const GpuCapabilities& caps = device->capabilities;
  const bool occlusion = caps.hasDepthTextures && caps.canRenderRgba16f && caps.hasFloatTextures16 &&
                         caps.shaderLevel >= 3 && caps.glMajorVersion >= 3;
  const bool volumetric = caps.hasDepthTextures && caps.shaderLevel >= 3;
  // Mesa's software device offers both; the answers below must say so.
  EXPECT_TRUE(occlusion) << "the test device lacks what ambient occlusion needs";
  EXPECT_TRUE(volumetric) << "the test device lacks what volumetric lighting needs";
  ASSERT_NE(Inside(App()).rendering.frameRenderer, nullptr);
  EXPECT_EQ(Inside(App()).rendering.frameRenderer->SupportsAmbientOcclusion(), occlusion);
  EXPECT_EQ(Inside(App()).rendering.frameRenderer->SupportsVolumetricLighting(), volumetric);
  // Sun shadows follow their block's test (a shader level of 3 or more).
  EXPECT_EQ(Inside(App()).rendering.frameRenderer->SupportsShadows(), caps.shaderLevel >= 3);
  ASSERT_NE(Inside(App()).clientSettings.graphicsSettings, nullptr);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  EXPECT_EQ(settings.Get(GraphicsSettingId::AmbientOcclusion).Maximum() > 0, occlusion);
  EXPECT_EQ(settings.Get(GraphicsSettingId::VolumetricLighting).Maximum(), volumetric ? 4 : 0);
}

TEST_F(GraphicsRoads, AmbientOcclusionTakesTheDeferredRoad) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer& renderer = *holder->renderer;
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer->SupportsAmbientOcclusion());
  ASSERT_NE(renderer.gbufferTarget, nullptr) << "the device has depth textures, so the G-buffer exists";
  // The client is shared by the census: the setting goes back to what it was.
  const int before = settings.Get(GraphicsSettingId::AmbientOcclusion).GetValue();

  settings.Set(GraphicsSettingId::AmbientOcclusion, 0);
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  EXPECT_FALSE(renderer.effectDefines.IsRequested(kSsao));
  EXPECT_FALSE(holder->CurrentSceneView()->lastDeferred) << "without occlusion the frame is drawn forward";
  EXPECT_TRUE(MainViewRanTheFixedOrder(*holder->CurrentSceneView(), renderer.effectDefines));

  settings.Set(GraphicsSettingId::AmbientOcclusion, 1);
  EXPECT_EQ(settings.Get(GraphicsSettingId::AmbientOcclusion).GetValue(), 1);
  EXPECT_TRUE(renderer.effectDefines.IsRequested(kSsao)) << "the setting switches the occlusion define on";
  EXPECT_TRUE(Inside(App()).rendering.frameRenderer->IsEnabled(kSsao));
  ASSERT_TRUE(DrawFrames(Client(), *holder, 3));
  EXPECT_TRUE(holder->CurrentSceneView()->lastDeferred) << "with occlusion on the world frame takes the deferred road";
  EXPECT_TRUE(MainViewRanTheFixedOrder(*holder->CurrentSceneView(), renderer.effectDefines));
  auto* block = renderer.effectDefines.BlockAs<SsaoBlock>(kSsao);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->target.lock(), renderer.ssaoTarget) << "the occlusion map is the renderer's target";

  settings.Set(GraphicsSettingId::AmbientOcclusion, 0);
  EXPECT_FALSE(renderer.effectDefines.IsRequested(kSsao));
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  EXPECT_FALSE(holder->CurrentSceneView()->lastDeferred) << "switching occlusion off returns to the forward road";
  EXPECT_TRUE(MainViewRanTheFixedOrder(*holder->CurrentSceneView(), renderer.effectDefines));
  settings.Set(GraphicsSettingId::AmbientOcclusion, before);
}

TEST_F(GraphicsRoads, VolumetricSettingReachesTheVolumetricBlock) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  auto* block = renderer->effectDefines.BlockAs<VolumetricScatteringBlock>(kVolumetricScattering);
  ASSERT_NE(block, nullptr);
  const int before = settings.Get(GraphicsSettingId::VolumetricLighting).GetValue();
  // Values 1 to 4 are 8, 16, 32 and 64 samples at levels 0 to 3.
  struct Case {
    int value;
    int32_t samples;
    int32_t level;
  };
  for (const Case& c : {Case{2, 16, 1}, Case{4, 64, 3}, Case{1, 8, 0}}) {
    settings.Set(GraphicsSettingId::VolumetricLighting, c.value);
    EXPECT_TRUE(renderer->effectDefines.IsRequested(kVolumetricScattering)) << c.value;
    EXPECT_EQ(block->sampleCount, c.samples) << c.value;
    EXPECT_EQ(block->level, c.level) << c.value;
  }
  settings.Set(GraphicsSettingId::VolumetricLighting, 0);
  EXPECT_FALSE(renderer->effectDefines.IsRequested(kVolumetricScattering));
  // The frames still draw with the define switched on and off again.
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(DrawFrames(Client(), *holder, 2));
  settings.Set(GraphicsSettingId::VolumetricLighting, before);
}

TEST_F(GraphicsRoads, AServersVolumetricStrengthMakesTheForwardPassScatterLightThroughTheScene) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer& renderer = *holder->renderer;
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer->SupportsVolumetricLighting());
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer->SupportsShadows());
  const int volumetricBefore = settings.Get(GraphicsSettingId::VolumetricLighting).GetValue();
  const int shadowsBefore = settings.Get(GraphicsSettingId::Shadows).GetValue();
  settings.Set(GraphicsSettingId::Shadows, 1);
  settings.Set(GraphicsSettingId::VolumetricLighting, 1);
  auto* block = renderer.effectDefines.BlockAs<VolumetricScatteringBlock>(kVolumetricScattering);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(renderer.forwardPass, nullptr);
  ASSERT_TRUE(Client().RunUntil(
      [&] { return holder->CurrentSceneView() != nullptr && static_cast<bool>(holder->CurrentSceneView()->environment.applied); }, 120));
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  // The test world's areas give the air no scattering strength.
  EXPECT_EQ(block->settings[0].At(renderer.FrameTime()), 0.0f);
  EXPECT_FALSE(renderer.forwardPass->lastRun.volumetricDrawn) << "no strength, nothing to march";
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> clearAir = Client().DrawnWindow(width, height);
  ASSERT_FALSE(clearAir.empty());

  const float strength = 2000.0f;
  ASSERT_TRUE(Client().ServerSends(VolumetricOverridePacket(&strength)));
  ASSERT_TRUE(Client().RunUntil([&] { return block->settings[0].At(renderer.FrameTime()) == strength; }, 60))
      << "the override never reached the volumetric block";
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  EXPECT_TRUE(renderer.forwardPass->lastRun.volumetricDrawn) << "the forward pass marched the light";
  for (const auto& program : block->programs) {
    ASSERT_TRUE(program && program->State() == ShaderProgram::kLinked) << "the march's programs linked";
  }
  const std::vector<uint8_t> scattering = Client().DrawnWindow(width, height);
  ASSERT_EQ(scattering.size(), clearAir.size());
  const size_t pixels = clearAir.size() / 4;
  EXPECT_GT(ChangedPixels(clearAir, scattering, 12), pixels / 2) << "the scattered light lies over the scene";

  // The empty override gives the area's own air back, and the light goes.
  ASSERT_TRUE(Client().ServerSends(VolumetricOverridePacket(nullptr)));
  ASSERT_TRUE(Client().RunUntil([&] { return block->settings[0].At(renderer.FrameTime()) == 0.0f; }, 60));
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  EXPECT_FALSE(renderer.forwardPass->lastRun.volumetricDrawn);
  settings.Set(GraphicsSettingId::VolumetricLighting, volumetricBefore);
  settings.Set(GraphicsSettingId::Shadows, shadowsBefore);
}

TEST_F(GraphicsRoads, TheShadowSettingDrawsTheSunCascadesOfItsQuality) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer& renderer = *holder->renderer;
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer->SupportsShadows());
  const int shadowsBefore = settings.Get(GraphicsSettingId::Shadows).GetValue();
  const int qualityBefore = settings.Get(GraphicsSettingId::ShadowQuality).GetValue();

  settings.Set(GraphicsSettingId::Shadows, 1);
  settings.Set(GraphicsSettingId::ShadowQuality, 1);
  EXPECT_TRUE(renderer.effectDefines.IsRequested(kSunlightShadows)) << "the setting switches the shadow define on";
  EXPECT_TRUE(renderer.effectDefines.IsRequested(kSunlightShadowsQualityMed));
  ASSERT_NE(renderer.shadowAtlas, nullptr);
  ASSERT_TRUE(renderer.shadowAtlas->Target()) << "the quality built the shadow-map atlas";
  EXPECT_EQ(renderer.shadowAtlas->cascadeCount, 3) << "the medium quality has three cascades";
  const uint64_t before = holder->CurrentSceneView() != nullptr ? holder->CurrentSceneView()->cascadesDrawn : 0;
  ASSERT_NE(renderer.shadowCasterPass, nullptr);
  const uint64_t castersBefore = renderer.shadowCasterPass->recordsDrawn;
  const uint64_t modelCastersBefore = renderer.shadowCasterPass->modelCastersDrawn;
  ASSERT_TRUE(DrawFrames(Client(), *holder, 3));
  EXPECT_GT(holder->CurrentSceneView()->cascadesDrawn, before) << "the world frames drew the sun's cascades";
  EXPECT_GT(renderer.shadowCasterPass->recordsDrawn, castersBefore) << "the world's casters reached the atlas";
  // The world's models take their materials from the cache's material
  // table, whose default casts: they are among the casters.
  EXPECT_GT(renderer.shadowCasterPass->modelCastersDrawn, modelCastersBefore) << "the world's models cast shadows";
  EXPECT_GE(holder->CurrentSceneView()->lastCascadesDrawn, 1) << "the nearest cascades are redrawn every frame";
  EXPECT_NE(holder->CurrentSceneView()->sunDirection.LengthSquared(), 0.0f) << "the cascades look along the sun";
  // The nearest cascade's caster cull classified the scene's objects in
  // this frame's round: each one it kept meets its frustum.
  ASSERT_NE(holder->CurrentSceneView()->scene, nullptr);
  const int32_t round = holder->CurrentSceneView()->shadowCasterCull.round;
  int32_t classified = 0;
  const std::function<void(const TransformNode*)> visit = [&](const TransformNode* node) {
    if (node->cullResults.stamp == round) {
      classified += 1;
      EXPECT_LE(node->cullResults.slots[2], 2);
    }
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
      if (const TransformNode* child = node->Child(i)) visit(child);
    }
  };
  visit(holder->CurrentSceneView()->scene->root);
  EXPECT_GT(classified, 0) << "no object of the scene went through this frame's caster cull";
  EXPECT_FALSE(holder->CurrentSceneView()->shadowVisible.empty());
  ASSERT_TRUE(DrawFrames(Client(), *holder, 1));
  EXPECT_NE(holder->CurrentSceneView()->shadowCasterCull.round, round) << "each frame's cascades cull in a round of their own";

  settings.Set(GraphicsSettingId::Shadows, 0);
  EXPECT_FALSE(renderer.effectDefines.IsRequested(kSunlightShadows));
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  EXPECT_EQ(holder->CurrentSceneView()->lastCascadesDrawn, 0) << "without the setting no cascade is drawn";

  settings.Set(GraphicsSettingId::Shadows, shadowsBefore);
  settings.Set(GraphicsSettingId::ShadowQuality, qualityBefore);
}

TEST_F(GraphicsRoads, PostEffectSettingsSwitchTheWorldFramesChain) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer& renderer = *holder->renderer;
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  auto* fxaa = renderer.postChain.Find<FxaaEffect>(kEffectKindFxaa);
  auto* toneMap = renderer.postChain.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  ASSERT_TRUE(fxaa != nullptr && toneMap != nullptr);
  ASSERT_TRUE(fxaa->IsActive() || !fxaa->enabled) << "Mesa's device runs FXAA";
  const GraphicsSettingId kIds[4] = {GraphicsSettingId::AntialiasingMode, GraphicsSettingId::AntialiasingQuality,
                                     GraphicsSettingId::Bloom, GraphicsSettingId::DOF};
  int before[4];
  for (int i = 0; i < 4; ++i) before[i] = settings.Get(kIds[i]).GetValue();
  ASSERT_EQ(settings.Get(GraphicsSettingId::Bloom).Maximum(), 3) << "the test device can bloom";
  ASSERT_EQ(settings.Get(GraphicsSettingId::DOF).Maximum(), 1);
  using Kinds = std::vector<int32_t>;

  // Everything off but tone mapping.
  settings.Set(GraphicsSettingId::AntialiasingMode, 0);
  settings.Set(GraphicsSettingId::Bloom, 0);
  settings.Set(GraphicsSettingId::DOF, 0);
  EXPECT_FALSE(renderer.postSettings.Bottom().colourGrading.bloom);
  uint64_t blooms = toneMap->bloomRuns;
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  EXPECT_EQ(renderer.worldPostRun.executed, Kinds({kEffectKindToneMapBloom}));
  EXPECT_FALSE(renderer.worldPostRun.copiedScene) << "nothing reads the depth";
  EXPECT_EQ(toneMap->bloomRuns, blooms) << "bloom off: no bright pass";

  // FXAA at quality 2, depth of field and bloom on: all three run in the
  // world frame, depth of field first on a copy of the scene with its depth.
  settings.Set(GraphicsSettingId::AntialiasingMode, 1);
  settings.Set(GraphicsSettingId::AntialiasingQuality, 2);
  settings.Set(GraphicsSettingId::Bloom, 2);
  settings.Set(GraphicsSettingId::DOF, 1);
  const PostProcessSettings& record = renderer.postSettings.Bottom();
  EXPECT_TRUE(record.fxaa.enabled);
  EXPECT_EQ(record.fxaa.preset, 2);
  EXPECT_TRUE(record.colourGrading.bloom);
  EXPECT_TRUE(record.depthOfField.enabled);
  EXPECT_EQ(fxaa->presetLevel, 2) << "the quality picked the FXAA preset";
  blooms = toneMap->bloomRuns;
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  EXPECT_EQ(renderer.worldPostRun.executed,
            Kinds({kEffectKindDepthOfField, kEffectKindToneMapBloom, kEffectKindFxaa}));
  EXPECT_NE(renderer.worldPostRun.requirements & kNeedsDepth, 0u);
  EXPECT_TRUE(renderer.worldPostRun.copiedScene) << "depth of field reads the scene's depth";
  EXPECT_GE(toneMap->bloomRuns, blooms + 2) << "every world frame blooms";

  // Off again (multisampled anti-aliasing leaves FXAA off).
  settings.Set(GraphicsSettingId::AntialiasingMode, 2);
  settings.Set(GraphicsSettingId::DOF, 0);
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  EXPECT_EQ(renderer.worldPostRun.executed, Kinds({kEffectKindToneMapBloom}));
  EXPECT_FALSE(renderer.postSettings.Bottom().fxaa.enabled);

  for (int i = 0; i < 4; ++i) settings.Set(kIds[i], before[i]);
}

TEST_F(GraphicsRoads, ReflectionSettingMakesTheWaterMapsTheWorldFramesDraw) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer& renderer = *holder->renderer;
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  auto* reflection = renderer.effectDefines.BlockAs<ReflectionMapBlock>(kReflection);
  auto* caustics = renderer.effectDefines.BlockAs<CausticsBlock>(kCaustics);
  ASSERT_TRUE(reflection != nullptr && caustics != nullptr);
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer->SupportsReflections());
  ASSERT_EQ(settings.Get(GraphicsSettingId::Reflections).Maximum(), 3) << "the device offers water caustics";
  const int before = settings.Get(GraphicsSettingId::Reflections).GetValue();
  // The pond's square must be built for the view to see water.
  MapSquareWaterSets* water = Members().world->WaterSets();
  ASSERT_NE(water, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return water->ObjectCount() > 0; }, 60));
  // The pond's square carries its water as the reflection looks for it.
  bool reflecting = false;
  for (const auto& row : Members().world->Get()->Cells().rows) {
    for (const MapCell& cell : row) {
      if (cell.node && cell.node->water && !cell.node->water->objects.empty()) reflecting = true;
    }
  }
  EXPECT_TRUE(reflecting) << "the water sets hand the square its reflecting surfaces";

  struct Case {
    int value;
    bool reflectionMap;
    bool causticsMaps;
  };
  for (const Case& c : {Case{2, true, false}, Case{3, true, true}, Case{1, false, false}}) {
    settings.Set(GraphicsSettingId::Reflections, c.value);
    EXPECT_EQ(renderer.effectDefines.IsRequested(kReflection), c.reflectionMap) << c.value;
    EXPECT_EQ(reflection->target != nullptr, c.reflectionMap) << c.value;
    if (c.reflectionMap) { EXPECT_EQ(reflection->size[0], 1024) << "level 1 is a 1024-pixel map"; }
    EXPECT_EQ(caustics->targets.floatTarget != nullptr, c.causticsMaps) << c.value;
    const uint64_t reflections = holder->CurrentSceneView()->reflectionViewsDrawn;
    const uint64_t causticsViews = holder->CurrentSceneView()->causticsViewsDrawn;
    ASSERT_TRUE(DrawFrames(Client(), *holder, 2)) << c.value;
    EXPECT_EQ(holder->CurrentSceneView()->reflectionViewsDrawn > reflections, c.reflectionMap)
        << c.value << ": the world frame draws the mirrored view into the reflection map";
    EXPECT_EQ(holder->CurrentSceneView()->causticsViewsDrawn > causticsViews, c.causticsMaps) << c.value;
    // The water's views leave the main view's order as it is.
    EXPECT_TRUE(MainViewRanTheFixedOrder(*holder->CurrentSceneView(), renderer.effectDefines)) << c.value;
  }
  settings.Set(GraphicsSettingId::Reflections, before);
}

// Mean red, green and blue of an RGBA frame.
std::array<double, 3> MeanColour(const std::vector<uint8_t>& pixels) {
  std::array<double, 3> sum{0.0, 0.0, 0.0};
  const size_t count = pixels.size() / 4;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) sum[c] += pixels[i + c];
  }
  for (double& value : sum) value /= count > 0 ? static_cast<double>(count) : 1.0;
  return sum;
}

// The RGBA pixels of a rectangle (x, y from the top-left) of a frame read
// back from the bottom row up.
std::vector<uint8_t> Region(const std::vector<uint8_t>& frame, int32_t width, int32_t height, int32_t x, int32_t y,
                            int32_t w, int32_t h) {
  std::vector<uint8_t> out;
  for (int32_t row = y; row < y + h && row < height; ++row) {
    const size_t start = (static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(start),
               frame.begin() + static_cast<std::ptrdiff_t>(start + static_cast<size_t>(w) * 4));
  }
  return out;
}

// Whether the ground of every visible square is drawn with its material
// textures (its object holds an atlas lease and its lit program is ready)
// and the atlases hold every tile image and settings slot they wait for.
bool GroundTexturesSettled(ClientApplication& app, ClientSceneRenderer& holder) {
  if (!Inside(app).rendering.materialContext) return false;
  for (const TextureManager::AtlasEntry& entry : Inside(app).rendering.materialContext->Textures().MaterialAtlases()) {
    if (!entry.second) continue;
    if (!entry.second->pendingTileLoads.empty() || !entry.second->slotTable.empty()) return false;
  }
  Scene* scene = holder.CurrentSceneView() != nullptr ? holder.CurrentSceneView()->scene : nullptr;
  if (scene == nullptr) return false;
  size_t grounds = 0;
  for (const VisibleEntry& entry : scene->viewState.visible) {
    auto* node = dynamic_cast<MapSquareSceneNode*>(entry.component);
    if (node == nullptr) continue;
    for (const auto& mesh : node->levelMeshes) {
      if (!mesh || !mesh->renderObject || mesh->level != 0) continue;
      const auto* object = static_cast<const SceneGeometryObject*>(mesh->renderObject.get());
      if (!object->atlas || !object->material.slots[3].Ready()) return false;
      ++grounds;
    }
  }
  return grounds > 0;
}

// A device reset the client's own way (the reset ends the next frame): a
// new GL context, and the atlases filled again on it. The application is
// one of the device's resources: the reset runs its device-reset work,
// which in the world retires the world connection; the client notices the
// loss, logs in again and stands in the world once more.
void ResetThroughTheClient(test::InWorldClient& client, ClientSceneRenderer& holder) {
  ClientApplication& app = *client.app;
  const uint64_t backend = app.MainContext()->BackendId();
  const uint32_t retired = Inside(app).connectionHolder.retired;
  ASSERT_TRUE(Inside(app).deviceResource.Registered());
  ASSERT_EQ(Inside(app).worldHolders.gameConnections, &Inside(app).connectionHolder);
  struct StateLog final : ClientStateObserver {
    void OnStateChange(int32_t, int32_t newState) override { states.push_back(newState); }
    std::vector<int32_t> states;
  } log;
  Inside(app).clientState.AddObserver(log);
  app.resetRequested = true;
  const bool reset = client.RunUntil([&] { return !app.resetRequested; }, 60);
  const bool back =
      reset &&
      client.RunUntil([&] { return client.InWorld() && Inside(app).signInSession.gameConnection->IsConnected(); }, 120);
  Inside(app).clientState.RemoveObserver(log);
  ASSERT_TRUE(reset);
  ASSERT_GT(app.MainContext()->BackendId(), backend) << "a new GL context";
  EXPECT_EQ(Inside(app).connectionHolder.retired, retired + 1) << "the reset retired the world connection once";
  EXPECT_EQ(log.states, (std::vector<int32_t>{ClientState::kConnectionLost, ClientState::kReconnecting,
                                              ClientState::kInGame}))
      << "the client finds the connection gone and logs in again";
  ASSERT_TRUE(back) << "the client stands in the world again, state " << Inside(app).clientState.Get();
  ASSERT_TRUE(RunUntilWithinFrames(client, holder, [&] { return GroundTexturesSettled(app, holder); }, kSettleFrames))
      << "the atlases fill again";
}

// The window once the world stands still (below).
std::vector<uint8_t> SettledWindow(test::InWorldClient& client, ClientSceneRenderer& holder, int32_t& width,
                                   int32_t& height, std::string& why);

// Mean colour of a rectangle of a frame.
std::array<double, 3> RegionMean(const std::vector<uint8_t>& frame, int32_t width, int32_t height,
                                 const std::array<int32_t, 4>& box) {
  return MeanColour(Region(frame, width, height, box[0], box[1], box[2], box[3]));
}

// A device reset the client asks for itself throws away every GL object of
// the process. Objects still holding names of the old GL context must not
// delete the new context's objects that were handed the same numbers, and
// every holder makes its objects again: the window after the reset is not
// black, the interfaces over the game view are drawn as before, and so are
// the textured ground at the player's tile (the material atlases upload
// their tiles again), a text line (the fonts' glyph sheets come back) and
// the minimap (its base is drawn anew into the remade targets).
//
// Both windows are taken once the world stands still: the minimap draws its
// cells a few a frame and the probes capture a face a frame, so a window a
// fixed number of frames after the reset shows them half done whenever the
// client draws its frames faster than those catch up (an optimized build).
TEST_F(GraphicsResets, AfterADeviceResetTheWindowIsNotBlackAndTheInterfacesAreDrawnAgain) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  int32_t width = 0, height = 0;
  std::string why;
  const std::vector<uint8_t> before = SettledWindow(Client(), *holder, width, height, why);
  ASSERT_FALSE(before.empty()) << "the world does not come to rest before the reset: " << why;
  ASSERT_GE(width, 640);
  ASSERT_GE(height, 360);
  const std::array<double, 3> meanBefore = MeanColour(before);
  ASSERT_GT(meanBefore[0] + meanBefore[1] + meanBefore[2], 30.0) << "the world is drawn before the reset";
  ResetThroughTheClient(Client(), *holder);
  if (HasFatalFailure()) return;
  int32_t afterWidth = 0, afterHeight = 0;
  std::vector<uint8_t> after = SettledWindow(Client(), *holder, afterWidth, afterHeight, why);
  ASSERT_FALSE(after.empty()) << "the world does not come to rest after the reset: " << why;
  // The appearance components drop their composed models in the reset's
  // first phase and compose them again on the asset workers: the player's
  // figures come back within a few frames more.
  struct Place {
    const char* what;
    std::array<int32_t, 4> box;
  };
  const Place places[] = {{"the ground at the player's tile", {560, 470, 160, 110}},
                          {"the text line", {456, 210, 100, 16}},
                          {"the minimap", {492, 14, 134, 134}}};
  const auto redrawn = [&] {
    if (afterWidth != width || afterHeight != height) return false;
    for (const Place& place : places) {
      const std::array<double, 3> was = RegionMean(before, width, height, place.box);
      const std::array<double, 3> now = RegionMean(after, width, height, place.box);
      for (size_t c = 0; c < 3; ++c) {
        if (std::abs(now[c] - was[c]) > 12.0) return false;
      }
    }
    return true;
  };
  for (int32_t round = 0; round < 20 && !redrawn(); ++round) {
    Client().RunFor(250);
    ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
    after = Client().DrawnWindow(afterWidth, afterHeight);
  }
  ASSERT_EQ(afterWidth, width);
  ASSERT_EQ(afterHeight, height);
  const std::array<double, 3> meanAfter = MeanColour(after);
  EXPECT_GT(meanAfter[0] + meanAfter[1] + meanAfter[2], 30.0) << "the window is not black after the reset";
  // The test world's interfaces: the chat panel along the left and the
  // tabbed panel above it.
  for (const std::array<int32_t, 4>& box : {std::array<int32_t, 4>{16, 380, 380, 80},
                                            std::array<int32_t, 4>{130, 260, 170, 80}}) {
    const std::vector<uint8_t> was = Region(before, width, height, box[0], box[1], box[2], box[3]);
    const std::vector<uint8_t> now = Region(after, width, height, box[0], box[1], box[2], box[3]);
    EXPECT_LT(ChangedPixels(was, now, 24), was.size() / 4 / 10)
        << "the interface at " << box[0] << "," << box[1] << " is drawn as before the reset";
  }
  // The ground in front of the player (below the figure the camera
  // follows), the first line of the inventory panel's text and the minimap
  // at the top: each close to its colours before the reset.
  for (const Place& place : places) {
    const std::array<double, 3> was = RegionMean(before, width, height, place.box);
    const std::array<double, 3> now = RegionMean(after, width, height, place.box);
    ASSERT_GT(was[0] + was[1] + was[2], 30.0) << place.what << " is drawn before the reset";
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(now[c], was[c], 12.0) << place.what << ", channel " << c << ", after the reset";
    }
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// GL objects of each kind among the first names of the main context.
struct GlObjectCounts {
  int textures = 0, buffers = 0, programs = 0, shaders = 0, framebuffers = 0, renderbuffers = 0, vertexArrays = 0;
  bool operator==(const GlObjectCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GlObjectCounts& c) {
  return out << c.textures << " textures, " << c.buffers << " buffers, " << c.programs << " programs, " << c.shaders
             << " shaders, " << c.framebuffers << " framebuffers, " << c.renderbuffers << " renderbuffers, "
             << c.vertexArrays << " vertex arrays";
}

// The live objects once those kept only for reuse are gone: the buffers
// resting in the recycling pools and the vertex arrays no draw holds. Their
// number follows the frames drawn lately, not the device: the client's own
// expiry drops them in time, here they are dropped at once.
GlObjectCounts CountGlObjects() {
  for (BufferPoolKind kind : {BufferPoolKind::kPixel, BufferPoolKind::kVertex, BufferPoolKind::kIndex}) {
    if (GpuBufferPool* pool = GpuBufferPool::Existing(kind)) pool->ReleaseGpuObjects();
  }
  if (VertexArrayCache* cache = VertexArrayCache::Instance()) {
    cache->ExpireIdle(RenderFrameClock::Seconds() + 2.0f * VertexArrayCache::kIdleSeconds);
  }
  Gl().Finish();
  using IsName = GLboolean(GLAPIENTRY*)(GLuint);
  const auto isRenderbuffer = reinterpret_cast<IsName>(SDL_GL_GetProcAddress("glIsRenderbuffer"));
  const auto isVertexArray = reinterpret_cast<IsName>(SDL_GL_GetProcAddress("glIsVertexArray"));
  const GlFunctions& gl = Gl();
  GlObjectCounts c;
  for (GLuint name = 1; name < 16384; ++name) {
    c.textures += gl.IsTexture(name) == GL_TRUE;
    c.buffers += gl.IsBuffer(name) == GL_TRUE;
    c.programs += gl.IsProgram(name) == GL_TRUE;
    c.shaders += gl.IsShader(name) == GL_TRUE;
    c.framebuffers += gl.IsFramebuffer(name) == GL_TRUE;
    if (isRenderbuffer != nullptr) c.renderbuffers += isRenderbuffer(name) == GL_TRUE;
    if (isVertexArray != nullptr) c.vertexArrays += isVertexArray(name) == GL_TRUE;
  }
  return c;
}

// The program cache's variants by their request keys.
std::set<uint64_t> CachedVariantKeys(const ProgramCache& cache) {
  std::set<uint64_t> keys;
  for (const ProgramCache::Entry& entry : cache.Entries()) {
    if (entry.variant) keys.insert(entry.key);
  }
  return keys;
}

// The GL programs and shader objects of the cache's variants that no key of
// `known` asks for: what a state first met after `known` was taken made
// (a variant is made when a draw first asks for it, and the transient states
// that ask, such as a square fading in, need not come round in every settle).
GlObjectCounts ObjectsOfNewVariants(const ProgramCache& cache, const std::set<uint64_t>& known) {
  std::set<const ProgramVariant*> old;
  std::set<const ShaderObject*> oldShaders;
  for (const ProgramCache::Entry& entry : cache.Entries()) {
    if (!entry.variant || known.count(entry.key) == 0) continue;
    old.insert(entry.variant.get());
    oldShaders.insert(entry.variant->program.vertexShader.get());
    oldShaders.insert(entry.variant->program.fragmentShader.get());
  }
  std::set<const ProgramVariant*> programs;
  std::set<const ShaderObject*> shaders;
  for (const ProgramCache::Entry& entry : cache.Entries()) {
    if (!entry.variant || old.count(entry.variant.get()) != 0) continue;
    const ShaderProgram& program = entry.variant->program;
    if (program.glName != 0 && Gl().IsProgram(program.glName) == GL_TRUE) programs.insert(entry.variant.get());
    for (const ShaderObject* shader : {program.vertexShader.get(), program.fragmentShader.get()}) {
      if (shader != nullptr && oldShaders.count(shader) == 0 && shader->glName != 0 &&
          Gl().IsShader(shader->glName) == GL_TRUE) {
        shaders.insert(shader);
      }
    }
  }
  GlObjectCounts made;
  made.programs = static_cast<int>(programs.size());
  made.shaders = static_cast<int>(shaders.size());
  return made;
}

// Whether the world's environment probes have nothing under way: no face
// queued, no cycle running, every capture read back has been applied.
bool ProbesIdle(ClientApplication& app, ClientSceneRenderer& holder) {
  ClientMembers& members = *Inside(app).clientMembers;
  World* world = members.world ? members.world->Get() : nullptr;
  if (world == nullptr || holder.probes == nullptr) return false;
  return world->probes.queue.empty() && !world->probes.busy &&
         holder.probes->resultsApplied >= holder.probes->capturesRead;
}

// The window once the world stands still: the ground's textures in, the
// probes idle and two window frames a second of client frames apart the
// same (the light's transitions and the probes' blends over). Empty when it
// never settles, with `why` saying what did not come to rest.
std::vector<uint8_t> SettledWindow(test::InWorldClient& client, ClientSceneRenderer& holder, int32_t& width,
                                   int32_t& height, std::string& why) {
  ClientApplication& app = *client.app;
  std::vector<uint8_t> last;
  size_t lastChanged = 0;
  for (int round = 0; round < 120; ++round) {
    if (!RunUntilWithinFrames(
            client, holder, [&] { return GroundTexturesSettled(app, holder) && ProbesIdle(app, holder); },
            kSettleFrames)) {
      why = std::string(GroundTexturesSettled(app, holder) ? "" : "the ground's textures are still loading; ") +
            (ProbesIdle(app, holder) ? "" : "the probes are still capturing; ") + "round " + std::to_string(round);
      return {};
    }
    std::vector<uint8_t> next = client.DrawnWindow(width, height);
    if (!next.empty() && next == last) return next;
    if (!last.empty()) lastChanged = ChangedPixels(last, next, 0);
    last = std::move(next);
    const uint32_t start = holder.frameNumber;
    client.RunFor(1000);
    if (!DrawFrames(client, holder, holder.frameNumber >= start + 4 ? 0 : start + 4 - holder.frameNumber)) {
      why = "no world frames drawn";
      return {};
    }
  }
  why = "two frames a second apart still differ in " + std::to_string(lastChanged) + " pixels after 120 rounds";
  return {};
}

// The test world's trees and figure (locations 116 and 117, in square
// 50, 50) standing on their own with their animations playing. The suite's
// still world holds their poses; they still go through the resets and are
// drawn in the frames compared.
int32_t AnimatedLocationsPlaying(ClientApplication& app) {
  World* world = Inside(app).clientMembers->world ? Inside(app).clientMembers->world->Get() : nullptr;
  if (world == nullptr) return 0;
  const MapCell& cell = world->Cells().GetCell(50, 50);
  if (!cell.node) return 0;
  int32_t playing = 0;
  for (const SharedRef<LocationBlock>& block : cell.node->blocks) {
    if (!block) continue;
    for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
      if (e && (e->id == 116 || e->id == 117) && e->modelSet && e->modelSet->Playing() != -1) ++playing;
    }
  }
  return playing;
}

// A device reset the client asks for itself, over the world frame with its
// models, the textured ground, the pond's water and the sky: every GL object
// of the old context goes, the renderer and every holder make theirs again
// on the new one, as many of each kind as before, and the world frame drawn
// after it is the frame before it, pixel for pixel. Programs built again
// must read the feature blocks' buffers at their own binding points (else
// the models draw with the wrong light), the water its own buffers, and the
// character's occlusion box must not fill a buffer of the new context that
// happens to carry its old buffer's number (else the characters vanish).
TEST_F(GlObjectResets, ADeviceResetGivesBackEveryGlObjectAndTheSameWorldFrame) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  ASSERT_TRUE(RunUntilWithinFrames(Client(), *holder, [&] { return GroundTexturesSettled(App(), *holder); },
                                   kSettleFrames))
      << "the ground's textures arrive";
  ModelBatchRenderer& models = *holder->renderer->modelBatches;
  int32_t width = 0, height = 0;
  // Pictures made once, such as the item icons, are lit by the light of
  // the moment they are made, which was still changing when the client
  // arrived: a first reset makes them again under the settled light, so the
  // frames compared below differ only by what a reset itself does.
  std::string why;
  ASSERT_FALSE(SettledWindow(Client(), *holder, width, height, why).empty()) << "the world frame settles: " << why;
  // What the client holds before the first reset of this test: what it made
  // on its way into the world (and, after the suite's earlier tests, what
  // their settings and their own reset left).
  const GlObjectCounts booted = CountGlObjects();
  const size_t waterObjects = Members().world->WaterSets()->ObjectCount();
  ResetThroughTheClient(Client(), *holder);
  if (HasFatalFailure()) return;
  const uint64_t actorsDrawn = models.actorsDrawn, skyMeshes = models.skyMeshesDrawn;
  const std::vector<uint8_t> before = SettledWindow(Client(), *holder, width, height, why);
  ASSERT_FALSE(before.empty()) << "the world frame settles: " << why;
  EXPECT_GT(models.actorsDrawn, actorsDrawn) << "the frame draws characters";
  EXPECT_GT(models.skyMeshesDrawn, skyMeshes) << "the frame draws the sky";
  EXPECT_GT(WaterRenderObject::PooledCount(), 0) << "the pond's water is in the scene";
  EXPECT_EQ(AnimatedLocationsPlaying(App()), 5) << "the four trees and the figure play their animations";
  const GlObjectCounts objects = CountGlObjects();
  const std::set<uint64_t> variantsBefore = CachedVariantKeys(holder->renderer->programCache);
  // The first reset gives back everything there was before it: an object
  // that only the boot makes, or that a reset loses, would show here and
  // never again (the second square's water did, when the new login's region
  // gave the square a new ground at the level its old water was made for).
  // Programs and their shader objects are compared only from one reset to
  // the next, below: a variant is made for the state that asks for it, and
  // the first reset changes that state (the new login's environment blends
  // the sky to its own, whose program lacks the transition; a reset builds
  // only the tone-map variant of the settings in force, not the one of the
  // settings the client arrived under), and a program restored from its
  // kept binary needs no shader objects.
  EXPECT_EQ(Members().world->WaterSets()->ObjectCount(), waterObjects) << "every square's water is made again";
  GlObjectCounts bootedObjects = booted, firstResetObjects = objects;
  for (GlObjectCounts* counts : {&bootedObjects, &firstResetObjects}) counts->programs = counts->shaders = 0;
  EXPECT_EQ(firstResetObjects, bootedObjects)
      << "as many textures, buffers, framebuffers, renderbuffers and vertex arrays after the first reset as the "
         "client booted with (programs and shaders not compared)";
  ResetThroughTheClient(Client(), *holder);
  if (HasFatalFailure()) return;
  int32_t afterWidth = 0, afterHeight = 0;
  const std::vector<uint8_t> after = SettledWindow(Client(), *holder, afterWidth, afterHeight, why);
  ASSERT_FALSE(after.empty()) << "the world frame settles after the reset: " << why;
  ASSERT_EQ(afterWidth, width);
  ASSERT_EQ(afterHeight, height);
  EXPECT_EQ(AnimatedLocationsPlaying(App()), 5) << "the trees and the figure play their animations again";
  // Both counts are taken after a reset and the same settled frames, so
  // every vertex array a draw makes lazily exists in both, and the streamed
  // buffers resting in the pools are left out of both. A program variant
  // first asked for since the first count (and its shaders) is not one the
  // reset gave back: it is left out, and said.
  const GlObjectCounts made = ObjectsOfNewVariants(holder->renderer->programCache, variantsBefore);
  GlObjectCounts counted = CountGlObjects();
  counted.programs -= made.programs;
  counted.shaders -= made.shaders;
  EXPECT_EQ(counted, objects) << "as many GL objects of each kind as before the reset (left out: " << made.programs
                            << " programs and " << made.shaders << " shaders of variants first asked for since)";
  // A reset that lost an object, a texture or a target changes a patch of
  // the frame. Draws of one kind are sorted by their program's serial, and
  // the programs made again after a reset take new serials in the order
  // the frames ask for them, so two surfaces that meet in one plane may be
  // drawn the other way round, and a lone pixel where their depths tie may
  // flip: a few of those, each with no changed neighbour, are not a change
  // of the picture.
  const auto differs = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return std::memcmp(&before[i], &after[i], 3) != 0;
  };
  int32_t box[4] = {width, height, -1, -1};
  size_t changed = 0, inPatches = 0;
  std::string colours;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (!differs(x, y)) continue;
      ++changed;
      bool lone = true;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) lone = lone && ((dx == 0 && dy == 0) || !differs(x + dx, y + dy));
      }
      inPatches += lone ? 0 : 1;
      const int32_t top = height - 1 - y;
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], top);
      box[2] = std::max(box[2], x), box[3] = std::max(box[3], top);
      if (changed <= 4) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        colours += " (" + std::to_string(x) + ", " + std::to_string(top) + "): ";
        for (const std::vector<uint8_t>* frame : {&before, &after}) {
          colours += std::to_string((*frame)[i]) + "/" + std::to_string((*frame)[i + 1]) + "/" +
                     std::to_string((*frame)[i + 2]) + (frame == &before ? " -> " : ";");
        }
      }
    }
  }
  test::KeepShot({before, width, height}, "reset-before");
  test::KeepShot({after, width, height}, "reset-after");
  const std::string where = "the changed pixels lie within x " + std::to_string(box[0]) + " to " +
                            std::to_string(box[2]) + ", y " + std::to_string(box[1]) + " to " +
                            std::to_string(box[3]) + ";" + colours;
  EXPECT_EQ(inPatches, 0u) << "the frame after the reset is the frame before: no patch of it changed; " << where;
  EXPECT_LE(changed, 8u) << "the frame after the reset is the frame before, but for a few lone pixels; " << where;
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The running client's minimap: its services and the game frame's minimap
// component (null while there is none).
MinimapRuntime* RoadMinimapServices(ClientApplication& app) {
  auto* runtime = Inside(app).subsystems.interfaces.get();
  return runtime != nullptr ? dynamic_cast<MinimapRuntime*>(runtime->Minimap()) : nullptr;
}

MinimapView* RoadMinimapView(ClientApplication& app) {
  auto* runtime = Inside(app).subsystems.interfaces.get();
  if (runtime == nullptr || !runtime->Manager().TopLevel()) return nullptr;
  for (const ChildEntry& entry : runtime->Manager().TopLevel()->components) {
    if (auto* minimap = dynamic_cast<MinimapComponent*>(entry.component.get())) return minimap->view.get();
  }
  return nullptr;
}

// Whether the minimap has drawn every cell of its window whose square is
// loaded, each from what its square's ground samples now; `why` says what
// is still missing.
bool MinimapSettled(ClientApplication& app, std::string* why = nullptr) {
  MinimapView* view = RoadMinimapView(app);
  MinimapRuntime* services = RoadMinimapServices(app);
  if (view == nullptr || services == nullptr || view->regionLevel == -1 || view->Base() == nullptr) {
    if (why != nullptr) *why = "no minimap view with its base and region";
    return false;
  }
  int32_t undrawn = 0, stale = 0, drawn = 0;
  std::string cells;
  const auto visit = [&](const MinimapCellList& list) {
    for (const MinimapCell* cell : list) {
      const MinimapSquareInfo info = services->World()->Square(cell->cellX, cell->cellY);
      if (!info.inGrid || info.failed || !info.hasData || !info.loaded) continue;
      MapSquareSceneNode* node = services->World()->SquareScene(cell->cellX, cell->cellY);
      if (node == nullptr || !node->HasLevelMeshes()) continue;
      if (cell->drawnLevel == MinimapCell::kNotDrawn) {
        ++undrawn;
        char line[200];
        std::snprintf(line, sizeof line, "\n  undrawn %d,%d: level %d of %d, busy %d, scene request %d, stage %d of %d%s",
                      cell->cellX, cell->cellY, info.currentLevel, info.targetLevel, info.busy ? 1 : 0,
                      node->request ? 1 : 0, static_cast<int>(node->stage), static_cast<int>(node->stageTarget),
                      cell->waitsForNeighbour ? ", waits for a neighbour" : "");
        cells += line;
      } else if (MinimapView::GroundSampledState(*node) != cell->drawnFrom) {
        ++stale;
      } else {
        ++drawn;
      }
    }
  };
  visit(view->pending);
  visit(view->finished);
  if (why != nullptr) {
    *why = std::to_string(view->pending.size()) + " pending, " + std::to_string(view->finished.size()) +
           " finished; of the loaded squares " + std::to_string(drawn) + " drawn, " + std::to_string(undrawn) +
           " undrawn, " + std::to_string(stale) + " drawn from other ground materials" + cells;
  }
  return undrawn == 0 && stale == 0 && drawn > 0;
}

// The mean colour of each cell of the minimap's base "mb", keyed by the
// cell's square, read back from its texture.
std::map<std::pair<int32_t, int32_t>, std::array<double, 3>> MinimapCellMeans(const MinimapView& view) {
  std::map<std::pair<int32_t, int32_t>, std::array<double, 3>> means;
  RenderTarget* base = view.Base();
  if (base == nullptr || base->colourTextures.empty() || base->colourTextures[0] == nullptr) return means;
  const int32_t size = view.baseSize;
  std::vector<uint8_t> texels(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
  glFinish();
  glBindTexture(GL_TEXTURE_2D, base->colourTextures[0]->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const int32_t cell = MinimapView::kCellPixels;
  for (int32_t cx = view.window[0]; cx < view.window[1]; ++cx) {
    for (int32_t cz = view.window[2]; cz < view.window[3]; ++cz) {
      const int32_t x0 = (cx - view.window[0]) * cell, y0 = (cz - view.window[2]) * cell;
      if (x0 + cell > size || y0 + cell > size) continue;
      std::array<double, 3> sum{0.0, 0.0, 0.0};
      for (int32_t y = y0; y < y0 + cell; ++y) {
        for (int32_t x = x0; x < x0 + cell; ++x) {
          const uint8_t* t = &texels[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
          for (size_t c = 0; c < 3; ++c) sum[c] += t[c];
        }
      }
      for (double& v : sum) v /= static_cast<double>(cell) * static_cast<double>(cell);
      means[{cx, cz}] = sum;
    }
  }
  return means;
}

// The largest difference of a channel's mean over the cells both pictures
// hold, and every cell that differs by more than `tolerance`.
double LargestCellDifference(const std::map<std::pair<int32_t, int32_t>, std::array<double, 3>>& a,
                             const std::map<std::pair<int32_t, int32_t>, std::array<double, 3>>& b,
                             double tolerance, std::string& cells) {
  double largest = 0.0;
  for (const auto& [key, colour] : a) {
    auto other = b.find(key);
    if (other == b.end()) continue;
    double worst = 0.0;
    for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(colour[c] - other->second[c]));
    largest = std::max(largest, worst);
    if (worst <= tolerance) continue;
    char line[160];
    std::snprintf(line, sizeof line, "\n  cell %d,%d: %.1f %.1f %.1f against %.1f %.1f %.1f", key.first, key.second,
                  colour[0], colour[1], colour[2], other->second[0], other->second[1], other->second[2]);
    cells += line;
  }
  return largest;
}

// Runs the client until the ground's textures are in, the probes idle and
// the minimap has drawn every cell from what they give its squares now;
// `why` says what did not come to rest.
bool SettleMinimap(test::InWorldClient& client, ClientSceneRenderer& holder, std::string& why) {
  ClientApplication& app = *client.app;
  const bool settled = RunUntilWithinFrames(
      client, holder,
      [&] { return GroundTexturesSettled(app, holder) && ProbesIdle(app, holder) && MinimapSettled(app); },
      kSettleFrames);
  MinimapSettled(app, &why);
  if (!GroundTexturesSettled(app, holder)) why += "; the ground's textures are still loading";
  if (!ProbesIdle(app, holder)) why += "; the probes are still capturing";
  return settled;
}

using CellMeans = std::map<std::pair<int32_t, int32_t>, std::array<double, 3>>;

// The minimap settled, every cell drawn anew under the light of the moment
// (the suite's earlier tests changed it) and settled again, with the
// cells' mean colours then.
struct RedrawnMinimap {
  ClientSceneRenderer* holder = nullptr;
  MinimapView* view = nullptr;
  CellMeans before;
};
bool RedrawnMinimapCells(test::InWorldClient& client, RedrawnMinimap& out, std::string& why) {
  out.holder = dynamic_cast<ClientSceneRenderer*>(ClientSceneEntry(*client.app));
  if (out.holder == nullptr) {
    why = "the client has no scene renderer";
    return false;
  }
  if (!DrawFrames(client, *out.holder, 2)) {
    why = "no world frames";
    return false;
  }
  // The minimap is made by the world's frames: on a loaded machine the
  // suite's first test comes before it.
  if (!SettleMinimap(client, *out.holder, why)) return false;
  out.view = RoadMinimapView(*client.app);
  if (out.view == nullptr) {
    why = "the client has no minimap";
    return false;
  }
  out.view->Refresh();
  if (!SettleMinimap(client, *out.holder, why)) return false;
  out.before = MinimapCellMeans(*out.view);
  if (out.before.empty()) why = "no cell drawn";
  return !out.before.empty();
}

// Every render target the running client makes says whether a later frame
// reads what it holds. The shadow-map atlas (a region known to hold its
// clear values is not cleared again), the minimap's base (drawn cell by
// cell over many frames) and composite (shown again by the frames that do
// not compose it), the environment cube (its faces cleared and drawn over
// frames), the forward target (composed again while the world loads), the
// object sprites, the luminance adaptation's pair and the occlusion
// read-backs keep their contents; every other target is the frame's only,
// and its contents are given up at the end of each frame that binds it. A
// target the table does not name fails the test: a new one must say which
// it is.
TEST_F(GraphicsRoads, EveryRenderTargetTheClientMakesSaysWhetherLaterFramesReadIt) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer& renderer = *holder->renderer;
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int shadowsBefore = settings.Get(GraphicsSettingId::Shadows).GetValue();
  const int qualityBefore = settings.Get(GraphicsSettingId::ShadowQuality).GetValue();
  const int reflectionsBefore = settings.Get(GraphicsSettingId::Reflections).GetValue();
  settings.Set(GraphicsSettingId::Shadows, 1);
  settings.Set(GraphicsSettingId::ShadowQuality, 1);
  settings.Set(GraphicsSettingId::Reflections, 3);
  ASSERT_TRUE(DrawFrames(Client(), *holder, 4));
  ASSERT_TRUE(Client().RunUntil([&] { return RoadMinimapView(App()) != nullptr && RoadMinimapView(App())->Base(); }, 60))
      << "the minimap made its base";

  constexpr RenderTargetFlags kKeep = RenderTargetFlags::kKeepContents;
  constexpr RenderTargetFlags kDiscard = RenderTargetFlags::kDiscardContents;
  struct Named {
    const char* name;
    bool prefix;  // the name begins so (numbered and sized targets)
    RenderTargetFlags flags;
  };
  static const Named kTable[] = {
      {"ShadowMapAtlas", false, kKeep},
      {"mb", false, kKeep},
      {"mc", false, kKeep},
      {"GlobalEnvironmentMapping", false, kKeep},
      {"ForwardLighting", false, kKeep},
      {"ObjectSprite0", false, kKeep},
      {"ObjectSprite1", false, kKeep},
      {"AvgLumCurrRT", false, kKeep},
      {"AvgLumPrevRT", false, kKeep},
      {"ForwardOcclusion", true, kKeep},  // the passes' depth read-back rings
      {"ReflectionOcclusion", true, kKeep},
      {"GeometryOcclusion", true, kKeep},  // the deferred road's, once ambient occlusion was on
      {"GBufferNormalDepth", false, kDiscard},
      {"SSAO", false, kDiscard},
      {"SSAOBlur", false, kDiscard},
      {"MinimapSquareRT", false, kDiscard},
      {"ReflectionMap", false, kDiscard},
      {"RefractionRT", false, kDiscard},
      {"CausticsInteger", false, kDiscard},
      {"CausticsFloat", false, kDiscard},
      {"CausticsCompute", false, kDiscard},
      {"SkyBoxMap", false, kDiscard},
      {"OcclusionDepth", false, kDiscard},
      {"ResolvedRT", false, kDiscard},
      {"HalfResDepthRT", false, kDiscard},
      {"ObjectHighlight_SilhouetteRT", false, kDiscard},
      {"ObjectHighlight_OutlineRT", false, kDiscard},
      {"ObjectSpritePostSourceRT", false, kDiscard},
      {"OutlineAndShadowRT", false, kDiscard},
      {"PostProcessEffectSrcRT", false, kDiscard},
      {"PostProcessEffectDstRT", false, kDiscard},
      {"BloomBrightPassRT", false, kDiscard},
      {"BloomBrightPassBlurRT", false, kDiscard},
      {"KawaseBlurRT", false, kDiscard},
      {"AvgLumIntermediateRT", true, kDiscard},
      {"PostProcessDownsample", true, kDiscard},
      {"DoFFocusRT", true, kDiscard},
      {"DoFBlurNearRT", false, kDiscard},  // made once depth of field blurs that zone
      {"DoFBlurFarRT", false, kDiscard},
      {"ModelSpriteResolve_", true, kDiscard},
      {"ModelSprite_", true, kDiscard},
  };
  const auto lookUp = [](const std::string& name) -> const Named* {
    for (const Named& row : kTable) {
      if (row.prefix ? name.rfind(row.name, 0) == 0 : name == row.name) return &row;
    }
    return nullptr;
  };
  std::map<std::string, bool> seen;
  const auto check = [&](const GlobalRTManager& pool, const char* which) {
    for (const GlobalRTManager::Entry& entry : pool.Entries()) {
      if (!entry.reference) continue;
      EXPECT_EQ(entry.reference->flags, entry.flags) << entry.name << ": the target has its entry's flags";
      const Named* named = lookUp(entry.name);
      if (named == nullptr) {
        ADD_FAILURE() << which << " holds \"" << entry.name << "\" (flags " << static_cast<uint32_t>(entry.flags)
                      << "), which the table does not name";
        continue;
      }
      seen[named->name] = true;
      EXPECT_EQ(static_cast<uint32_t>(entry.flags), static_cast<uint32_t>(named->flags))
          << which << ": \"" << entry.name << "\"";
    }
  };
  check(renderer.rtManager, "the renderer's pool");
  MinimapRuntime* minimap = RoadMinimapServices(App());
  ASSERT_NE(minimap, nullptr);
  ASSERT_NE(minimap->Targets(), nullptr);
  check(*minimap->Targets(), "the minimap's pool");
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  if (ModelSpriteRuntime* sprites = runtime->ModelSpriteRuntimeOrNull()) check(sprites->Targets(), "the sprites' pool");
  for (const char* name : {"ShadowMapAtlas", "mb", "mc", "GlobalEnvironmentMapping", "ForwardLighting"}) {
    EXPECT_TRUE(seen[name]) << "\"" << name << "\" was made";
  }
  // The scene renderer's own handles are the pooled targets above.
  ASSERT_TRUE(renderer.forwardTarget);
  EXPECT_TRUE(renderer.forwardTarget->KeepsContents());
  ASSERT_NE(renderer.shadowAtlas, nullptr);
  ASSERT_TRUE(renderer.shadowAtlas->Target());
  EXPECT_TRUE(renderer.shadowAtlas->Target()->KeepsContents());

  settings.Set(GraphicsSettingId::Shadows, shadowsBefore);
  settings.Set(GraphicsSettingId::ShadowQuality, qualityBefore);
  settings.Set(GraphicsSettingId::Reflections, reflectionsBefore);
}

// A minimap cell whose picture was drawn from other ground materials than
// its square samples now (as a cell drawn before the atlas held the
// ground's tiles is) is drawn again: here every cell of the base is wiped
// and marked drawn from an atlas state that is gone, and the minimap draws
// them all again, in the colours they had.
TEST_F(MinimapRedraws, MinimapCellsDrawnFromOtherGroundMaterialsThanTheirSquaresHaveNowAreDrawnAgain) {
  RedrawnMinimap redrawn;
  std::string why;
  ASSERT_TRUE(RedrawnMinimapCells(Client(), redrawn, why)) << "the minimap settles: " << why;
  auto& [holder, view, before] = redrawn;
  App().MainContext()->Clear(view->Base(), 0.0f, 0.0f, 0.0f, 1.0f);
  size_t marked = 0;
  for (MinimapCellList* list : {&view->pending, &view->finished}) {
    for (MinimapCell* cell : *list) {
      if (cell->drawnLevel == MinimapCell::kNotDrawn) continue;
      cell->drawnFrom = ~cell->drawnFrom;
      ++marked;
    }
  }
  ASSERT_GT(marked, 0u);
  std::string cells;
  EXPECT_GT(LargestCellDifference(before, MinimapCellMeans(*view), 2.0, cells), 20.0) << "the base is wiped";
  ASSERT_TRUE(SettleMinimap(Client(), *holder, why)) << "the minimap settles again: " << why;
  cells.clear();
  EXPECT_LE(LargestCellDifference(before, MinimapCellMeans(*view), 2.0, cells), 2.0)
      << "the cells are drawn again:" << cells;
}

// A device reset gives the minimap back the picture it had: its base is
// drawn again, cell by cell, and each cell once more when the atlases hold
// the ground's tiles again and the probes have captured its square again.
TEST_F(MinimapRedraws, AfterADeviceResetTheMinimapShowsThePictureItShowedBefore) {
  auto* holder = dynamic_cast<ClientSceneRenderer*>(ClientSceneEntry(App()));
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  std::string why;
  ASSERT_TRUE(SettleMinimap(Client(), *holder, why)) << "the minimap settles: " << why;
  const auto before = MinimapCellMeans(*RoadMinimapView(App()));
  const MinimapView* was = RoadMinimapView(App());
  const std::array<int32_t, 4> window{was->window[0], was->window[1], was->window[2], was->window[3]};
  ResetThroughTheClient(Client(), *holder);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(SettleMinimap(Client(), *holder, why)) << "the minimap settles after the reset: " << why;
  MinimapView& view = *RoadMinimapView(App());
  EXPECT_EQ((std::array<int32_t, 4>{view.window[0], view.window[1], view.window[2], view.window[3]}), window)
      << "the same window of cells";
  const auto after = MinimapCellMeans(view);
  ASSERT_EQ(after.size(), before.size());
  std::string cells;
  EXPECT_LE(LargestCellDifference(before, after, 2.0, cells), 2.0) << "the picture after the reset:" << cells;
}

// A square whose water is being made again, as after a ground built anew
// (which drops the water made from the old one until the host has made its
// own), is drawn once its water is there: nothing a cell is drawn from
// changes when the water comes, so a cell drawn in between would show the
// square without its water for good. Here the pond square's water is made
// anew while every cell is to be drawn again, its bodies held back for a
// while as a loaded machine's full worker queue holds them (a pool with no
// workers takes the request), and the minimap then shows the picture it
// showed before, the pond and the river with it.
TEST_F(MinimapRedraws, ASquareWhoseWaterIsMadeAgainIsDrawnWithItsWater) {
  RedrawnMinimap redrawn;
  std::string why;
  ASSERT_TRUE(RedrawnMinimapCells(Client(), redrawn, why)) << "the minimap settles: " << why;
  auto& [holder, view, before] = redrawn;
  World* world = Members().world->Get();
  ASSERT_NE(world, nullptr);
  MapSquareNode* pond = world->Cells().GetCell(50, 50).node.get();
  ASSERT_NE(pond, nullptr);
  MapSquareWaterSets* water = Members().world->WaterSets();
  ASSERT_NE(water, nullptr);
  ASSERT_NE(water->Find(50, 50), nullptr);
  ASSERT_FALSE(water->Find(50, 50)->entries.empty()) << "the pond square has its water";
  ASSERT_TRUE(world->SquareWaterMade(*pond));
  // The water goes as a new ground lets it go, and every cell is queued
  // again in the same frame; the next world update asks the host for the
  // square's water anew.
  const auto dropWater = [&] {
    water->ReleaseSquareWater(50, 50);
    pond->waterLevel = kLevelNothingBuilt;
    pond->water.reset();
  };
  AssetWorkerPool* workers = water->workers;
  {
    AssetWorkerPool held(nullptr, nullptr, 0);
    water->workers = &held;
    dropWater();
    view->Refresh();
    ASSERT_TRUE(DrawFrames(Client(), *holder, 20));
    ASSERT_NE(water->Find(50, 50), nullptr) << "the host was asked for the square's water";
    EXPECT_TRUE(water->Find(50, 50)->entries.empty()) << "its bodies wait for the held request";
    EXPECT_FALSE(world->SquareWaterMade(*pond));
    // The held request goes with the set; the water is asked of the
    // client's own pool.
    dropWater();
    water->workers = workers;
  }
  ASSERT_TRUE(RunUntilWithinFrames(Client(), *holder, [&] { return world->SquareWaterMade(*pond); }, kSettleFrames))
      << "the pond's water is made again";
  ASSERT_TRUE(SettleMinimap(Client(), *holder, why)) << "the minimap settles again: " << why;
  ASSERT_NE(water->Find(50, 50), nullptr);
  EXPECT_FALSE(water->Find(50, 50)->entries.empty());
  std::string cells;
  EXPECT_LE(LargestCellDifference(before, MinimapCellMeans(*view), 2.0, cells), 2.0)
      << "the cells are drawn with the square's water:" << cells;
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A device reset after another one gives the minimap back every loaded
// square's cell, as the first one does: each reset clears the base and
// queues the window's cells anew, and every cell whose square is loaded is
// drawn again.
TEST_F(MinimapResets, AfterTwoDeviceResetsTheMinimapDrawsEveryLoadedSquareAgain) {
  auto* holder = dynamic_cast<ClientSceneRenderer*>(ClientSceneEntry(App()));
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(DrawFrames(Client(), *holder, 2));
  std::string why;
  ASSERT_TRUE(SettleMinimap(Client(), *holder, why)) << "the minimap settles: " << why;
  for (int reset = 1; reset <= 2; ++reset) {
    ResetThroughTheClient(Client(), *holder);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SettleMinimap(Client(), *holder, why)) << "the minimap settles after reset " << reset << ": " << why;
  }
}

}  // namespace
}  // namespace hlx
