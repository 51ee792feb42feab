// The generators of the particle program kinds: lit particles (kind 10) and
// particles drawn into the shadow translucency map (kind 11). Each writes the
// particle attributes, the declarations its embedded files expect, chosen
// by the requested effects, and ends with the file that holds `main`.
#pragma once

#include <memory>

#include "render/shaders/ShaderSource.h"

namespace hlx {

enum class ParticleSourceClass {
  ParticleVertex,
  ParticleFragment,
  ParticleShadowVertex,
  ParticleShadowFragment,
};

std::unique_ptr<ShaderSource> MakeParticleSource(ParticleSourceClass kind, const EffectMask& primary,
                                                 const EffectMask& secondary);

}  // namespace hlx
