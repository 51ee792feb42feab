/*
 * Draws an outline and shadow onto a sprite's picture by borrowing the shared post-process chain
 * for one run. The picture is copied, the outline effect alone is switched on with this sprite's
 * values, and the chain writes from the copy back into the sprite target. Because the effects are
 * shared with other users of the chain, their flags and the outline values are saved before the
 * run and put back after it.
 */
#include "postfx/SpriteOutlinePass.h"

#include <GL/glew.h>

#include <vector>

#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "render/gl/RenderContext.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

void SpriteOutlinePass::Run(RenderContext& context, RenderTarget& target, uint8_t outlineMode, uint32_t shadowColour) {
  auto* outline = chain_.Find<OutlineAndShadowEffect>(kEffectKindOutlineAndShadow);
  GlTexture* picture = ColourTexture(&target);
  // Tested before any shared setting changes, so leaving here needs no restoring.
  if (outline == nullptr || picture == nullptr || chain_.targets == nullptr) return;
  // The picture is copied first: the chain's single pass would otherwise
  // read the texture it writes.
  TextureDesc desc;
  desc.width = picture->desc.width;
  desc.height = picture->desc.height;
  desc.format = picture->desc.format;
  desc.levels = 1;
  const TextureDesc noDepth;
  std::shared_ptr<RenderTarget> copy =
      chain_.targets->CreateNamedRenderTarget("ObjectSpritePostSourceRT", GL_TEXTURE_2D, &desc, 1, noDepth, 0);
  GlTexture* source = ColourTexture(copy.get());
  if (source == nullptr) {
    chain_.targets->Release(copy);
    return;
  }
  const Viewport whole{0, 0, desc.width, desc.height, 0.0f, 1.0f};
  chain_.blit.Draw(context, chain_.quad.get(), copy.get(), picture, SamplerState::PointClamp(), &whole);
  // This run's settings: the outline alone.
  std::vector<bool> enabled;
  // Flags are stored by position, so the effect list must keep its order until they are restored.
  for (const auto& effect : chain_.effects) {
    enabled.push_back(effect->enabled);
    effect->enabled = false;
  }
  const int32_t innerLayers = outline->innerLayers;
  const int32_t layerWidth = outline->layerWidth;
  const uint32_t colour = outline->outlineColour;
  outline->enabled = true;
  // The mode is used directly as a layer count: mode 2 gives two inner layers.
  outline->innerLayers = outlineMode;
  outline->layerWidth = 1;
  outline->outlineColour = shadowColour;
  // No depth and no time: eye adaptation does not move for sprites.
  chain_.Run(context, &target, source, nullptr, whole, 0.0f, chain_.camera);
  outline->innerLayers = innerLayers;
  outline->layerWidth = layerWidth;
  outline->outlineColour = colour;
  for (size_t i = 0; i < enabled.size() && i < chain_.effects.size(); ++i) chain_.effects[i]->enabled = enabled[i];
  chain_.targets->Release(copy);
}

}  // namespace hlx
