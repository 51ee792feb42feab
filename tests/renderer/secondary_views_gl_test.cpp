// The scene renderer's occlusion depth, object highlight, reflection and
// caustics passes inside the scene view on Mesa: the passes the renderer
// owns, the reflection view drawing the mirrored mesh into the reflection
// map under its define overrides and clip plane, the caustics views filling
// the caustics maps, and SceneView::Render running caustics, highlight and
// occlusion depth in the frame's order when their defines are on.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/SceneRenderObject.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/ReflectionPass.h"
#include "renderer/passes/ScreenPasses.h"
#include "renderer/views/SceneView.h"
#include "renderer/views/SecondaryViews.h"
#include "renderer/views/SkyBoxMaps.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/ScenePassTestSupport.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "tests/renderer/WaterTestSupport.h"

namespace hlx::test {
namespace {

// The three colour channels differ (255, about 128 and 0 in an 8-bit target), so a read-back tells
// this mesh from a clear colour and shows swapped channels.
const float kOrange[4] = {1.0f, 0.5f, 0.0f, 1.0f};

// A render object of the test: for every pass of the drawn view it serves,
// it files one flat-mesh record into its queue for that pass, as the world's
// render objects do.
class TestObject final : public SceneRenderObject {
 public:
  // One record to file. The pass id serves three purposes: it picks the bit of the view's pass
  // mask, names the queue, and is the number written to the draw log, so a log reads as a list of
  // pass ids. The matrix stays the identity unless a test needs the mirrored camera.
  struct Filing {
    int32_t passId;
    uint32_t slot;
    size_t mesh;
    Matrix viewProjection = Matrix::kIdentity;
  };
  TestObject(FlatMeshes& meshes, DrawLog& log) : meshes_(meshes), log_(log) {}
  void Submit(DrawQueueTable& lists, SceneRenderer&, const RenderView& view, EffectDefineSet&) override {
    for (const Filing& f : filings) {
      // A view sets one bit for a pass it serves, so a caustics filing (id 6) is skipped unless
      // bit 64 is set. This lets one object carry filings for several views.
      if ((view.passMask & (1u << f.passId)) == 0) continue;
      auto* record = new MeshRecord(meshes_, f.mesh, kOrange, &log_, f.passId, f.viewProjection);
      // The probe is copied when the record is filed, so a test has to set it before the view is
      // drawn; a later change does not reach records already queued.
      record->probe = probe;
      // The record is handed over to the lists and is not deleted here. The lists also get
      // pointers to this object's flags and stamps, so the object has to outlive the records filed
      // for it.
      lists.Push(1, record, this, &flags, f.slot, static_cast<uint32_t>(f.passId), passStamps);
    }
  }
  std::vector<Filing> filings;
  // Runs while a record is being drawn, which lets a test sample defines that are in force for the
  // length of a view and gone again afterwards.
  std::function<void()> probe;

 private:
  // Both are references to things the fixture or the test body owns, and they must outlive this
  // object.
  FlatMeshes& meshes_;
  DrawLog& log_;
};

// Adds three things to the renderer fixture: a started scene renderer, flat quads to draw, and a
// scene view over that renderer. The tests steer the passes through the renderer's own defines and
// read the resulting targets back pixel by pixel.
class SecondaryViewsGlTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    // A fatal assertion inside the base SetUp returns from that function alone, so the failure has
    // to be checked here before going on. The same holds after StartRenderer.
    if (HasFatalFailure()) return;
    StartRenderer();
    if (HasFatalFailure()) return;
    meshes = std::make_unique<FlatMeshes>();
    // Reserved before the first quad is added, so that growing up to eight entries does not move
    // the buffers already there.
    meshes->buffers.reserve(8);
    ASSERT_TRUE(meshes->Build());
    sceneView = std::make_unique<SceneView>(renderer.get());
  }
  // Undoes SetUp in reverse. The scene view was given a plain pointer to the renderer, so it goes
  // before the base class tears down, and so do the meshes. GoogleTest also calls this after a
  // failed SetUp, when both pointers are still null and the resets do nothing.
  void TearDown() override {
    sceneView.reset();
    meshes.reset();
    SceneRendererGlTest::TearDown();
  }
  // Reads one pixel as 8-bit RGBA. Coordinates count from the lower left corner, as OpenGL has
  // them, so small y values are the bottom of the image. The read binding alone is touched and
  // then set back to 0.
  static std::vector<uint8_t> ReadColour(RenderTarget& target, int x, int y) {
    std::vector<uint8_t> pixel(4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixel;
  }
  // The same for float targets, where values are not rounded to 8 bits. Colour channels that the
  // target's format lacks come back as 0.
  static std::vector<float> ReadFloat(RenderTarget& target, int x, int y) {
    std::vector<float> pixel(4, 0.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixel;
  }
  // This is the renderer's own set and not a copy: what a test switches here is what the passes
  // see, and it stays switched until it is set again.
  EffectDefineSet& Defines() { return renderer->effectDefines; }
  // The caustics entry with its maps made; null when the device cannot.
  CausticsBlock* CausticsOn() {
    Defines().Set(kCaustics, true);
    CausticsBlock* entry = Defines().BlockAs<CausticsBlock>(kCaustics);
    // Asking for a define does not mean getting it. The set can leave it off on a device that
    // cannot support it, so the request is read back before the block is used.
    if (!Defines().IsRequested(kCaustics) || entry == nullptr) return nullptr;
    entry->Configure(0);
    return entry->targets.floatTarget && entry->targets.computeTarget ? entry : nullptr;
  }

  std::unique_ptr<FlatMeshes> meshes;
  std::unique_ptr<SceneView> sceneView;
};

TEST_F(SecondaryViewsGlTest, TheRendererOwnsThePassesWithTheirIdsAndStartingState) {
  ASSERT_TRUE(renderer->occlusionDepthPass && renderer->objectHighlightPass && renderer->reflectionPass &&
              renderer->causticsPass);
  // These numbers are also bit positions in a view's pass mask and the values the draw logs of the
  // later tests expect, so renumbering a pass shows up here first.
  EXPECT_EQ(renderer->occlusionDepthPass->passId, 8);
  EXPECT_EQ(renderer->objectHighlightPass->passId, 7);
  EXPECT_EQ(renderer->reflectionPass->passId, 1);
  EXPECT_EQ(renderer->causticsPass->passId, 6);
  EXPECT_EQ(renderer->reflectionPass->enabled, 1) << "the reflection pass starts switched on";
  EXPECT_EQ(renderer->occlusionDepthPass->enabled, 0);
  EXPECT_EQ(renderer->objectHighlightPass->enabled, 0);
  EXPECT_EQ(renderer->causticsPass->enabled, 0);
  EXPECT_EQ(renderer->occlusionDepthPass->minimumBatchCount, 200);
  EXPECT_EQ(renderer->reflectionPass->minimumBatchCount, 100);
  EXPECT_EQ(renderer->objectHighlightPass->minimumBatchCount, 0);
  // The target configuration handed them their share.
  EXPECT_EQ(renderer->objectHighlightPass->sourceTarget, renderer->forwardTarget);
  EXPECT_EQ(renderer->occlusionDepthPass->modeFlags & 1u, 0u);
  EXPECT_EQ(renderer->occlusionDepthPass->depthTargetSize[0], 320);
  EXPECT_EQ(renderer->occlusionDepthPass->depthTargetSize[1], 240);
  if (OcclusionReadbackSupported()) {
    EXPECT_NE(renderer->reflectionPass->readbackTarget, nullptr);
  }
  // The highlight pass shares ownership of the forward target. It has to let go when the renderer
  // releases its targets, or the old target would stay alive through the pass.
  renderer->ReleaseRenderTargets();
  EXPECT_FALSE(renderer->objectHighlightPass->sourceTarget);
}

TEST_F(SecondaryViewsGlTest, ReflectionViewDrawsTheMirroredMeshUnderItsOverrides) {
  Defines().Set(kReflection, true);
  // Fog starts off and reflection on, the reverse of what the reflection view uses while it draws.
  // Both the override and its undoing can then be observed.
  Defines().Set(kFogDistance, false);
  ReflectionMapBlock* entry = Defines().BlockAs<ReflectionMapBlock>(kReflection);
  ASSERT_NE(entry, nullptr);
  if (!Defines().IsRequested(kReflection)) GTEST_SKIP() << "no reflection on this device";
  entry->Configure(0);
  ASSERT_TRUE(entry->target);
  ASSERT_EQ(entry->size[0], 512);
  // The mirrored camera of water at height 0.
  ViewMatrices mirror;
  mirror.view = Matrix::kIdentity;
  // Negating the y scale mirrors the scene at height 0: the quad added below spans y 0.2 to 0.8
  // and lands at -0.8 to -0.2.
  mirror.view.m[5] = -1.0f;
  mirror.projection = Matrix::kIdentity;
  mirror.viewProjection = mirror.view;
  entry->camera = mirror;
  DistanceFogBlock* fog = Defines().BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  // The reflection view clears its map to this colour, so it is what the test expects wherever the
  // mesh does not reach.
  fog->evaluatedColour[0] = 0.25f;
  fog->evaluatedColour[1] = 0.5f;
  fog->evaluatedColour[2] = 0.0f;

  const size_t mesh = meshes->AddQuad(-0.5f, 0.2f, 0.5f, 0.8f, 0.0f);
  SceneView& sv = *sceneView;
  DrawLog log;
  TestObject object(*meshes, log);
  object.filings.push_back({kReflectionPassId, 0, mesh, mirror.viewProjection});
  sv.renderObjects.AddPersistent(&object);
  // Both flags start at the opposite of the expected value, so a probe that never ran would fail
  // the checks too.
  bool reflectionWhileDrawn = true;
  bool fogWhileDrawn = false;
  float planeWhileDrawn[4] = {};
  object.probe = [&] {
    reflectionWhileDrawn = Defines().IsRequested(kReflection);
    fogWhileDrawn = Defines().IsRequested(kFogDistance);
    if (auto* clip = Defines().BlockAs<ClipPlaneBlock>(kClipPlane)) std::copy(clip->image, clip->image + 4, planeWhileDrawn);
  };
  // No visible water: no reflection view.
  sv.reflectionRequested = 0;
  // Everything else is already in place for a draw, so the empty log shows that the request flag
  // by itself holds the view back.
  DrawReflectionView(sv, Defines());
  EXPECT_TRUE(log.drawn.empty());

  sv.reflectionRequested = 1;
  const float plane[4] = {0.0f, 1.0f, 0.0f, -25.0f};
  std::copy(plane, plane + 4, sv.reflectionClipPlane);
  DrawReflectionView(sv, Defines());
  EXPECT_EQ(log.drawn, (std::vector<int>{kReflectionPassId}));
  EXPECT_EQ(object.flags & kDrawExecutedFlag, kDrawExecutedFlag);
  EXPECT_FALSE(reflectionWhileDrawn) << "the reflection view does not reflect itself";
  // A device without fog support cannot have the define switched on, so the check is waived there.
  EXPECT_TRUE(fogWhileDrawn || !Defines().BlockAs<DistanceFogBlock>(kFogDistance)->IsSupported());
  EXPECT_EQ(planeWhileDrawn[3], -25.0f);
  EXPECT_TRUE(Defines().IsRequested(kReflection)) << "the overrides are restored";
  EXPECT_FALSE(Defines().IsRequested(kFogDistance));
  EXPECT_EQ(sv.secondaryLists.EntryCount(), 0u) << "the view's records are released";

  // Row 128 of 512 is about y = -0.5, in the middle of the mirrored mesh. Row 384 is about +0.5,
  // where the mesh would appear if it were not mirrored.
  RenderTarget& map = *entry->target;
  // Mirrored below the water line (rows of y -0.8 .. -0.2).
  std::vector<uint8_t> below = ReadColour(map, 256, 128);
  EXPECT_EQ(below[0], 255);
  EXPECT_NEAR(below[1], 128, 3);
  // Above it the fog colour, alpha 0.
  std::vector<uint8_t> above = ReadColour(map, 256, 384);
  EXPECT_NEAR(above[0], 64, 2);
  EXPECT_NEAR(above[1], 128, 2);
  EXPECT_EQ(above[3], 0);
  // The scene view belongs to the fixture and outlives this local object, so the pointer is taken
  // out of its list before the object goes out of scope.
  sv.renderObjects.RemovePersistent(&object);
}

// The whole water reflection on Mesa: the reflection level makes the map,
// the reflection view draws an orange model standing above the water into
// it, and a black water body drawn from above shows the model's mirror image
// (scaled by the water's Fresnel term) where the map holds it, the fog
// colour elsewhere, and nothing without the reflection define.
TEST_F(SecondaryViewsGlTest, TheWaterShowsTheModelAboveItInItsReflection) {
  Defines().Set(kReflection, true);
  if (!Defines().IsRequested(kReflection)) GTEST_SKIP() << "no reflection on this device";
  // Here the level change itself has to make the map, whereas the previous test configures the
  // block by hand.
  Defines().SetLevel(kReflection, 0);
  ReflectionMapBlock* entry = Defines().BlockAs<ReflectionMapBlock>(kReflection);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->target) << "the level made the reflection map";
  // The mirrored camera of water at height 0; the model stands above it.
  ViewMatrices mirror;
  mirror.view = Matrix::kIdentity;
  mirror.view.m[5] = -1.0f;
  mirror.projection = Matrix::kIdentity;
  mirror.viewProjection = mirror.view;
  entry->camera = mirror;
  DistanceFogBlock* fog = Defines().BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  const float fogColour[3] = {0.25f, 0.5f, 0.0f};
  std::copy(fogColour, fogColour + 3, fog->evaluatedColour);
  const size_t mesh = meshes->AddQuad(-0.5f, 0.2f, 0.5f, 0.8f, 0.0f);
  SceneView& sv = *sceneView;
  DrawLog log;
  TestObject model(*meshes, log);
  model.filings.push_back({kReflectionPassId, 0, mesh, mirror.viewProjection});
  sv.renderObjects.AddPersistent(&model);
  sv.reflectionRequested = 1;
  const float plane[4] = {0.0f, 1.0f, 0.0f, -25.0f};
  std::copy(plane, plane + 4, sv.reflectionClipPlane);
  DrawReflectionView(sv, Defines());
  // Removed before the assertion below, which would leave the test at once on failure and keep a
  // pointer to a dead object in the scene view.
  sv.renderObjects.RemovePersistent(&model);
  ASSERT_EQ(log.drawn, (std::vector<int>{kReflectionPassId}));

  // Black water from above: what it shows is its reflection alone.
  for (int32_t id : {kDebugNormals, kDebugAlbedo, kSunlightDirectLighting, kSunlightShadows, kRefraction,
                     kGlobalEnvironmentmapping, kFogDistance, kLightScattering, kSpecularLighting}) {
    // Switching fog off affects the water's own shading. The fog colour around the model is
    // already stored in the map from the reflection view above, so it is still expected in the
    // result.
    Defines().Set(id, false);
  }
  Defines().Set(kViewTransforms, true);
  Defines().Set(kWaterParameters, true);
  Defines().Set(kViewportlookupscale, true);
  // The water picks its map texel by window position, so this size has to match the viewport that
  // the water is drawn with below.
  SetViewportLookupSize(Defines(), static_cast<float>(kWidth), static_cast<float>(kHeight));
  // Looking straight down the Fresnel term is its base value.
  constexpr float kFresnel = 0.28f;
  const uint8_t black[3] = {0, 0, 0};
  // The window's rows below its middle look up the map's lower half, where
  // the mirrored model lies; the rows above it the fog around it.
  const int32_t mirrored = kHeight * 5 / 16, beside = kHeight * 11 / 16;
  // Colours as they stand in the reflection map, before the Fresnel scaling.
  struct Case {
    bool reflection;
    float atModel[3];
    float besideModel[3];
  };
  const Case cases[] = {
      {true, {1.0f, 0.5f, 0.0f}, {fogColour[0], fogColour[1], fogColour[2]}},
      {false, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reflection ? "reflection" : "no reflection");
    Defines().Set(kReflection, c.reflection);
    // The water is made anew for both cases, after the define is set, so its material takes up the
    // reflection setting of this case. The check of the effective defines below confirms it.
    SharedRef<WaterRenderObject> water = QuadWater(1, black);
    ASSERT_TRUE(water);
    RenderView view;
    ASSERT_TRUE(TopDownWaterView(*renderer, view));
    DrawQueueTable lists;
    ASSERT_TRUE(SubmitWaterWhenReady(*renderer, *water, lists, view, kForwardPassId));
    ASSERT_EQ(lists.Queue(kForwardPassId, 3).Size(), 1u);
    EXPECT_EQ(water->material.slots[kForwardPassId].effective.Has(kReflection), c.reflection);
    // The direct call bypasses the state cache, so the cache is told of the default framebuffer as
    // well. Otherwise its record of the current binding could disagree with the real one.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context->cache.BindFramebuffer(nullptr);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawFirstWaterRecord(*renderer, lists, view, kForwardPassId, kWidth, kHeight);
    const std::vector<uint8_t> atModel = ReadPixel(kWidth / 2, mirrored);
    const std::vector<uint8_t> besideModel = ReadPixel(kWidth / 2, beside);
    for (int k = 0; k < 3; ++k) {
      // With the reflection on, the model's pixel should read about 255 * 0.28 * 1.0 = 71 in red
      // and 36 in green, and the fog beside it about 18 and 36. Without it both are black.
      EXPECT_NEAR(atModel[k], 255.0f * kFresnel * c.atModel[k], 3) << "channel " << k;
      EXPECT_NEAR(besideModel[k], 255.0f * kFresnel * c.besideModel[k], 3) << "channel " << k;
    }
    // The records go while the water they were filed for still exists, and the next case starts
    // with fresh lists.
    lists.ReleaseAll();
    RenderView::Release(view);
  }
}

TEST_F(SecondaryViewsGlTest, CausticsViewsFillTheCausticsMaps) {
  CausticsBlock* entry = CausticsOn();
  if (entry == nullptr) GTEST_SKIP() << "no caustics maps on this device";
  SceneView& sv = *sceneView;
  // The quad covers the whole clip space, so it fills a map of whatever size and the pixel chosen
  // for reading is not critical.
  const size_t water = meshes->AddQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
  std::vector<bool> stencil;
  DrawLog log;
  TestObject object(*meshes, log);
  object.filings.push_back({kCausticsPassId, 3, water});
  // One entry is added per draw, so the vector gives both the number of draws and the state of the
  // stencil define during each.
  object.probe = [&] { stencil.push_back(Defines().IsRequested(kCausticsStencil)); };
  sv.renderObjects.AddPersistent(&object);
  DrawCausticsViews(sv, Defines());
  sv.renderObjects.RemovePersistent(&object);
  // Once into the second map, twice into the third (the pass is listed twice).
  EXPECT_EQ(stencil, (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(Defines().IsRequested(kCausticsStencil));
  const std::vector<float> third = ReadFloat(*entry->targets.floatTarget, 512, 512);
  EXPECT_NEAR(third[0], 1.0f, 1e-3f) << "the float map keeps the red channel";
  // The second map's size depends on the configured level, so its centre is worked out and not
  // written as a constant.
  const int32_t s2 = entry->targets.sizes[1];
  const std::vector<float> second = ReadFloat(*entry->targets.computeTarget, s2 / 2, s2 / 2);
  EXPECT_NEAR(second[0], 1.0f, 1e-3f);
  EXPECT_EQ(sv.secondaryLists.EntryCount(), 0u);
}

TEST_F(SecondaryViewsGlTest, RefractionTargetIsHalfTheForwardTargetWithFourLayersForTransblurency) {
  Defines().Set(kRefraction, true);
  if (!Defines().IsRequested(kRefraction)) GTEST_SKIP() << "no refraction on this device";
  RefractionBlock* entry = Defines().BlockAs<RefractionBlock>(kRefraction);
  ASSERT_NE(entry, nullptr);
  const GlTexture* source = TargetColour(renderer->forwardTarget.get());
  ASSERT_NE(source, nullptr);
  // Off first, so that the layer count has to come from the source. Switching it on afterwards
  // changes the layer count alone, and the second call must still remake the target although its
  // size is the same.
  Defines().Set(kTransblurency, false);
  PrepareRefractionTarget(renderer.get(), Defines());
  ASSERT_TRUE(entry->target);
  const GlTexture* colour = TargetColour(entry->target.get());
  ASSERT_NE(colour, nullptr);
  // Integer division: a source with an odd width gives a target rounded down.
  EXPECT_EQ(colour->desc.width, source->desc.width / 2);
  EXPECT_EQ(colour->desc.height, source->desc.height / 2);
  EXPECT_EQ(colour->desc.depth, source->desc.depth) << "the source's layer count";
  ASSERT_NE(TargetDepth(entry->target.get()), nullptr);
  EXPECT_EQ(TargetDepth(entry->target.get())->desc.width, source->desc.width / 2);
  Defines().Set(kTransblurency, true);
  if (Defines().IsRequested(kTransblurency)) {
    PrepareRefractionTarget(renderer.get(), Defines());
    ASSERT_TRUE(entry->target);
    // The texture is looked up again, because the pointer taken earlier may belong to a target
    // that has since been replaced.
    EXPECT_EQ(TargetColour(entry->target.get())->desc.depth, 4);
  }
  EXPECT_TRUE(Defines().IsRequested(kRefraction));
}

TEST_F(SecondaryViewsGlTest, RenderRunsCausticsHighlightAndOcclusionDepthInFrameOrder) {
  if (CausticsOn() == nullptr) GTEST_SKIP() << "no caustics maps on this device";
  ASSERT_TRUE(renderer->forwardTarget);
  renderer->occlusionDepthPass->depthMode = 2;
  SceneView& sv = *sceneView;
  const size_t quad = meshes->AddQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
  DrawLog log;
  TestObject object(*meshes, log);
  // Listed in the opposite order of the frame.
  object.filings.push_back({kOcclusionDepthPassId, 0, quad});
  object.filings.push_back({kObjectHighlightPassId, 7, quad});
  object.filings.push_back({kCausticsPassId, 3, quad});
  sv.renderObjects.AddPersistent(&object);
  // The lit scene's depth, as the main draw leaves it: far everywhere.
  context->ClearDepthStencil(renderer->forwardTarget.get(), 2, 1.0f, 0);
  // With identity matrices the quad's coordinates are clip coordinates. Its z of 0 becomes a
  // window depth of 0.5, nearer than the cleared 1.0, so the highlight passes the scene's depth
  // test.
  ViewMatrices camera;
  camera.view = Matrix::kIdentity;
  camera.projection = Matrix::kIdentity;
  camera.viewProjection = Matrix::kIdentity;
  const Viewport viewport{0, 0, renderer->forwardTarget->width, renderer->forwardTarget->height, 0.0f, 1.0f};
  SceneView::Render(sv, renderer->forwardTarget.get(), nullptr, 1, -1, Defines(), camera, viewport, 0);
  // Caustics draws the object three times, once into the second map and twice into the third, and
  // then highlight and occlusion depth draw it once apiece. The log follows the frame and not the
  // order of the filings.
  EXPECT_EQ(log.drawn, (std::vector<int>{6, 6, 6, 7, 8}));
  ASSERT_TRUE(renderer->objectHighlightPass->TargetsReady());
  // The highlighted quad reached the outline image.
  const GlTexture* outline = TargetColour(renderer->objectHighlightPass->outlineTarget.get());
  ASSERT_NE(outline, nullptr);
  // The centre lies well inside the quad, away from the edges that the outline's blur softens, so
  // the full colour is expected.
  const std::vector<uint8_t> centre =
      ReadColour(*renderer->objectHighlightPass->outlineTarget, outline->desc.width / 2, outline->desc.height / 2);
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(renderer->occlusionDepthPass->privateTarget->depthTexture, SceneDepthTexture(renderer.get()))
      << "mode 2 draws onto the scene's own depth";
  // A queued object counts as visible for 30 frames on, so frame 1 gives a stamp of 31.
  EXPECT_EQ(object.passStamps[kOcclusionDepthPassId], 31u) << "stamped by the occlusion depth pass";
  EXPECT_EQ(object.passStamps[kObjectHighlightPassId], 31u);
  sv.renderObjects.RemovePersistent(&object);
}

// A sky-box map view of the test: its render operation files one mesh for
// the forward pass.
class TestSkyView final : public SkyBoxMapView {
 public:
  TestSkyView(FlatMeshes& meshes, size_t mesh) : meshes_(meshes), mesh_(mesh) {}
  // Takes its samples when the renderer asks for records, since the view flag and the scattering
  // override hold just while the maps are being made.
  void Render(DrawQueueTable& lists, SceneRenderer&, RenderView& view, EffectDefineSet& defines) override {
    renders += 1;
    skyBoxView = view.skyBoxMapView;
    scatteringWhileDrawn = defines.IsRequested(kVolumetricScattering);
    lists.Push(1, new MeshRecord(meshes_, mesh_, kOrange), nullptr, nullptr, 0, kForwardPassId);
  }
  int renders = 0;
  uint8_t skyBoxView = 0;
  // Starts true, so that reading false afterwards proves both that Render ran and that it saw
  // scattering switched off.
  bool scatteringWhileDrawn = true;

 private:
  FlatMeshes& meshes_;
  size_t mesh_;
};

TEST_F(SecondaryViewsGlTest, SkyBoxMapsAreViewportSizedClearedByTheirTextureAndMadeAgainOnResize) {
  const size_t mesh = meshes->AddQuad(-0.25f, -0.25f, 0.25f, 0.25f, 0.0f);
  auto plain = std::make_shared<TestSkyView>(*meshes, mesh);
  plain->colour[0] = 0.25f;
  plain->colour[3] = 1.0f;
  // Brightness is added to every colour channel of the clear: red becomes 0.25 + 0.25 = 0.5 and
  // green 0 + 0.25 = 0.25.
  plain->brightness = 0.25f;
  auto textured = std::make_shared<TestSkyView>(*meshes, mesh);
  // Full green would be plain to see in the corner if this view were cleared to its colour. The
  // texture set below must make it clear to nothing instead; its content does not matter, just
  // that it is there.
  textured->colour[1] = 1.0f;
  textured->textures[0] = std::make_shared<GlTexture2D>();
  renderer->skyBoxMapViews = {plain, textured};
  const bool scattering = Defines().IsRequested(kVolumetricScattering);
  DrawSkyBoxMaps(renderer.get(), Defines(), 40, 30);
  ASSERT_TRUE(plain->map && textured->map);
  EXPECT_EQ(plain->renders, 1);
  EXPECT_EQ(plain->skyBoxView, 1);
  EXPECT_FALSE(plain->scatteringWhileDrawn);
  EXPECT_EQ(Defines().IsRequested(kVolumetricScattering), scattering) << "switched back after the maps";
  const GlTexture* colour = TargetColour(plain->map.get());
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->desc.width, 40);
  EXPECT_EQ(colour->desc.height, 30);
  EXPECT_EQ(colour->formatIndex, SkyBoxMapFormat());
  // Cleared to colour plus brightness, or to nothing with a first texture;
  // the mesh in the middle either way.
  std::vector<float> corner = ReadFloat(*plain->map, 2, 2);
  EXPECT_NEAR(corner[0], 0.5f, 1e-2f);
  EXPECT_NEAR(corner[1], 0.25f, 1e-2f);
  corner = ReadFloat(*textured->map, 2, 2);
  EXPECT_NEAR(corner[1], 0.0f, 1e-3f);
  // Pixel (20, 15) is the middle of the 40 x 30 map, inside the quad, while the corner at (2, 2)
  // lies outside it.
  EXPECT_NEAR(ReadFloat(*textured->map, 20, 15)[0], 1.0f, 1e-2f);
  // The same size keeps the maps; another makes them again.
  RenderTarget* kept = plain->map.get();
  DrawSkyBoxMaps(renderer.get(), Defines(), 40, 30);
  EXPECT_EQ(plain->map.get(), kept);
  DrawSkyBoxMaps(renderer.get(), Defines(), 48, 36);
  // After a resize the size is compared and not the pointer, since a new target may be given the
  // address of the one just freed.
  EXPECT_EQ(TargetColour(plain->map.get())->desc.width, 48);
  EXPECT_EQ(TargetColour(textured->map.get())->desc.height, 36);
  EXPECT_EQ(renderer->renderObjectLists.EntryCount(), 0u);
  // The renderer shares ownership of the views, and they refer to the fixture's meshes. They are
  // dropped here, before TearDown destroys those meshes.
  renderer->skyBoxMapViews.clear();
}

TEST_F(SecondaryViewsGlTest, TheOcclusionImageOfTheDepthTargetIsReadBackAsTheDepthsItShows) {
  if (!OcclusionReadbackSupported()) GTEST_SKIP() << "no asynchronous read-back on this device";
  OcclusionDepthPass& pass = *renderer->occlusionDepthPass;
  pass.depthMode = 1;
  pass.depthTargetSize = {64, 48};
  // The pass starts with a threshold of 200, and this list holds two records.
  pass.minimumBatchCount = 0;
  gOcclusionAsyncReadback = true;
  pass.SetEnabled(true);
  ASSERT_NE(pass.readbackTarget, nullptr);
  // A wall over the left half, a nearer box in the middle.
  const size_t wall = meshes->AddQuad(-1.0f, -1.0f, 0.0f, 1.0f, -0.5f);
  const size_t box = meshes->AddQuad(-0.5f, -0.5f, 0.5f, 0.5f, -0.8f);
  DrawQueueTable table;
  table.Push(1, new MeshRecord(*meshes, wall, kOrange), nullptr, nullptr, 0, 8);
  table.Push(2, new MeshRecord(*meshes, box, kOrange), nullptr, nullptr, 0, 8);
  RenderView view;
  RenderView::Reset(view);
  view.viewports.push_back(Viewport{0, 0, 64, 64, 0.0f, 1.0f});
  view.preparePasses = 1;
  // The read-back is asynchronous, so an image is picked up some frames after it was drawn. The
  // scene is the same in all three frames, so it does not matter which of them the image comes
  // from.
  for (int frame = 0; frame < 3; ++frame) {
    gSceneFrameNumber = 201 + frame;
    pass.Prepare(renderer.get(), &Defines(), view, table);
    PipelineState state;
    pass.Begin(state, context, &Defines(), view, table);
    pass.Execute(renderer.get(), state, &Defines(), view, table);
    ASSERT_TRUE(pass.IsActiveForView(view));
  }
  // Waits for the GPU, so that the copies issued above are complete when the Prepare of frame 204
  // looks for one.
  context->Finish();
  ASSERT_TRUE(pass.occlusionDepth);
  std::vector<float> depth(64 * 48);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pass.occlusionDepth->framebuffer);
  glReadPixels(0, 0, 64, 48, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gSceneFrameNumber = 204;
  pass.Prepare(renderer.get(), &Defines(), view, table);
  // Window depths are 0.25 for the wall, 0.1 for the box and 1.0 for the empty part. The image
  // therefore runs from 0 to 0.9, far more than the change limit.
  EXPECT_EQ(pass.readback.changeFrame, 204u) << "the image spans more than 0.05";
  // Values 1 - depth, row 0 at the top, 192 x 108 over the 64 x 48 depth.
  const std::vector<float>& image = pass.readback.images.secondDepth;
  ASSERT_EQ(image.size(), 192u * 108u);
  // Compared away from the depth edges, where any filtering of the copy
  // agrees with the nearest depth texel.
  auto uniformAround = [&](int ix, int iy) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = std::clamp(ix + dx, 0, 63);
        const int y = std::clamp(iy + dy, 0, 47);
        if (std::fabs(depth[y * 64 + x] - depth[iy * 64 + ix]) > 1e-5f) return false;
      }
    }
    return true;
  };
  int mismatches = 0;
  int compared = 0;
  for (int row = 0; row < 108; ++row) {
    for (int col = 0; col < 192; ++col) {
      // Three image columns fall on one depth texel: column 0 gives 0.17, texel 0, and column 191
      // gives 63.8, texel 63. Rows run the other way, because OpenGL counts from the bottom: row 0
      // gives 47.8, texel 47, and row 107 gives texel 0.
      const int ix = static_cast<int>((col + 0.5f) / 192.0f * 64.0f);
      const int iy = static_cast<int>((1.0f - (row + 0.5f) / 108.0f) * 48.0f);
      if (!uniformAround(ix, iy)) continue;
      compared += 1;
      mismatches += std::fabs(image[row * 192 + col] - (1.0f - depth[iy * 64 + ix])) > 4e-3f;
    }
  }
  // Keeps the comparison from passing on too few pixels: more than half of the 20736 must lie away
  // from an edge.
  EXPECT_GT(compared, 192 * 108 / 2);
  EXPECT_EQ(mismatches, 0);
  pass.SetEnabled(false);
}

}  // namespace
}  // namespace hlx::test
