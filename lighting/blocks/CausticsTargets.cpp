/*
 * Creates the three caustics targets through the target manager, checks that each got a GL
 * texture, and hands them back. Create fills the held pointers through Make, one target at a time,
 * and only when all three exist sets their samplers and records the sizes. With a null manager
 * Create answers false and Release does nothing.
 */
#include "lighting/blocks/CausticsTargets.h"

#include <GL/glew.h>

#include "render/targets/GlobalRTManager.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

namespace {

// Texture format ids of the three targets.
constexpr int kFormatR32UI = 13;
constexpr int kFormatR16F = 21;
constexpr int kFormatR8 = 23;
constexpr uint32_t kFilterLinear = 8;  // linear minification and magnification, no mips

SamplerState LinearClamp() {
  SamplerState state;
  state.filter = kFilterLinear;
  state.wrapS = state.wrapT = state.wrapR = kGlClampToEdge;
  return state;
}

GlTexture* FirstTexture(const std::shared_ptr<RenderTarget>& target) {
  if (!target) return nullptr;
  const std::vector<GlTexture*>& textures = target->ColourTextures();
  return textures.empty() ? nullptr : textures[0];
}

}  // namespace

// A target object alone is not enough: GL name 0 stands for no texture.
bool CausticsTargets::Exists(const std::shared_ptr<RenderTarget>& target) {
  const GlTexture* texture = FirstTexture(target);
  return texture != nullptr && texture->name != 0;
}

std::shared_ptr<RenderTarget> CausticsTargets::Make(const char* name, int32_t side, int format,
                                                    std::shared_ptr<RenderTarget>& held) {
  TextureDesc colour;
  colour.width = side;
  colour.height = side;
  colour.format = format;
  colour.levels = 1;
  const TextureDesc noDepth;
  // A side the device cannot have is refused here rather than handed to GL.
  std::shared_ptr<RenderTarget> made;
  if (side > 0) made = manager_->CreateNamedRenderTarget(name, GL_TEXTURE_2D, &colour, 1, noDepth, RenderTargetFlags::kDiscardContents);
  // The held target goes back only after the new one was asked for, and is replaced even when
  // `made` is null, so a side of 0 or less leaves nothing held.
  if (held) manager_->Release(held);
  held = made;
  return held;
}

bool CausticsTargets::Create(const int32_t requested[2]) {
  if (manager_ == nullptr) return false;
  Make(kIntegerName, kMapSide, kFormatR32UI, integerTarget);
  Make(kFloatName, kMapSide, kFormatR16F, floatTarget);
  const bool ok = Exists(integerTarget) && Exists(floatTarget);
  // Only the second number shapes a target: {512, 256} gives a compute target of side 256 beside
  // two of side 1024.
  Make(kComputeName, requested[1], kFormatR8, computeTarget);
  // All three were attempted by now; on failure whatever was made stays held for Release, and
  // `sizes` keeps its old values.
  if (!Exists(computeTarget) || !ok) return false;
  FirstTexture(integerTarget)->ApplySampler(SamplerState::PointClamp(), true);
  FirstTexture(floatTarget)->ApplySampler(LinearClamp(), true);
  FirstTexture(computeTarget)->ApplySampler(SamplerState::PointClamp(), true);
  sizes[0] = requested[0];
  sizes[1] = requested[1];
  return true;
}

void CausticsTargets::Release() {
  if (manager_ == nullptr) return;
  if (integerTarget) manager_->Release(integerTarget);
  if (floatTarget) manager_->Release(floatTarget);
  if (computeTarget) manager_->Release(computeTarget);
}

}  // namespace hlx
