/*
 * Assembles the GLSL text of six shader stages by streaming declarations, helper functions and
 * embedded files in an order the GLSL compiler accepts. MakeTerrainWaterSource picks one generator
 * class, and its Write override turns an effect mask into text. The vertex and fragment generators
 * of a pair never see each other: they agree only because both test the same effects before
 * writing a varying. A condition changed in one Write therefore has to change in its partner too.
 * The generators hold no state of their own, so the text follows from the mask and the helpers
 * they call.
 */
#include "render/shaders/TerrainWaterShaderSources.h"

#include "render/gl/RenderDevice.h"
#include "render/shaders/EffectIds.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShadowSamplingSource.h"
#include "render/shaders/TextureLookupPrelude.h"

namespace hlx {
namespace {

// Shared by the lit and the normal vertex stage, so both take the same mesh attributes by name.
// The whole set is declared whatever the effects are; a stage may leave some unread.
const char* TerrainAttributes() {
  return "attribute vec3 aVertexPosition;\nattribute vec4 aVertexNormal_FogProportion;\n"
         "attribute vec4 aMaterialSettingsSlotXY_MaterialSettingsSlotXY2;\nattribute vec2 aMaterialSettingsSlotXY3;\n"
         "attribute vec4 aTextureScale;\nattribute vec4 aVertexColour;\nattribute vec4 aTextureWeight;\n"
         "attribute vec4 aMaterialProperties;\nuniform mat4 uModelMatrix;\n";
}

// Used by both terrain fragment stages. The vertex stages write their own uAtlasMeta line, which
// has to keep the same type and precision as this one because a program has a single uniform of
// that name.
const char* TerrainAtlasUniforms() {
  return "uniform highp float uGridSize;\nuniform mediump vec4 uAtlasMeta;\nuniform sampler2D uTextureAtlas;\n"
         "uniform sampler2D uTextureAtlasSettings;\n";
}

// The three material-slot varyings, as outputs or inputs.
std::string SlotVaryings(const char* direction) {
  // The direction is the bare keyword, "out" in a vertex stage and "in" in a fragment stage:
  // SlotVaryings("in") starts with "flat in highp vec4 vMaterialSettingsSlots1D;". Building both
  // sides from one text keeps names, types and the flat qualifier equal, which linking depends on.
  // Only vTextureWeight is interpolated; the slots and scales are flat.
  const std::string d = direction;
  return "flat " + d + " highp vec4 vMaterialSettingsSlots1D;\nflat " + d + " highp vec4 vTextureScale;\n" + d +
         " vec4 vTextureWeight;\n";
}

// Vertex stage of the lit terrain; its outputs pair with the inputs TerrainFragmentSource writes.
class TerrainVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool irradiance = r.Has(kEffectIrradianceLighting);
    const bool atlas = r.Has(kEffectTextureAtlas);
    s << TerrainAttributes() << ViewTransformsBlockText(s);
    // Irradiance and sun scattering both need the sunlight block and the scattering uniforms, so
    // one test covers them and the block is written once even when both effects are on. A second
    // copy would redeclare its names.
    if (irradiance || SunScattering(r)) {
      s << SunlightBlockText(s) << FileLine(kShaderFileSharedLightScatteringVSUniformsInc);
      if (irradiance) s << IrradianceConstants();
    }
    if (atlas) s << "uniform mediump vec4 uAtlasMeta;\n";
    s << "uniform float uFade;\nout highp vec4 vWorldPos_ViewSpaceDepth;\nout vec4 vVertexAlbedo;\n";
    // The normal is passed on if any one of three effects asks for it. TerrainFragmentSource
    // repeats this test for its input; an input that is read without a matching output fails to
    // link.
    if (r.Has(kEffectSunlightDirectLighting) || r.Has(kEffectNormalMap) || r.Has(kEffectDebugNormals))
      s << "out vec3 vWorldNormal;\n";
    // Ambient colour travels as a varying only while there is no normal map. With irradiance and a
    // normal map both set, neither stage declares vAmbientColour.
    if (irradiance && !r.Has(kEffectNormalMap)) s << "out vec3 vAmbientColour;\n";
    if (atlas) s << SlotVaryings("out");
    s << "flat out vec4 vMaterialProperties;\n";
    // Scattering takes the varyings and the functions, while distance fog alone takes just the
    // varyings. The else keeps the varyings include from being written twice when both effects are
    // set.
    if (SunScattering(r)) {
      s << FileLine(kShaderFileSharedLightScatteringVSVaryingsInc)
        << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc);
    } else if (r.Has(kEffectFogDistance)) {
      s << FileLine(kShaderFileSharedLightScatteringVSVaryingsInc);
    }
    // Follows the constants written further up under the same flag, since GLSL wants names
    // declared before they are used.
    if (irradiance) s << IrradianceFunction();
    s << FileLine(kShaderFileTerrainVs);
  }
};

// Fragment stage of the lit terrain. Write goes from uniforms to varyings to function libraries
// and then to the stage's file, so each part can use what stands above it.
class TerrainFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool irradiance = r.Has(kEffectIrradianceLighting);
    const bool atlas = r.Has(kEffectTextureAtlas);
    const bool fog = r.Has(kEffectFogDistance);
    // True when this stage samples the shadow maps itself. Deferred shadows read a ready shadow
    // buffer instead and need no shadow-mapping functions.
    const bool shadowLibrary = r.Has(kEffectSunlightShadows) && !r.Has(kEffectDeferredShadows);
    s << ViewTransformsBlockText(s);
    // A define acts only on text after it, so it has to stand ahead of the file that holds main.
    if (r.Has(kEffectStippleClipPlaneFade)) s << "#define STIPPLE_TRANSPARENCY_CLIP_FAR\n";
    if (r.Has(kEffectSunlightDirectLighting) || irradiance) {
      s << SunlightBlockText(s) << FileLine(kShaderFileSharedLightScatteringVSUniformsInc)
        << FileLine(kShaderFileLightingBrdfBRDFInc);
      if (irradiance) s << IrradianceConstants();
    }
    // Two forms of the same effect: deferred shadows need a single sampler, the others the
    // sunlight view transforms and the shadow sources. The second branch is taken exactly when
    // shadowLibrary is true, so the functions added later find their declarations.
    if (r.Has(kEffectSunlightShadows)) {
      if (r.Has(kEffectDeferredShadows)) {
        s << "uniform sampler2D uShadowBuffer;\n";
      } else {
        s << SunlightViewTransformBlockText(s, true) << GetSunlightShadowsSource();
      }
    }
    if (r.Has(kEffectPointLighting)) s << PointLightDataSource();
    if (atlas) s << TerrainAtlasUniforms();
    if (r.Has(kEffectViewportMap)) {
      s << "uniform highp float uTextureAnimationTime;\nuniform sampler2D uViewportMap;\n"
           "uniform vec2 uViewportMapTextureSize;\n";
    }
    if (r.Has(kEffectSsao)) s << "uniform sampler2D uSSAOMap;\n";
    if (r.Has(kEffectClipPlane)) s << FileLine(kShaderFileSharedClipPlaneUniformsInc);
    if (r.Has(kEffectDebugTexelDensity)) s << "uniform vec4 uDebugTexelDensity;\n";
    if (r.Has(kEffectDebugTerrainSpecularMax)) s << "uniform vec4 uDebugTerrainSpecular;\n";
    if (r.Has(kEffectCaustics)) s << CausticsUniformsSource();
    s << "in highp vec4 vWorldPos_ViewSpaceDepth;\nin vec4 vVertexAlbedo;\n";
    // The same three effects as in TerrainVertexSource, so input and output appear together.
    if (r.Has(kEffectSunlightDirectLighting) || r.Has(kEffectNormalMap) || r.Has(kEffectDebugNormals))
      s << "in vec3 vWorldNormal;\n";
    if (irradiance && !r.Has(kEffectNormalMap)) s << "in vec3 vAmbientColour;\n";
    if (atlas) s << SlotVaryings("in");
    s << "flat in vec4 vMaterialProperties;\n";
    // One include serves scattering and fog, matching the vertex side, which writes its varyings
    // for either effect.
    if (SunScattering(r) || fog) s << FileLine(kShaderFileSharedLightScatteringFSVaryingsInc);
    if (atlas) s << AtlasLookupText(kLookupModeRepeat);
    if (shadowLibrary) s << GetShadowMappingSource();
    // Scattering evaluates in this stage with the vertex-side functions as well, and those come
    // first. Fog without scattering needs only the fragment-side functions.
    if (SunScattering(r)) {
      s << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc)
        << FileLine(kShaderFileSharedLightScatteringFSFunctionsInc);
    } else if (fog) {
      s << FileLine(kShaderFileSharedLightScatteringFSFunctionsInc);
    }
    if (r.Has(kEffectPointLighting)) s << GetPointLightIndicesSource();
    if (r.Has(kEffectHdrScale)) s << HdrScaleFunction();
    if (irradiance) s << IrradianceFunction();
    // The effect selects the texture settings include and the stage file together. The settings
    // are left out without the atlas, whose uniforms are then not declared either.
    if (r.Has(kEffectZa7Material)) {
      if (atlas) s << FileLine(kShaderFileSharedTextureSettingsZA7Inc);
      // The newer model's file holds the start of the stage; its main is the
      // terrain stage's own, which follows the includes of "Terrain.fs".
      const std::string terrain = FileLine(kShaderFileTerrainFs);
      const size_t main = terrain.find("void main()");
      // Appends the tail of the terrain file from its main onward: with main at offset 1200 of
      // 3000 characters, the last 1800 are added. The npos test matters because substr(npos) would
      // throw; without a match nothing is appended. The search is for the exact text "void
      // main()", so the embedded file has to keep that spelling.
      s << FileLine(kShaderFileTerrainZA7Fs) << (main == std::string::npos ? std::string() : terrain.substr(main));
    } else {
      if (atlas) s << FileLine(kShaderFileSharedTextureSettingsInc);
      s << FileLine(kShaderFileTerrainFs);
    }
  }
};

// Vertex stage of the terrain normals; pairs with TerrainNormalFragmentSource.
class TerrainNormalVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << TerrainAttributes() << ViewTransformsBlockText(s);
    // Slot data is needed only when a normal map is looked up through the atlas, so both effects
    // have to be set. With just one of them the stage passes on position and normal alone, and the
    // fragment stage makes the same choice.
    if (r.Has(kEffectNormalMap) && r.Has(kEffectTextureAtlas)) {
      s << "uniform mediump vec4 uAtlasMeta;\nout highp vec3 vWorldPosition;\nout vec3 vNormal;\n" << SlotVaryings("out");
    } else {
      s << "out highp vec3 vWorldPosition;\nout vec3 vNormal;\n";
    }
    s << FileLine(kShaderFileTerrainNormalVs);
  }
};

// Fragment stage of the terrain normals. Unlike the lit stage it uses the newer model's file
// whole, with no main spliced in from another file.
class TerrainNormalFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << ViewTransformsBlockText(s);
    if (r.Has(kEffectStippleClipPlaneFade)) s << "#define STIPPLE_TRANSPARENCY_CLIP_FAR\n";
    const bool za7 = r.Has(kEffectZa7Material);
    // The atlas uniforms and slot inputs come before the lookup and settings text, which are
    // appended as functions over them.
    if (r.Has(kEffectNormalMap) && r.Has(kEffectTextureAtlas)) {
      s << TerrainAtlasUniforms() << "in highp vec3 vWorldPosition;\nin vec3 vNormal;\n"
        << SlotVaryings("in") << AtlasLookupText(kLookupModeRepeat)
        << TextureSettingsText(r);
    } else {
      s << "in highp vec3 vWorldPosition;\nin vec3 vNormal;\n";
    }
    s << FileLine(za7 ? kShaderFileTerrainNormalZA7Fs : kShaderFileTerrainNormalFs);
  }
};

// Only the water vertex stage declares these; the fragment stage has its own list of water
// uniforms.
const char* WaterParameterUniforms() {
  return "uniform mat3 uWaterRotMatrix;\nuniform mat3 uWaterUVRotationMatrix;\n"
         "uniform vec4 uWaterFlow_FlowSpeedInv_YTranslate;\nuniform vec4 uWaterColour;\n"
         "uniform vec4 uWaterWaveHeight_WaveLengthInv_GridRes_EdgeFadeSize;\n"
         "uniform vec3 uWaterDepthFadeAlphaInv_FadeWaveHeightInv_Offset;\nuniform vec4 uWaterFlowMeta;\n";
}

// Vertex stage of water. Its outputs are written for every mask except the scattering varyings,
// which depend on sun scattering or distance fog.
class WaterVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << "uniform mat4 uModelMatrix;\n" << ViewTransformsBlockText(s);
    // Both branches write the water parameters; scattering adds the sunlight block before them and
    // its own uniforms after.
    if (SunScattering(r)) {
      s << SunlightBlockText(s) << WaterParameterUniforms() << FileLine(kShaderFileSharedLightScatteringVSUniformsInc);
    } else {
      s << WaterParameterUniforms();
    }
    if (r.Has(kEffectClipPlane)) s << FileLine(kShaderFileSharedClipPlaneUniformsInc);
    if (r.Has(kEffectCausticsCompute) || r.Has(kEffectCausticsStencil)) s << "uniform float uCausticsPlaneHeight;\n";
    s << "out highp vec3 vPosition;\nout vec4 vVertexAlbedo;\nout highp vec4 vVertexUV;\nout vec4 vColour;\n"
         "out highp vec3 vFlow_Depth;\n";
    // Each branch declares vNormal_ViewSpaceDepth once. Under scattering it stands between the
    // varyings and the functions, so the functions come after all outputs.
    if (SunScattering(r)) {
      s << FileLine(kShaderFileSharedLightScatteringVSVaryingsInc) << "out vec4 vNormal_ViewSpaceDepth;\n"
        << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc);
    } else {
      if (r.Has(kEffectFogDistance)) s << FileLine(kShaderFileSharedLightScatteringVSVaryingsInc);
      s << "out vec4 vNormal_ViewSpaceDepth;\n";
    }
    s << FileLine(kShaderFileWaterVs);
  }
};

// Fragment stage of water. The sunlight block is unconditional here, whereas the vertex stage
// writes it only for scattering.
class WaterFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool caustics = r.Has(kEffectCausticsCompute) || r.Has(kEffectCausticsStencil);
    const bool reflective = r.Has(kEffectReflection) || r.Has(kEffectRefraction);
    s << ViewTransformsBlockText(s) << SunlightBlockText(s);
    if (r.Has(kEffectReflection)) s << "uniform sampler2D uReflectionMap;\n";
    if (r.Has(kEffectRefraction)) s << FileLine(kShaderFileSharedRefractionUniformsInc);
    if (r.Has(kEffectClipPlane)) s << FileLine(kShaderFileSharedClipPlaneUniformsInc);
    if (r.Has(kEffectGlobalEnvironmentMapping)) s << "uniform samplerCube uGlobalEnvironmentMap;\n";
    if (r.Has(kEffectWaterNormalMaps))
      s << "uniform sampler2D uWaterTextureFlow1;\nuniform sampler2D uWaterTextureFlow2;\n";
    if (r.Has(kEffectWaterDiffuseMaps)) {
      s << "uniform sampler2D uWaterTextureDiffuse1;\nuniform sampler2D uWaterTextureDiffuse2;\n";
    }
    if (r.Has(kEffectWaterFoamMap)) s << "uniform sampler2D uWaterTextureFoam;\n";
    // The compute form writes an unsigned integer image fixed to image unit 0, so the image has to
    // be bound there. The stencil form reads an integer texture through a sampler instead; both
    // share the size, scale and fade uniforms below.
    if (r.Has(kEffectCausticsCompute)) {
      s << "layout(binding = 0, r32ui) restrict uniform highp uimage2D uCausticsIntegerMap;\n";
    }
    if (r.Has(kEffectCausticsStencil)) s << "uniform highp usampler2D uCausticsMap;\n";
    if (caustics) {
      s << "uniform highp vec2 uCausticsMapSize;\nuniform highp vec2 uCausticsComputeResolution;\n"
           "uniform highp float uCausticsScale;\nuniform highp float uCausticsRefractionScale;\n"
           "uniform highp vec4 uCausticsFade;\n";
    }
    if (r.Has(kEffectWaterExtinction)) {
      s << "uniform vec3 uWaterExtinctionColour;\nuniform highp float uWaterExtinctionStrength;\n";
    }
    s << "uniform vec4 uWaterNormalBRDFParams;\nuniform vec3 uWaterSpecularColour;\n";
    if (r.Has(kEffectSunlightShadows)) s << GetSunlightShadowsSource();
    // Exactly one of the two strength uniforms exists in a program. Reflection or refraction gives
    // the Ref name and the two contribution uniforms; environment mapping alone gives the Env name
    // with those two; with none of the three effects there is the Env name only. Code that sets
    // the strength has to use the matching name.
    s << "uniform float uWaterFoamScale;\n"
      << (reflective ? "uniform float uWaterNormalMapStrengthRef;\n" : "uniform float uWaterNormalMapStrengthEnv;\n");
    if (reflective || r.Has(kEffectGlobalEnvironmentMapping)) {
      s << "uniform float uWaterReflectionMapContribution;\nuniform float uWaterReflectionStrength;\n";
    }
    s << "uniform float uWaterDepthFoam;\nuniform vec4 uWaterDepthFoamRGBA;\n";
    if (r.Has(kEffectFogDepth)) {
      s << "uniform vec3 uDepthFogRGB;\nuniform float uDepthFogStartY;\nuniform float uDepthFogEndY;\n";
    }
    s << "in highp vec3 vPosition;\nin vec4 vVertexAlbedo;\nin highp vec4 vVertexUV;\n";
    if (SunScattering(r) || r.Has(kEffectFogDistance)) s << FileLine(kShaderFileSharedLightScatteringFSVaryingsInc);
    s << "in vec4 vColour;\nin highp vec3 vFlow_Depth;\nin vec4 vNormal_ViewSpaceDepth;\n";
    // Chosen by a query made while the text is generated, not by the mask, so equal masks can give
    // different text when that answer differs.
    s << TextureCubeSrgbHelpers(SrgbTexturesAvailable());
    // The view transforms precede the shadow-mapping functions. Water makes no exception for
    // deferred shadows, unlike the terrain fragment stage.
    if (r.Has(kEffectSunlightShadows)) s << SunlightViewTransformBlockText(s, true) << GetShadowMappingSource();
    if (SunScattering(r) || r.Has(kEffectFogDistance)) s << FileLine(kShaderFileSharedLightScatteringFSFunctionsInc);
    s << FileLine(kShaderFileWaterFs);
  }
};

}  // namespace

// The caller owns the returned generator. Both masks go to the base class through the inherited
// constructors.
std::unique_ptr<ShaderSource> MakeTerrainWaterSource(TerrainWaterSourceClass kind, const EffectMask& primary,
                                                const EffectMask& secondary) {
  switch (kind) {
    case TerrainWaterSourceClass::TerrainVertex:
      return std::make_unique<TerrainVertexSource>(primary, secondary);
    case TerrainWaterSourceClass::TerrainFragment:
      return std::make_unique<TerrainFragmentSource>(primary, secondary);
    case TerrainWaterSourceClass::TerrainNormalVertex:
      return std::make_unique<TerrainNormalVertexSource>(primary, secondary);
    case TerrainWaterSourceClass::TerrainNormalFragment:
      return std::make_unique<TerrainNormalFragmentSource>(primary, secondary);
    case TerrainWaterSourceClass::WaterVertex:
      return std::make_unique<WaterVertexSource>(primary, secondary);
    case TerrainWaterSourceClass::WaterFragment:
      return std::make_unique<WaterFragmentSource>(primary, secondary);
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return nullptr;
}

}  // namespace hlx
