#include "renderer/core/SpriteOutlinePass.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/PostProcessSettingsStack.h"

namespace hlx {

namespace {
// Blend preset 2: colour by source alpha, alpha over; depth preset 6: no
// depth test and no depth writes.
constexpr uint32_t kAlphaBlendPreset = 2;
constexpr uint32_t kNoDepthPreset = 6;
}  // namespace

PostProcessSettings SpriteOutlinePass::SpriteRecord(const PostProcessSettings& current, uint8_t outlineMode,
                                                    uint32_t shadowColour) {
  PostProcessSettings record = current;
  // The model was lit in linear space; the output curve takes it back to
  // the colours it was made in. Neither the world's exposure nor its bloom
  // or colour grading reach a sprite, so an icon looks the same in every
  // area.
  ToneMapSettings& output = record.colourGrading;
  output.toneMapping = false;
  output.bloom = false;
  output.colourCorrection = false;
  output.outputSrgb = true;
  for (ColourRemap& remap : output.remaps) remap = ColourRemap{};
  record.fxaa.enabled = false;  // its preset stays, so its program is not rebuilt
  record.cubeMap.enabled = false;
  record.depthOfField.enabled = false;
  record.outline.enabled = outlineMode != 0 || shadowColour != 0;
  record.outline.innerLayers = outlineMode;
  record.outline.layerWidth = 1;
  record.outline.outlineColour = shadowColour;
  return record;
}

void SpriteOutlinePass::Run(RenderContext& context, RenderTarget& target, uint8_t outlineMode, uint32_t shadowColour,
                            const Viewport* region) {
  auto* outline = chain_.Find<OutlineAndShadowEffect>(kEffectKindOutlineAndShadow);
  auto* output = chain_.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  GlTexture* picture = ColourTexture(&target);
  const bool outlined = outline != nullptr && (outlineMode != 0 || shadowColour != 0);
  // A stack without its bottom record belongs to a chain not built yet: a
  // pushed record could not be popped again.
  if ((output == nullptr && !outlined) || picture == nullptr || chain_.targets == nullptr || settings_.Size() == 0) {
    return;
  }
  // The part of the picture the run covers, inside the picture.
  const int32_t width = static_cast<int32_t>(picture->desc.width);
  const int32_t height = static_cast<int32_t>(picture->desc.height);
  Viewport part{0, 0, width, height, 0.0f, 1.0f};
  if (region != nullptr) {
    const int32_t x0 = std::clamp(region->x, 0, width), y0 = std::clamp(region->y, 0, height);
    const int32_t x1 = std::clamp(region->x + region->width, x0, width);
    const int32_t y1 = std::clamp(region->y + region->height, y0, height);
    part = Viewport{x0, y0, x1 - x0, y1 - y0, 0.0f, 1.0f};
  }
  if (part.width <= 0 || part.height <= 0) return;
  // The part is copied first: the chain's single pass would otherwise read
  // the texture it writes. The chain then draws the copy back over the part.
  TextureDesc desc;
  desc.width = part.width;
  desc.height = part.height;
  desc.format = picture->desc.format;
  desc.levels = 1;
  const TextureDesc noDepth;
  std::shared_ptr<RenderTarget> copy =
      chain_.targets->CreateNamedRenderTarget("ObjectSpritePostSourceRT", GL_TEXTURE_2D, &desc, 1, noDepth,
                                                  RenderTargetFlags::kDiscardContents);
  GlTexture* source = ColourTexture(copy.get());
  if (source == nullptr) {
    chain_.targets->Release(copy);
    return;
  }
  context.SetFramebuffer(&target);
  context.CopyFramebufferToTexture(source, 0, 0, 0, part.x, part.y, part.width, part.height);
  context.RestoreDefaultFramebuffer();
  // This run's record: the output curve and the outline alone. The world's
  // record stays below it on the stack and comes back with the pop.
  settings_.Push(SpriteRecord(settings_.Top(), outlined ? outlineMode : 0, outlined ? shadowColour : 0));
  // No depth and no time: eye adaptation does not move for sprites.
  chain_.Run(context, &target, source, nullptr, part, 0.0f, chain_.camera);
  settings_.Pop();
  chain_.targets->Release(copy);
}

bool SpriteOutlinePass::Composite(RenderContext& context, RenderTarget& over, RenderTarget& target) {
  GlTexture* picture = ColourTexture(&over);
  if (picture == nullptr) return false;
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  // Source alpha over the target's picture; the overlay's depth is its own.
  const BlendState& alphaBlend = presets.blend[kAlphaBlendPreset];
  const DepthStencilState& noDepth = presets.depthStencil[kNoDepthPreset];
  const Viewport whole{0, 0, static_cast<int32_t>(picture->desc.width), static_cast<int32_t>(picture->desc.height),
                       0.0f, 1.0f};
  return chain_.blit.Draw(context, chain_.quad.get(), &target, picture, GetSamplerPreset(kPresetPointClamp), &whole,
                          &noDepth, &alphaBlend);
}

}  // namespace hlx
