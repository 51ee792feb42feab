// PostEffect: one effect of the post-process chain. The chain runs, in
// order, every effect whose IsActive answers true; each reads the source
// texture it is given (and the scene depth when it asked for depth) and
// draws into its destination within a viewport. Effects are shared between
// the chain and the settings code, which finds them by kind.
#pragma once

#include <cstdint>

#include "render/gl/GlStateCache.h"

namespace hlx {

class GlTexture;
class PostProcessChain;
class RenderContext;
class RenderTarget;

// What the active effects need made before they run (ORed over them).
enum PostRequirement : uint32_t {
  kNeedsDownsample = 0x01,         // half- and quarter-size colour copies
  kNeedsDepth = 0x02,              // the scene copied with its depth
  kNeedsDepthMin = 0x04,           // the minimum-depth pyramid
  kNeedsDepthMax = 0x08,           // the maximum-depth pyramid
  kNeedsAverageLuminance = 0x10,   // the average-luminance stage
};

// Effect kinds by which the settings find an effect (5 is not used).
enum PostEffectKind : int32_t {
  kEffectKindToneMapBloom = 1,
  kEffectKindFxaa = 2,
  kEffectKindOutlineAndShadow = 3,
  kEffectKindCubemapToEquirectangular = 4,
  kEffectKindDepthOfField = 6,
};

class PostEffect {
 public:
  PostEffect(int32_t effectKind, int32_t sortOrder) : kind(effectKind), order(sortOrder) {}
  virtual ~PostEffect() = default;
  PostEffect(const PostEffect&) = delete;
  PostEffect& operator=(const PostEffect&) = delete;

  virtual void Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture* depth,
                       const Viewport& viewport, PostProcessChain& chain) = 0;
  // No effect has per-frame work outside Execute.
  virtual void Update() {}
  virtual bool IsActive() const = 0;
  // Builds the effect's programs; whether all of them exist.
  virtual bool CreatePrograms() = 0;
  virtual void ReleasePrograms() = 0;
  virtual uint32_t GetRequirements() const = 0;

  bool enabled = false;
  int32_t kind;
  int32_t order;  // higher runs earlier
};

}  // namespace hlx
