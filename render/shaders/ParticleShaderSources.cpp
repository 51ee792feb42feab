/*
 * Generates the GLSL for particles, lit or drawn into the shadow map, through four source classes
 * that differ only in their Write method. MakeParticleSource picks the class, and Write then
 * streams declarations chosen by the effect mask, followed by the code that uses them. The vertex
 * and fragment classes of a pair are written separately but must agree on the name, type and
 * interpolation of each varying, or the program will not link. Declarations come before the text
 * that uses them, as GLSL requires.
 */
#include "render/shaders/ParticleShaderSources.h"

#include <string>

#include "render/shaders/EffectIds.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShadowCasterShaderSources.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/TextureLookupPrelude.h"

namespace hlx {
namespace {

// Shared by the lit and the shadow vertex shader, so both read the same particle vertex inputs.
const char* kAttributes =
    "attribute vec3 aVertexPosition;\nattribute vec2 aParticleSize;\nattribute vec4 aVertexColour;\n"
    "attribute vec4 aMaterialSettingsSlotXY_Rotation;\nattribute vec2 aParticleUV;\n";

class ParticleVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  // The order of the pieces matters: uniforms and varyings come before the function files that may
  // refer to them, and the particle file comes last. The sunlight, scattering and fog parts are
  // left out when their effect is off.
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool scattering = SunScattering(r);
    const bool fog = r.Has(kEffectFogDistance);
    s << kAttributes << ViewTransformsBlockText(s);
    if (r.Has(kEffectSunlightDirectLighting)) s << SunlightBlockText(s);
    if (r.Has(kEffectLightScattering)) s << FileLine(kShaderFileSharedLightScatteringVSUniformsInc);
    if (fog) s << FileLine(kShaderFileSharedDistanceFogUniformsInc);
    s << "out highp vec4 vWorldPosition;\nflat out vec4 vVertexAlbedo;\nflat out vec2 vMaterialSettingsSlotXY;\n"
         "out vec2 vTextureUV;\n";
    // Must be tested with the same effect as the matching input in the fragment source, since a
    // fragment input that is read needs a vertex output.
    if (r.Has(kEffectSoftParticles)) s << "out float vViewSpaceDepth;\n";
    // This condition has to cover the cases in which the fragment source declares its side of
    // these varyings. An output that the fragment stage never reads is allowed in GLSL, the
    // reverse is not.
    if (fog || r.Has(kEffectLightScattering)) s << FileLine(kShaderFileSharedLightScatteringVSVaryingsInc);
    if (r.Has(kEffectLightScattering)) s << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc);
    if (fog) s << FileLine(kShaderFileSharedDistanceFogFunctionsInc);
    // The embedded text computes scattering only with the sun as well.
    (void)scattering;
    s << FileLine(kShaderFileParticleVs);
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
    if (scatteringOrFog) s << FileLine(kShaderFileSharedLightScatteringFSVaryingsInc);
    s << ViewTransformsBlockText(s) << AtlasUniformsText();
    if (r.Has(kEffectClipPlane)) s << FileLine(kShaderFileSharedClipPlaneUniformsInc);
    // The refraction uniforms are added only for soft particles; refraction without them brings in
    // nothing here.
    if (soft) {
      if (r.Has(kEffectRefraction)) s << FileLine(kShaderFileSharedRefractionUniformsInc);
      s << "uniform float uParticleInvSoftScale;\n";
    }
    if (r.Has(kEffectSunlightDirectLighting)) s << SunlightBlockText(s);
    // The atlas lookup goes before the closing part, which receives both particle fragment files
    // and the flag that decided the varyings above.
    s << AtlasLookupText(kLookupModeClamp)
      << LitMaterialFragmentEnd(r, scatteringOrFog, kShaderFileParticleFs, kShaderFileParticleZA7Fs);
  }
};

class ParticleShadowVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  // Nothing here depends on the mask. The albedo is interpolated in this pair, while the lit pair
  // passes it flat, so the declarations cannot be shared between the two.
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << kAttributes << ViewTransformsBlockText(s)
      << "out vec4 vVertexAlbedo;\nout vec2 vTextureUV;\nflat out vec2 vMaterialSettingsSlotXY;\n"
      << FileLine(kShaderFileParticleShadowVs);
  }
};

class ParticleShadowFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << "in vec4 vVertexAlbedo;\nin vec2 vTextureUV;\nflat in vec2 vMaterialSettingsSlotXY;\n";
    // Without depth textures the shadow maps hold depth packed into colour,
    // so the particle writes its depth like every other caster.
    const std::string packedDepth = ShadowCasterPackedDepth();
    // A non-empty text is the complete body of main, so the translucency code below is skipped and
    // the varyings declared above go unread.
    if (!packedDepth.empty()) {
      s << "void main()\n{\n" << packedDepth << "}\n";
      return;
    }
    // With uAtlasMeta.z at 0 or below the texel stays white and the vertex colour alone decides.
    // Red receives one minus alpha: an alpha of 0.25 writes 0.75 and an opaque texel writes 0.
    // Fragments with an alpha under 0.001 are discarded and leave the target as it was.
    s << AtlasUniformsText() << AtlasLookupText(kLookupModeClamp)
      << TextureSettingsText(r)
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

// The caller owns the returned generator; both masks are handed to its constructor unchanged.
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
  // Reached only for a value outside the four enumerators, so the result can be null.
  return nullptr;
}

}  // namespace hlx
