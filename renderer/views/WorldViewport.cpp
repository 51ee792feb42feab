/*
 * Runs the post-process chain over the forward target's first colour texture and depth, then lays
 * the highlight outline over the result in the same output rectangle. Any temporary settings
 * record lives on the renderer's settings stack just for the length of the call.
 */
#include "renderer/views/WorldViewport.h"

#include "render/gl/GlStateCache.h"
#include "render/gl/RenderContext.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ObjectHighlightPass.h"

namespace hlx {

bool ComposeWorldView(SceneRenderer& renderer, const Viewport& output, float seconds) {
  RenderTarget* scene = renderer.forwardTarget.get();
  if (scene == nullptr || scene->colourTextures.empty() || scene->colourTextures[0] == nullptr ||
      renderer.renderContext == nullptr) {
    return false;
  }
  GlTexture* colour = scene->colourTextures[0];
  GlTexture* depth = scene->depthTexture;
  PostProcessSettingsStack& settings = renderer.postSettings;
  // The size is tested first, so Top is not asked of an empty stack; with no record at all the
  // chain runs without a pushed copy.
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
  renderer.worldPostRun = renderer.postChain.lastRun;
  // The highlighted objects' outline goes over the finished image.
  if (renderer.objectHighlightPass) renderer.objectHighlightPass->ComposeOutline(*renderer.renderContext, nullptr, output);
  // Pairs with the Push above; returning earlier would leave the reduced record on top for later
  // frames.
  if (plain) settings.Pop();
  return true;
}

}  // namespace hlx
