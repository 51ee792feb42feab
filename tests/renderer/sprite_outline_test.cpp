// An item icon the way the client makes it: the object-sprite renderer
// drawing the item's model through the scene renderer's own model records
// (SceneModelSpriteDrawer: RenderModel::Draw into a sprite-layout queue
// table run by the renderer's sprite pass), with its features switched on
// the renderer's defines (SceneSpriteView) and the renderer's post-process
// chain as its post pass. The picture comes out in display colours with its
// outline and its shadow, drawn under the pass's own settings record, and
// the world's record and the chain's effects are as they were afterwards.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "model/sprite/ObjectSpriteRenderer.h"
#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "renderer/batches/SceneModelSpriteDrawer.h"
#include "renderer/core/PostProcessSettingsStack.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/core/SpriteOutlinePass.h"
#include "renderer/passes/SpritePass.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/renderer/SceneRendererTestHost.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

class IconSource final : public ObjectSpriteSource {
 public:
  void GetDefinition(int32_t id, int32_t, ObjectSpriteDefinition& out) override {
    auto it = definitions.find(id);
    out = it != definitions.end() ? it->second : ObjectSpriteDefinition{};
  }
  const AssetStatus& GetModel(const ObjectSpriteDefinition& definition, const void*,
                              SharedRef<RenderModel>& model) override {
    auto it = models.find(definition.modelId);
    if (it == models.end()) return kAssetFailed;
    model = it->second;
    return kAssetDone;
  }
  std::map<int32_t, ObjectSpriteDefinition> definitions;
  std::map<int32_t, SharedRef<RenderModel>> models;
};

class SpriteOutlineTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    SharedProgramCache::Create();
    ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
    ObjectSpriteDefinition item;
    item.id = 4151;
    item.modelId = 1;
    item.zoom = 1400;  // small in the cell, with room around it
    source.definitions[4151] = item;
    source.models[1] = test::BuildGeneratedModel(1);
    sceneHost.now = 2000;
    SceneRendererSetup setup;
    setup.renderContext = context;
    setup.host = &sceneHost;
    setup.hardwareThreads = 4;
    scene = std::make_unique<SceneRenderer>(setup);
    ASSERT_TRUE(scene->SetUp(nullptr));
    // The lighting features the client's boot starts with; the icon's
    // own switches go on top of them.
    for (int32_t id : {kViewTransforms, kSunlightDirectLighting, kVertexColour, kAmbientLighting, kDiffuseLighting,
                       kAlbedoLighting, kGammaCorrectInputs}) {
      scene->effectDefines.Enable(id);
    }
    chain = &scene->postChain;
    settings = &scene->postSettings;
    ASSERT_EQ(settings->Size(), 1u);
    drawer = std::make_unique<SceneModelSpriteDrawer>(scene.get());
    view = std::make_unique<SceneSpriteView>(scene.get());
    pass = std::make_unique<SpriteOutlinePass>(*chain, *settings);
  }
  void TearDown() override {
    sprites.reset();
    state.ReleaseGpuObjects();
    pass.reset();
    view.reset();
    drawer.reset();
    source.models.clear();
    scene.reset();
    targets.ReleaseGpuObjects();
    textures.ReleaseGpuObjects();
    ProgramSet::Destroy();
    SharedProgramCache::Destroy();
    test::Renderer2DTest::TearDown();
  }

  void MakeSprites(bool withPostPass) {
    ObjectSpriteServices services;
    services.context = context;
    services.renderer2D = renderer.get();
    services.owner2D = &owner;
    services.targets = &targets;
    services.drawer = drawer.get();
    services.textures = &textures;
    services.view = view.get();
    services.source = &source;
    services.postPass = withPostPass ? pass.get() : nullptr;
    sprites = std::make_unique<ObjectSpriteRenderer>(services);
  }

  // The icon's 36 x 32 texels, asked for until the model's programs are
  // built (the sprite waits for them, as it does in the client).
  std::vector<uint8_t> Icon(uint8_t outlineMode, uint32_t shadowColour, int32_t item = 4151) {
    ObjectSpriteState icon;
    icon.outlineMode = outlineMode;
    icon.shadowColour = shadowColour;
    bool changed = false;
    const AssetStatus* status = &kAssetPending;
    for (int attempt = 0; attempt < 4000 && status == &kAssetPending; ++attempt) {
      status = &sprites->GetSprite(icon, item, 1, nullptr, changed);
      if (status == &kAssetPending) {
        context->Finish();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    EXPECT_EQ(status, &kAssetDone);
    std::vector<uint8_t> texels = icon.result ? test::CellTexels(*icon.result) : std::vector<uint8_t>{};
    icon.ReleaseGpuObjects();
    return texels;
  }

  GlobalRTManager targets;
  ObjectSpriteTextures textures;
  IconSource source;
  test::SceneRendererTestHost sceneHost;
  std::unique_ptr<SceneRenderer> scene;
  std::unique_ptr<SceneModelSpriteDrawer> drawer;
  std::unique_ptr<SceneSpriteView> view;
  PostProcessChain* chain = nullptr;
  PostProcessSettingsStack* settings = nullptr;
  std::unique_ptr<SpriteOutlinePass> pass;
  std::unique_ptr<ObjectSpriteRenderer> sprites;
  ObjectSpriteState state;
};

int32_t Covered(const std::vector<uint8_t>& texels) {
  int32_t n = 0;
  for (size_t i = 3; i < texels.size(); i += 4) n += texels[i] == 255 ? 1 : 0;
  return n;
}

TEST_F(SpriteOutlineTest, AnItemIconGetsItsOutlineAndShadow) {
  renderer->UpdateViewport(true);
  MakeSprites(false);
  const std::vector<uint8_t> plain = Icon(0, 0);
  ASSERT_EQ(plain.size(), 36u * 32u * 4u);
  // Drawn as a view of the renderer's sprite pass, the model's records in a
  // sprite-layout table.
  ASSERT_TRUE(scene->spritePass);
  EXPECT_GE(scene->spritePass->lastRun.executions, 1u);
  EXPECT_GE(scene->spritePass->lastRun.queued, 1u);
  EXPECT_GE(scene->spritePass->lastRun.reserved, 16u);
  MakeSprites(true);
  auto* toneMap = chain->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  auto* fxaa = chain->Find<FxaaEffect>(kEffectKindFxaa);
  ASSERT_NE(toneMap, nullptr);
  ASSERT_NE(fxaa, nullptr);
  // The world's record, with effects a sprite must not get: tone mapping,
  // colour correction, linear output and FXAA (which would soften the
  // icon's edges).
  PostProcessSettings world = settings->Bottom();
  world.colourGrading.toneMapping = true;
  world.colourGrading.colourCorrection = true;
  world.colourGrading.outputSrgb = false;
  world.fxaa.enabled = true;
  world.fxaa.preset = 1;
  settings->ReplaceBottom(world);
  ASSERT_TRUE(fxaa->enabled);
  // A red shadow (as the component gives it; the renderer marks it opaque).
  const std::vector<uint8_t> shadowed = Icon(0, 0xFF0000);
  ASSERT_EQ(shadowed.size(), plain.size());
  const int32_t before = Covered(plain);
  ASSERT_GT(before, 20);
  const int32_t after = Covered(shadowed);
  EXPECT_GT(after, before) << "the shadow layer adds opaque pixels";
  int32_t shadowPixels = 0;
  for (size_t i = 0; i < plain.size(); i += 4) {
    if (plain[i + 3] == 255) {
      // Drawn pixels go through the output curve (linear light back to
      // display colours: the square root), and stay opaque.
      for (size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(shadowed[i + c], 255.0 * std::sqrt(plain[i + c] / 255.0), 1.5);
      }
      EXPECT_EQ(shadowed[i + 3], 255);
    } else if (shadowed[i + 3] != 0) {
      // New pixels are the shadow colour, opaque (the renderer's mark sets
      // the lowest blue bit).
      EXPECT_EQ(shadowed[i], 255);
      EXPECT_EQ(shadowed[i + 1], 0);
      EXPECT_EQ(shadowed[i + 2], 1);
      EXPECT_EQ(shadowed[i + 3], 255);
      ++shadowPixels;
    } else {
      EXPECT_EQ(shadowed[i], 0) << "the rest is transparent black";
    }
  }
  EXPECT_GT(shadowPixels, 0);
  // Outline mode 1: a dark inner layer around the picture, then the shadow
  // further out.
  const std::vector<uint8_t> outlined = Icon(1, 0xFF0000);
  EXPECT_GT(Covered(outlined), after);
  int32_t dark = 0;
  for (size_t i = 0; i < outlined.size(); i += 4) {
    if (plain[i + 3] != 255 && outlined[i + 3] == 255 && outlined[i] == 0 && outlined[i + 1] == 0 &&
        outlined[i + 2] == 2) {
      ++dark;
    }
  }
  EXPECT_GT(dark, 0) << "the inner layer's colour (0, 0, 2/255)";
  // The world's record is the only one left, unchanged, and the chain
  // runs it again: tone mapping and FXAA on, the outline off.
  ASSERT_EQ(settings->Size(), 1u);
  const PostProcessSettings& worldAfter = settings->Top();
  EXPECT_TRUE(worldAfter.colourGrading.toneMapping);
  EXPECT_TRUE(worldAfter.colourGrading.colourCorrection);
  EXPECT_FALSE(worldAfter.colourGrading.outputSrgb);
  EXPECT_TRUE(worldAfter.fxaa.enabled);
  EXPECT_FALSE(worldAfter.outline.enabled);
  EXPECT_EQ(worldAfter.outline.outlineColour, 0u);
  for (const auto& effect : chain->effects) {
    EXPECT_EQ(effect->enabled, effect->kind == kEffectKindToneMapBloom || effect->kind == kEffectKindFxaa)
        << effect->kind;
  }
  EXPECT_TRUE(toneMap->settings.toneMapping);
  EXPECT_TRUE(toneMap->settings.colourCorrection);
  EXPECT_FALSE(toneMap->settings.outputSrgb);
  auto* outline = chain->Find<OutlineAndShadowEffect>(kEffectKindOutlineAndShadow);
  EXPECT_EQ(outline->innerLayers, 0);
  EXPECT_EQ(outline->outlineColour, 0u);
}

// An item whose first pair names an overlay: the main model keeps its own
// shadow, and the overlay - enlarged, in the second target, with outline
// mode 1 and no shadow of its own - is blended over it.
TEST_F(SpriteOutlineTest, AnOverlayIsBlendedOverTheMainPictureWithItsOwnOutline) {
  renderer->UpdateViewport(true);
  MakeSprites(true);
  ObjectSpriteDefinition overlay;
  overlay.id = 4153;
  overlay.modelId = 2;
  overlay.zoom = 4000;  // small over the middle of the main model
  source.definitions[4153] = overlay;
  source.models[2] = test::BuildGeneratedModel(2);
  ObjectSpriteDefinition certificate = source.definitions[4151];
  certificate.id = 4152;
  certificate.pairIds[0] = 4153;
  certificate.pairFlags[0] = 0;
  source.definitions[4152] = certificate;

  const std::vector<uint8_t> main = Icon(0, 0xFF0000);
  const std::vector<uint8_t> both = Icon(0, 0xFF0000, 4152);
  ASSERT_EQ(both.size(), main.size());
  ASSERT_EQ(both.size(), 36u * 32u * 4u);
  int32_t changed = 0, dark = 0, mainShadowKept = 0;
  for (size_t i = 0; i < both.size(); i += 4) {
    if (!std::equal(main.begin() + i, main.begin() + i + 4, both.begin() + i)) ++changed;
    // The overlay's inner layer, (0, 0, 2/255).
    if (both[i] == 0 && both[i + 1] == 0 && both[i + 2] == 2 && both[i + 3] == 255) ++dark;
    // The main model's red shadow where the overlay left it alone.
    if (main[i] == 255 && main[i + 1] == 0 && main[i + 2] == 1 && both[i] == 255 && both[i + 1] == 0 &&
        both[i + 2] == 1) {
      ++mainShadowKept;
    }
  }
  EXPECT_GT(changed, 0) << "the overlay shows over the main picture";
  EXPECT_GT(dark, 0) << "with its own outline";
  EXPECT_GT(mainShadowKept, 0) << "the main model keeps its shadow";
  // Without a post pass there is nothing to blend with: the main picture alone.
  MakeSprites(false);
  const std::vector<uint8_t> plainMain = Icon(0, 0);
  EXPECT_EQ(Icon(0, 0, 4152), plainMain);
}

}  // namespace
}  // namespace hlx
