#include "renderer/views/WorldViewport.h"

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/scene/Scene.h"
#include "render/gl/GlStateCache.h"
#include "render/gl/RenderContext.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {

namespace {

template <class T>
T* RequestedBlock(EffectDefineSet& defines, int32_t id) {
  return defines.IsRequested(id) ? defines.BlockAs<T>(id) : nullptr;
}

}  // namespace

void UpdateWorldEnvironment(SceneRenderer& renderer, Scene& scene, World& world, float cameraX, float cameraZ,
                            float viewDistance) {
  EffectDefineSet& defines = renderer.effectDefines;
  SceneEnvironmentBlocks blocks;
  blocks.sunlight = RequestedBlock<SunlightBlock>(defines, kSunlightDirectLighting);
  blocks.sunShadows = RequestedBlock<SunlightShadowsBlock>(defines, kSunlightShadows);
  blocks.fog = RequestedBlock<DistanceFogBlock>(defines, kFogDistance);
  blocks.scattering = RequestedBlock<SimpleScatteringBlock>(defines, kLightScattering);
  blocks.volumetric = RequestedBlock<VolumetricScatteringBlock>(defines, kVolumetricScattering);
  // Programs that linearise their inputs want the environment's colours
  // linear as well.
  scene.environment.linearLighting = defines.IsRequested(kGammaCorrectInputs);
  scene.UpdateEnvironment(world, cameraX, cameraZ, viewDistance, renderer.FrameTime(), blocks);
}

bool ComposeWorldView(SceneRenderer& renderer, const Viewport& output, float seconds) {
  RenderTarget* scene = renderer.forwardTarget.get();
  if (scene == nullptr || scene->colourTextures.empty() || scene->colourTextures[0] == nullptr ||
      renderer.renderContext == nullptr) {
    return false;
  }
  GlTexture* colour = scene->colourTextures[0];
  GlTexture* depth = scene->depthTexture;
  PostProcessSettingsStack& settings = renderer.postSettings;
  const bool plain = settings.Size() != 0 && settings.Top().leading == 0;
  if (plain) {
    // A record that asks for the plain image keeps only what does not
    // change colours.
    PostProcessSettings copy = settings.Top();
    copy.colourGrading.toneMapping = false;
    copy.colourGrading.bloom = false;
    copy.colourGrading.outputSrgb = false;
    copy.colourGrading.colourCorrection = false;
    copy.fxaa.enabled = false;
    copy.cubeMap.enabled = false;
    copy.depthOfField.enabled = false;
    settings.Push(copy);
  }
  renderer.postChain.Run(*renderer.renderContext, nullptr, colour, depth, output, seconds, renderer.mainCamera);
  if (plain) settings.Pop();
  return true;
}

}  // namespace hlx
