#include "render/shaders/ParticleShaderSources.h"

#include <string>

#include "render/shaders/EffectIds.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/TextureLookupPrelude.h"

namespace hlx {
namespace {

enum File : int32_t {
  kParticleFs = 42,
  kParticleVs = 43,
  kParticleZa7Fs = 45,
  kParticleShadowVs = 46,
  kClipPlaneUniforms = 52,
  kFogFunctions = 55,
  kFogUniforms = 56,
  kScatteringFsFunctions = 61,
  kScatteringFsVaryings = 62,
  kScatteringVsFunctions = 63,
  kScatteringVsUniforms = 64,
  kScatteringVsVaryings = 65,
  kRefractionUniforms = 76,
  kTextureSettings = 85,
  kTextureSettingsZa7 = 86,
};

const char* kAttributes =
    "attribute vec3 aVertexPosition;\nattribute vec2 aParticleSize;\nattribute vec4 aVertexColour;\n"
    "attribute vec4 aMaterialSettingsSlotXY_Rotation;\nattribute vec2 aParticleUV;\n";

class ParticleVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool scattering = SunScattering(r);
    const bool fog = r.Has(kEffectFogDistance);
    s << kAttributes << ViewTransformsBlockText(s);
    if (r.Has(kEffectSunlightDirectLighting)) s << SunlightBlockText(s);
    if (r.Has(kEffectLightScattering)) s << FileLine(kScatteringVsUniforms);
    if (fog) s << FileLine(kFogUniforms);
    s << "out highp vec4 vWorldPosition;\nflat out vec4 vVertexAlbedo;\nflat out vec2 vMaterialSettingsSlotXY;\n"
         "out vec2 vTextureUV;\n";
    if (r.Has(kEffectSoftParticles)) s << "out float vViewSpaceDepth;\n";
    if (fog || r.Has(kEffectLightScattering)) s << FileLine(kScatteringVsVaryings);
    if (r.Has(kEffectLightScattering)) s << FileLine(kScatteringVsFunctions);
    if (fog) s << FileLine(kFogFunctions);
    // The embedded text computes scattering only with the sun as well.
    (void)scattering;
    s << FileLine(kParticleVs);
  }
};

class ParticleFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool scatteringOrFog = SunScattering(r) || r.Has(kEffectFogDistance);
    const bool soft = r.Has(kEffectSoftParticles);
    s << "in highp vec4 vWorldPosition;\nflat in vec4 vVertexAlbedo;\nflat in vec2 vMaterialSettingsSlotXY;\n"
         "in vec2 vTextureUV;\n";
    if (soft) s << "in float vViewSpaceDepth;\n";
    if (scatteringOrFog) s << FileLine(kScatteringFsVaryings);
    s << ViewTransformsBlockText(s) << AtlasUniformsText();
    if (r.Has(kEffectClipPlane)) s << FileLine(kClipPlaneUniforms);
    if (soft) {
      if (r.Has(kEffectRefraction)) s << FileLine(kRefractionUniforms);
      s << "uniform float uParticleInvSoftScale;\n";
    }
    if (r.Has(kEffectSunlightDirectLighting)) s << SunlightBlockText(s);
    s << AtlasLookupText(kLookupModeClamp);
    if (scatteringOrFog) s << FileLine(kScatteringFsFunctions);
    if (r.Has(kEffectHdrScale)) s << HdrScaleFunction();
    if (r.Has(kEffectZa7Material)) {
      s << FileLine(kTextureSettingsZa7) << FileLine(kParticleZa7Fs);
    } else {
      s << FileLine(kTextureSettings) << FileLine(kParticleFs);
    }
  }
};

class ParticleShadowVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << kAttributes << ViewTransformsBlockText(s)
      << "out vec4 vVertexAlbedo;\nout vec2 vTextureUV;\nflat out vec2 vMaterialSettingsSlotXY;\n"
      << FileLine(kParticleShadowVs);
  }
};

class ParticleShadowFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << "in vec4 vVertexAlbedo;\nin vec2 vTextureUV;\nflat in vec2 vMaterialSettingsSlotXY;\n"
      << AtlasUniformsText() << AtlasLookupText(kLookupModeClamp)
      << FileLine(r.Has(kEffectZa7Material) ? kTextureSettingsZa7 : kTextureSettings)
      << "void main()\n{\n"
         "    vec4 texel = vec4(1.0);\n"
         "    if (uAtlasMeta.z > 0.0)\n    {\n"
         "        TextureSettings settings = getTextureSettings(vMaterialSettingsSlotXY);\n"
         "        texel = getTexel(vTextureUV, settings.textureMeta1, 0.0);\n    }\n"
         "    vec4 colour = texel * vVertexAlbedo;\n"
         "    if (colour.a < 0.001)\n        discard;\n"
         "    gl_FragColor = vec4(1.0 - colour.a, 0.0, 0.0, 1.0);\n}\n";
  }
};

}  // namespace

std::unique_ptr<ShaderSource> MakeParticleSource(ParticleSourceClass kind, const EffectMask& primary,
                                                 const EffectMask& secondary) {
  switch (kind) {
    case ParticleSourceClass::ParticleVertex:
      return std::make_unique<ParticleVertexSource>(primary, secondary);
    case ParticleSourceClass::ParticleFragment:
      return std::make_unique<ParticleFragmentSource>(primary, secondary);
    case ParticleSourceClass::ParticleShadowVertex:
      return std::make_unique<ParticleShadowVertexSource>(primary, secondary);
    case ParticleSourceClass::ParticleShadowFragment:
      return std::make_unique<ParticleShadowFragmentSource>(primary, secondary);
  }
  return nullptr;
}

}  // namespace hlx
