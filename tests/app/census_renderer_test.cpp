// The scene renderer in the running client: built at the boot's renderer stage with the
// launcher told 15 and 16, ticked by the game tick, told every frame's end,
// the source of the 2-D programs, keeping its preload list in the cache
// store's "ShaderManager" table, loading the texture parameters the model
// builds wait for, flushing the texture manager's release queue, and
// following the window's size.
#include <SDL2/SDL.h>

#include <algorithm>

#include "app/Window.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/tick/Interface2D.h"
#include "cache/FileSystemStore.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "postfx/PostEffects.h"
#include "renderer/core/SpriteOutlinePass.h"
#include "render/gl/RenderContext.h"
#include "render/resources/BufferPool.h"
#include "render/staging/StagingWarmUp.h"
#include "render/textures/RenderTarget.h"
#include "renderer/passes/SpritePass.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheSceneRendererExistsAfterTheBootAndIsTickedEveryTickAndToldEveryFrameEnd) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  const std::vector<float>& progress = Inside(App()).bootRecord.bootProgress;
  auto at = [&progress](float value) { return std::find(progress.begin(), progress.end(), value) - progress.begin(); };
  EXPECT_LT(at(12.0f), at(15.0f));
  EXPECT_EQ(at(15.0f) + 1, at(16.0f)) << "the renderer's construction reports 15 and then 16";
  EXPECT_LT(at(16.0f), at(17.0f));
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 16.0f), 1);

  EXPECT_EQ(renderer->renderContext, App().MainContext());
  const uint64_t ticks = renderer->TickCount();
  const uint64_t frameEnds = renderer->FrameEndCount();
  // The texture manager's release queue, flushed by the game tick.
  ASSERT_TRUE(Inside(App()).rendering.materialContext);
  TextureManager& textures = Inside(App()).rendering.materialContext->Textures();
  const uint64_t flushes = textures.FlushCount();
  textures.QueueTextureRelease(0x7FFFFFF0u);
  Client().RunFor(300);
  EXPECT_GT(renderer->TickCount(), ticks) << "the 20 ms tick reaches the renderer";
  EXPECT_GT(renderer->FrameEndCount(), frameEnds) << "every presented frame ends in the renderer";
  EXPECT_GT(textures.FlushCount(), flushes) << "the tick flushes the texture releases";
  EXPECT_TRUE(textures.TextureReleaseQueue().empty());

  ASSERT_NE(Inside(App()).rendering.interface2D, nullptr);
  EXPECT_EQ(Inside(App()).rendering.interface2D->Owner().programCache, &renderer->programCache) << "one program cache";
  EXPECT_GT(renderer->programCache.Entries().size(), 0u) << "the 2-D programs live in it";
  ASSERT_NE(renderer->programCache.SettingsNode(), nullptr);
  EXPECT_EQ(renderer->programCache.SettingsNode()->RequestedName(), "ShaderManager");
  // Asked for at the start, and once more after each world loading period.
  EXPECT_GE(renderer->programCache.PreloadReadsAnswered(), 1) << "the stored list was asked for at the start";
  EXPECT_TRUE(renderer->programCache.preloadRequested) << "the start-up benchmark's end started the preload";

  // The renderer's tick loaded the texture parameters; the model builds
  // waited for that one table.
  EXPECT_TRUE(renderer->textureParams.Loaded());
  ASSERT_TRUE(Inside(App()).rendering.materialContext);
  EXPECT_TRUE(Inside(App()).rendering.materialContext->Loaded());
  EXPECT_FALSE(Inside(App()).rendering.materialContext->Waiting());
}

// The staged boot starts the staging-buffer warm-up once, right after the
// scene renderer is set up (the stage that reports 16): by the time the
// client stands in the world the main thread's idle waits and the first
// staged upload have taken the whole series through the device's pool of
// pixel buffers.
TEST_F(HostCensus, TheStagedBootRunsTheStagingBufferWarmUpOnce) {
  const std::vector<float>& progress = Inside(App()).bootRecord.bootProgress;
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 16.0f), 1) << "the renderer's stage ran once";
  ASSERT_TRUE(StagingBuffersEnabled()) << "the driver's context uploads through pixel buffers";
  EXPECT_FALSE(StagingWarmUpPending());
  int32_t series = 0;
  for (const StagingWarmUpGroup& group : kStagingWarmUpSeries) series += group.count;
  EXPECT_EQ(StagingWarmUpTaken(), series);
  EXPECT_NE(GpuBufferPool::Existing(BufferPoolKind::kPixel), nullptr);
}

TEST_F(HostCensus, TheWindowsSizeChangesReachTheRenderersSceneTargets) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->forwardTarget);
  RenderContext* main = App().MainContext();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(renderer->renderWidth, static_cast<uint32_t>(main->Width()));
  EXPECT_EQ(renderer->renderHeight, static_cast<uint32_t>(main->Height()));
  SDL_Window* window = App().GetWindow()->handle->sdlWindow;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_SetWindowSize(window, width - 40, height - 20);
  EXPECT_TRUE(Client().RunUntil([&] { return renderer->renderWidth == static_cast<uint32_t>(width - 40); }, 20));
  EXPECT_EQ(renderer->renderHeight, static_cast<uint32_t>(height - 20));
  ASSERT_TRUE(renderer->forwardTarget);
  EXPECT_EQ(renderer->forwardTarget->width, width - 40);
  SDL_SetWindowSize(window, width, height);
  EXPECT_TRUE(Client().RunUntil([&] { return renderer->renderWidth == static_cast<uint32_t>(width); }, 20));
}

TEST_F(HostCensus, TheRenderersDefineSetHoldsTheTwentyRealBlocksAndTheSunShadowBlockItsAtlas) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  const EffectDefineSet& defines = renderer->effectDefines;
  int32_t real = 0;
  for (int32_t id = 0; id < kEffectDefineCount; ++id) real += defines.Allowed().Has(id);
  EXPECT_EQ(real, 20);
  auto* view = defines.BlockAs<ViewTransformsBlock>(kViewTransforms);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->host, static_cast<SceneBlockHost*>(renderer)) << "the blocks' host is the renderer";
  auto* shadows = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(shadows, nullptr);
  ASSERT_TRUE(renderer->shadowAtlas);
  EXPECT_EQ(shadows->atlas, static_cast<ShadowAtlasHost*>(renderer->shadowAtlas.get()));
  // The world frames draw with the renderer's own set: what the frame reads
  // is the renderer's clock.
  Client().RunFor(100);
  EXPECT_GT(renderer->FrameTime(), 0u) << "the blocks read the client's frame clock";
}

// The boot enables the render features every world program starts from,
// each one whose block accepts the device, and the graphics settings made
// after it switch their own: planar reflection only from the reflection
// setting's value 2, volumetric scattering only with its setting on. No
// debug view is among them.
TEST_F(HostCensus, TheBootEnablesTheStartingRenderFeaturesAndTheSettingsSwitchTheirOwn) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  const GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const EffectDefineSet& defines = renderer->effectDefines;
  for (const int32_t id : {kGammaCorrectInputs, kLowPrecision, kIrradianceLighting, kZa7Material, kHdrScale,
                           kIrradiance, kGlobalEnvironmentmapping, kFogDistance, kDiffuseMap, kPointLightingVertexData,
                           kTextureForcedFlag, kGuiMipmap, kAnimationVertex, kAnimationColourHsl, kVertexTransforms2d,
                           kSkyboxTransition, kClipPlaneClamp, kModelLod, kWaterParameters, kWaterExtinction,
                           kViewportmap, kCausticsCompute, kCausticsOverwater, kBlurVertical, kSoftParticles}) {
    EXPECT_EQ(defines.IsRequested(id), defines.Block(id)->IsSupported()) << FeatureDefineName(id);
  }
  EXPECT_TRUE(defines.IsRequested(kIrradianceLighting)) << "the world is lit by its probes";
  const bool reflection = settings.Value(GraphicsSettingId::Reflections) >= 2;
  EXPECT_EQ(defines.IsRequested(kReflection), reflection && defines.Block(kReflection)->IsSupported());
  const bool volumetric = settings.Value(GraphicsSettingId::VolumetricLighting) != 0;
  EXPECT_EQ(defines.IsRequested(kVolumetricScattering),
            volumetric && defines.Block(kVolumetricScattering)->IsSupported());
  for (const int32_t id : {kDebugWireframe, kDebugAlbedo, kDebugNormals, kDebugSsao, kForceOpaque, kForceLowModelLod}) {
    EXPECT_FALSE(defines.IsRequested(id)) << FeatureDefineName(id);
  }
}

TEST_F(HostCensus, TheRendererBuiltItsPostChainWithItsEffectsAndTheItemIconsRunThroughIt) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  PostProcessChain& chain = renderer->postChain;
  EXPECT_EQ(chain.host, static_cast<PostProcessHost*>(renderer));
  EXPECT_EQ(chain.targets, &renderer->rtManager);
  EXPECT_EQ(chain.effects.size(), 5u);
  for (int32_t kind : {kEffectKindToneMapBloom, kEffectKindFxaa, kEffectKindOutlineAndShadow,
                       kEffectKindCubemapToEquirectangular, kEffectKindDepthOfField}) {
    EXPECT_NE(chain.FindEffect(kind), nullptr) << kind;
  }
  EXPECT_NE(chain.gaussianBlur.program, nullptr);
  EXPECT_NE(chain.dualFilteringBlur.upsampleProgram, nullptr);
  EXPECT_NE(chain.depthDownsample.minProgram, nullptr);
  // Off in the world's record; switched on, it would unwrap its own black
  // cube until someone hands it a cube map.
  auto* cube = chain.Find<CubemapToEquirectangularEffect>(kEffectKindCubemapToEquirectangular);
  ASSERT_NE(cube, nullptr);
  EXPECT_FALSE(cube->enabled);
  EXPECT_TRUE(cube->HoldsOwnCubeMap());
  EXPECT_GE(renderer->postSettings.Size(), 1u);

  auto* interfaces = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(interfaces, nullptr);
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        ModelSpriteRuntime* sprites = interfaces->ModelSpriteRuntimeOrNull();
        return sprites != nullptr && sprites->Icons() != nullptr;
      },
      20));
  const ObjectSpriteRenderer* icons = interfaces->ModelSpriteRuntimeOrNull()->Icons();
  auto* pass = dynamic_cast<SpriteOutlinePass*>(icons->PostPass());
  ASSERT_NE(pass, nullptr) << "icons get their post pass";
  EXPECT_EQ(&pass->Chain(), &chain) << "over the renderer's chain";
  EXPECT_EQ(&pass->Settings(), &renderer->postSettings) << "its record pushed on the renderer's settings stack";
  EXPECT_EQ(renderer->postSettings.Size(), 1u) << "and popped: between frames the world's record alone";
}

TEST_F(HostCensus, ModelComponentsDrawThroughTheClientsSceneRenderer) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  auto* interfaces = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(interfaces, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return interfaces->ModelSpriteRuntimeOrNull() != nullptr; }, 20));
  ModelSpriteRuntime& sprites = *interfaces->ModelSpriteRuntimeOrNull();
  EXPECT_EQ(sprites.Drawer().Renderer(), renderer) << "the model records of the client's renderer";
  EXPECT_EQ(sprites.View().Renderer(), renderer) << "the sprites' features switched on its defines";
  ASSERT_NE(sprites.PostPass(), nullptr);
  EXPECT_EQ(&sprites.PostPass()->Chain(), &renderer->postChain) << "both finished through the renderer's chain";
  // The inventory's icon is drawn as a view of the renderer's sprite pass,
  // its model's records in the pass's block of a sprite-layout table.
  ASSERT_TRUE(renderer->spritePass);
  const SpritePass::LastRun& run = renderer->spritePass->lastRun;
  EXPECT_TRUE(Client().RunUntil([&] { return run.executions > 0 && run.queued > 0; }, 60));
  EXPECT_GE(run.reserved, 16u);
}

}  // namespace
}  // namespace hlx
