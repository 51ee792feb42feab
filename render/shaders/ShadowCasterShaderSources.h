// The generators of the sun-shadow program kinds that work without model
// data: position-only shadow casting, the cascade selection marks and the
// deferred shadow resolve over the whole screen. The caster lines below are
// shared with the model caster texts.
#pragma once

#include <memory>
#include <string>

#include "render/shaders/ShaderSource.h"

namespace hlx {

enum class ShadowSourceClass {
  ShadowDepthVertex,
  ShadowDepthFragment,
  ShadowCascadeSelectionVertex,
  ShadowCascadeSelectionFragment,
  DeferredShadowsVertex,
  DeferredShadowsFragment,
};

// The lines a caster's vertex stage ends with: the shadow projection's 0 .. 1
// depth moved to -1 .. 1, and without depth clamping the casters in front of
// the near plane flattened onto it instead of clipped.
std::string ShadowCasterDepthConversion(bool depthClamp);
// The same for the render device's depth clamping (none without a device).
std::string ShadowCasterDepthConversion();
// The line a caster's fragment stage ends with: without depth textures the
// depth goes to the four colour channels; empty with them.
std::string ShadowCasterPackedDepth();

std::unique_ptr<ShaderSource> MakeShadowSource(ShadowSourceClass kind, const EffectMask& primary,
                                               const EffectMask& secondary);

}  // namespace hlx
