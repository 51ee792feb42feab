/*
 * Assembles the GLSL of the scene's programs from uniform and varying declarations, generated
 * helpers and embedded shader files, chosen by the effects in the request. MakeSceneSource picks
 * the class; most classes add their text in Write on a stream their base class supplies, while a
 * few override BuildSource and open a stream themselves. GLSL needs declarations before use, so
 * the order of the writes matters: uniforms and varyings come first, then helper functions, then
 * the text holding main. The free functions near the end supply blocks and helpers that several
 * sources share, and some read the current device's capabilities.
 */
#include "render/shaders/SceneShaderSources.h"

#include "render/gl/RenderDevice.h"
#include "render/shaders/EffectIds.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShadowCasterShaderSources.h"
#include "render/shaders/ShadowSamplingSource.h"
#include "render/shaders/TextureLookupPrelude.h"

namespace hlx {
namespace scene_sources {

// At three vectors a bone this is room for 56 bones. Keep it a multiple of three and even: the
// half-float form declares half as many uvec4, here 84, whose 336 words at six a bone again make
// 56.
constexpr int32_t kBoneVectors = 168;
// A vertex's label indexes this array directly, so labels must stay within 0..31.
constexpr int32_t kLabelDeltas = 32;
constexpr int32_t kBillboardLabelTransforms = 20;

// Shared by the model vertex sources so that they all read the same vertex format. Several
// attributes carry two things: the w of aVertexPosition_BoneLabel holds label * 256 + bone, which
// ModelGeometryShadowVertexSource takes apart.
const char* ModelAttributes() {
  return "attribute vec4 aVertexPosition_BoneLabel;\nattribute vec2 aTextureUV;\nattribute vec4 aVertexNormal_BatchFlags;\n"
         "attribute vec4 aVertexTangent;\nattribute vec4 aVertexColour;\n"
         "attribute vec4 aVertexColourUnwhitenedRGB_TilePositionLevel;\n"
         "attribute vec4 aMaterialSettingsSlotXY_TilePositionXZ;\n"
         "uniform mat4 uModelMatrix;\nuniform float uVertexScale;\n";
}

// Three vectors a bone; a text that stores the bones as half floats (two in
// each unsigned word, six words a bone) reads the same bones from words.
std::string BoneArray() {
  return "#if defined(USE_BONE_HALF_FLOATS)\nuniform uvec4 uBoneTransforms[" + std::to_string(kBoneVectors / 2) +
         "];\n#else\nuniform vec4 uBoneTransforms[" + std::to_string(kBoneVectors) + "];\n#endif\n";
}
std::string LabelArray() { return "uniform vec4 uLabelDeltas[" + std::to_string(kLabelDeltas) + "];\n"; }

// The guarded uniforms drop out when POINT_LIGHTING_VERTEX_DATA is defined. The preprocessor reads
// from top to bottom, so that define has to stand earlier in the text than this piece.
const char* PointLightData() {
  return "uniform float uPointLightData[256];\nuniform sampler2D uPointLightIndicesMap;\n"
         "#if !defined(POINT_LIGHTING_VERTEX_DATA)\nuniform float uPointLightIndicesLevel;\n"
         "uniform highp vec4 uPointLightIndicesClampLimits;\n#endif\n";
}

const char* StippleDefines() { return "#define STIPPLE_TRANSPARENCY_CLIP_NEAR\n#define STIPPLE_TRANSPARENCY_CLIP_FAR\n"; }

const char* StippleCutoutUniforms() {
  return "uniform highp vec4 uStippleCutoutPosDepthVisibility;\nuniform highp vec4 uStippleCutoutStartRangeAndMinAlpha;\n";
}

const char* CausticsUniforms() {
  return "uniform sampler2D uCausticsMap;\nuniform highp float uCausticsPlaneHeight;\n"
         "uniform highp mat4 uCausticsViewProjMatrix;\nuniform vec2 uCausticsOverWaterFade;\n";
}

// Inside a real uniform block the members take no storage qualifier;
// without blocks they are plain uniforms.
const char* Member(const ShaderSourceStream& s) {
  return s.Options().uniformBuffers && s.Options().AtLeast(1, 40) ? "" : "uniform ";
}

// Vertex stage of the lit models. Each optional varying is declared under a test of the request,
// and ModelGeometryFragmentSource has to accept it under a matching one: an input the fragment
// stage uses but the vertex stage never declares keeps the program from linking.
class ModelGeometryVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool scattering = SunScattering(r);
    const bool fog = r.Has(kEffectFogDistance);
    s << ModelAttributes() << ViewTransformsBlockText(s);
    if (r.Has(kEffectAnimationVertex)) s << BoneArray() << LabelArray();
    // Three effects share the sunlight block, so it is written once under a joint test; a separate
    // write for each would declare the block twice when two of them are requested together. The
    // scattering uniforms follow only when both halves of SunScattering are present.
    if (r.Has(kEffectGouraudShading) || r.Has(kEffectSunlightShadows) || scattering) {
      s << SunlightBlockText(s);
      if (scattering) s << FileLine(kShaderFileSharedLightScatteringVSUniformsInc);
    }
    if (fog) s << FileLine(kShaderFileSharedDistanceFogUniformsInc);
    if (r.Has(kEffectTint)) s << "uniform mediump vec4 uTint;\n";
    if (r.Has(kEffectClipPlane)) s << FileLine(kShaderFileSharedClipPlaneUniformsInc);
    s << "uniform float uFade;\nout highp vec3 vWorldPosition;\nout highp vec3 vNormal;\n";
    if (r.Has(kEffectNormalMap)) s << "out vec4 vTangent;\n";
    if (r.Has(kEffectPointLightingVertexData) && r.Has(kEffectPointLighting)) s << "out vec3 vTilePosition;\n";
    if (r.Has(kEffectVertexColour)) s << "out mediump vec4 vVertexAlbedo;\n";
    if (r.Has(kEffectTextureAtlas)) s << "out vec2 vTextureUV;\n";
    s << "flat out vec3 vMaterialSettingsSlotXY_BatchFlags;\n";
    // Fog and scattering use the same varyings file, so it is included once for either. The
    // scattering functions join only for scattering, and the fog functions come last, after the
    // declarations of both.
    if (fog || scattering) {
      s << FileLine(kShaderFileSharedLightScatteringVSVaryingsInc);
      if (scattering) s << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc);
    }
    if (fog) s << FileLine(kShaderFileSharedDistanceFogFunctionsInc);
    s << FileLine(kShaderFileModelGeometryVs);
  }
};

// Fragment stage of the lit models and the longest text here. Write goes through the request twice
// in effect: first for uniforms and inputs, then for the functions that may refer to them. An
// effect such as irradiance therefore appears in two places, its constants high up and its
// function lower down, and both tests must change together.
class ModelGeometryFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool fog = r.Has(kEffectFogDistance);
    const bool atlas = r.Has(kEffectTextureAtlas);
    // True when the material samples the shadow map itself. With deferred shadows it reads
    // uShadowBuffer instead, so the light's matrix and the shadow functions are left out.
    const bool shadowLibrary = r.Has(kEffectSunlightShadows) && !r.Has(kEffectDeferredShadows);
    s << "uniform highp float uTextureAnimationTime;\n" << ViewTransformsBlockText(s);
    // This test is an "or", wider than SunScattering: either effect alone already brings in the
    // sunlight block, the scattering uniforms and the BRDF file.
    if (r.Has(kEffectLightScattering) || r.Has(kEffectSunlightDirectLighting)) {
      s << SunlightBlockText(s) << FileLine(kShaderFileSharedLightScatteringVSUniformsInc)
        << FileLine(kShaderFileLightingBrdfBRDFInc);
    }
    if (r.Has(kEffectPointLighting)) s << PointLightData();
    if (r.Has(kEffectSunlightShadows)) {
      if (r.Has(kEffectDeferredShadows)) {
        s << "uniform sampler2D uShadowBuffer;\n";
      } else {
        s << SunlightViewTransformBlockText(s, true) << GetSunlightShadowsSource();
      }
    }
    s << "uniform float uAlphaTestThreshold;\n";
    if (atlas) s << AtlasUniformsText();
    if (r.Has(kEffectViewportMap)) s << "uniform sampler2D uViewportMap;\nuniform vec2 uViewportMapTextureSize;\n";
    s << "uniform samplerCube uGlobalEnvironmentMap;\nuniform vec4 uGlobalEnvironmentMappingParams;\n";
    if (r.Has(kEffectIrradianceLighting)) s << IrradianceConstants();
    if (r.Has(kEffectSsao)) s << "uniform sampler2D uSSAOMap;\n";
    if (r.Has(kEffectRefraction))
      s << FileLine(kShaderFileSharedRefractionUniformsInc) << FileLine(kShaderFileSharedRefractionRefractionInc);
    if (r.Has(kEffectDebugGeometryInstanceColour)) s << "uniform vec4 uDebugInstanceColour;\n";
    if (r.Has(kEffectClipPlane)) s << FileLine(kShaderFileSharedClipPlaneUniformsInc);
    if (r.Has(kEffectDebugTexelDensity)) s << "uniform vec4 uDebugTexelDensity;\n";
    if (r.Has(kEffectDebugEmissiveScale))
      s << "uniform float uDebugEmissiveScale;\nuniform float uDebugEmissiveMaskMultiplier;\n";
    if (r.Has(kEffectTint)) s << "uniform vec4 uTint;\n";
    if (r.Has(kEffectCaustics)) s << CausticsUniforms();
    // A request that pushes the model to the far plane gets no stipple text, even when it also
    // asks for a stipple effect.
    if (!r.Has(kEffectPushToFarPlane)) {
      if (r.Has(kEffectStippleClipPlaneFade)) s << StippleDefines();
      if (r.Has(kEffectStippleTransparencyCutout)) s << StippleCutoutUniforms();
    }
    s << "in highp vec3 vWorldPosition;\nin highp vec3 vNormal;\n";
    if (r.Has(kEffectNormalMap)) s << "in vec4 vTangent;\n";
    if (r.Has(kEffectPointLightingVertexData) && r.Has(kEffectPointLighting)) s << "in vec3 vTilePosition;\n";
    if (r.Has(kEffectVertexColour)) s << "in mediump vec4 vVertexAlbedo;\n";
    if (atlas) s << "in vec2 vTextureUV;\n";
    s << "flat in vec3 vMaterialSettingsSlotXY_BatchFlags;\n";
    if (r.Has(kEffectLightScattering) || fog) s << FileLine(kShaderFileSharedLightScatteringFSVaryingsInc);
    s << TextureCubeSrgbHelpers(SrgbTexturesAvailable());
    if (atlas) s << AtlasLookupText(kLookupModeDynamic);
    if (shadowLibrary) s << GetShadowMappingSource();
    // Both branches include the fragment scattering functions, and the else keeps them from
    // appearing twice when fog and scattering are requested together. Fog alone goes without the
    // vertex-stage functions.
    if (r.Has(kEffectLightScattering)) {
      s << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc)
        << FileLine(kShaderFileSharedLightScatteringFSFunctionsInc);
    } else if (fog) {
      s << FileLine(kShaderFileSharedLightScatteringFSFunctionsInc);
    }
    if (r.Has(kEffectIrradianceLighting)) s << IrradianceFunction();
    if (r.Has(kEffectPointLighting)) s << GetPointLightIndicesSource();
    if (r.Has(kEffectHdrScale)) s << HdrScaleFunction();
    // The settings file and the main file are chosen by the same effect, so a ZA7 main is paired
    // with the ZA7 settings. The settings are included only with an atlas, and the main file
    // closes the text in either case.
    if (r.Has(kEffectZa7Material)) {
      if (atlas) s << FileLine(kShaderFileSharedTextureSettingsZA7Inc);
      s << FileLine(kShaderFileModelGeometryZA7Fs);
    } else {
      if (atlas) s << FileLine(kShaderFileSharedTextureSettingsInc);
      s << FileLine(kShaderFileModelGeometryFs);
    }
  }
};

// Vertex stage of the model highlight. Colour and texture coordinate are passed on only when the
// request also has the alpha effect; bones are declared without the label array, unlike in
// ModelGeometryVertexSource.
class ModelGeometryHighlightVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << ModelAttributes() << ViewTransformsBlockText(s);
    if (r.Has(kEffectAnimationVertex)) s << BoneArray();
    // The define stands ahead of the embedded file because a define reaches only the text after
    // it.
    s << "uniform mediump float uHighlightScale;\n#define MODEL_GEOMETRY_HIGHLIGHT_VS\n";
    s << "out highp vec3 vWorldPosition;\nout vec3 vNormal;\n";
    if (r.Has(kEffectVertexColour) && r.Has(kEffectAlphaEnabled)) s << "out vec4 vVertexAlbedo;\n";
    if (r.Has(kEffectTextureAtlas) && r.Has(kEffectAlphaEnabled)) s << "out vec2 vTextureUV;\n";
    s << "flat out vec3 vMaterialSettingsSlotXY_BatchFlags;\n" << FileLine(kShaderFileModelGeometryHighlightVs);
  }
};

// Fragment stage of the highlight. The stipple defines are written for every request here, whereas
// the other model fragments make them depend on an effect. Both branches declare the same tint,
// position, normal and slot inputs; the atlas branch adds the texture coordinate, the lookup and
// the settings.
class ModelGeometryHighlightFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool colourAlpha = r.Has(kEffectVertexColour) && r.Has(kEffectAlphaEnabled);
    s << "uniform highp float uTextureAnimationTime;\n" << StippleDefines() << ViewTransformsBlockText(s)
      << "uniform float uAlphaTestThreshold;\n";
    if (r.Has(kEffectTextureAtlas)) {
      s << AtlasUniformsText() << "uniform vec4 uTint;\nin highp vec3 vWorldPosition;\nin vec3 vNormal;\n";
      if (colourAlpha) s << "in vec4 vVertexAlbedo;\n";
      s << "in vec2 vTextureUV;\nflat in vec3 vMaterialSettingsSlotXY_BatchFlags;\n"
        << AtlasLookupText(kLookupModeDynamic)
        << TextureSettingsText(r);
    } else {
      s << "uniform vec4 uTint;\nin highp vec3 vWorldPosition;\nin vec3 vNormal;\n";
      if (colourAlpha) s << "in vec4 vVertexAlbedo;\n";
      s << "flat in vec3 vMaterialSettingsSlotXY_BatchFlags;\n";
    }
    s << FileLine(kShaderFileModelGeometryHighlightFs);
  }
};

// Vertex stage of the pass that uses the model normal files. The tangent follows the normal-map
// effect; the texture coordinate is passed on when there is an atlas and either the normal map or
// the alpha effect is requested.
class ModelGeometryNormalVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << ModelAttributes() << ViewTransformsBlockText(s);
    if (r.Has(kEffectAnimationVertex)) s << BoneArray();
    s << "out highp vec3 vWorldPosition;\nout vec3 vNormal;\n";
    if (r.Has(kEffectNormalMap)) s << "out vec4 vTangent;\n";
    if (r.Has(kEffectAlphaEnabled) && r.Has(kEffectVertexColour)) s << "out vec4 vVertexAlbedo;\n";
    if (r.Has(kEffectTextureAtlas) && (r.Has(kEffectNormalMap) || r.Has(kEffectAlphaEnabled)))
      s << "out vec2 vTextureUV;\n";
    s << "flat out vec3 vMaterialSettingsSlotXY_BatchFlags;\n" << FileLine(kShaderFileModelGeometryNormalVs);
  }
};

// Fragment stage of the normal pass. The atlas uniforms come well before AtlasLookupText, whose
// text is written after the inputs, and the settings text follows the lookup. The ZA7 effect
// selects both the settings file and the main file.
class ModelGeometryNormalFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool atlas = r.Has(kEffectTextureAtlas);
    s << "uniform highp float uTextureAnimationTime;\n" << ViewTransformsBlockText(s) << "uniform float uAlphaTestThreshold;\n";
    if (atlas) s << AtlasUniformsText();
    if (r.Has(kEffectStippleClipPlaneFade)) s << StippleDefines();
    if (r.Has(kEffectStippleTransparencyCutout)) s << StippleCutoutUniforms();
    s << "in highp vec3 vWorldPosition;\nin vec3 vNormal;\n";
    if (r.Has(kEffectNormalMap)) s << "in vec4 vTangent;\n";
    if (r.Has(kEffectVertexColour) && r.Has(kEffectAlphaEnabled)) s << "in vec4 vVertexAlbedo;\n";
    if (atlas) {
      s << "in vec2 vTextureUV;\nflat in vec3 vMaterialSettingsSlotXY_BatchFlags;\n"
        << AtlasLookupText(kLookupModeDynamic)
        << TextureSettingsText(r);
    } else {
      s << "flat in vec3 vMaterialSettingsSlotXY_BatchFlags;\n";
    }
    s << FileLine(r.Has(kEffectZa7Material) ? kShaderFileModelGeometryNormalZA7Fs : kShaderFileModelGeometryNormalFs);
  }
};

// Models into the sun's shadow map: the position through the bone and the
// light's transform, and what the alpha test of the caster's fragment needs.
// A plain opening with the effect defines: the vertex stage uses nothing of
// the mandatory library.
class ModelGeometryShadowVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& r, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    // Only effects this source lists in its two masks become defines. Requests that differ in
    // other effects can then end up with identical text, which lets ProgramCache share one program
    // between them.
    AppendEffectDefines((primaryEffects | secondaryEffects) & r, s);
    const bool skinned = r.Has(kEffectAnimationVertex);
    // Skinned models always carry a colour, because the label delta is added to it and can change
    // the alpha that the caster's fragment tests. ModelGeometryShadowFragmentSource uses the same
    // rule, so its input has a matching output.
    const bool coloured = r.Has(kEffectVertexColour) || skinned;
    const bool atlas = r.Has(kEffectTextureAtlas);
    s << ModelAttributes() << ViewTransformsBlockText(s);
    if (skinned) s << BoneArray() << LabelArray();
    if (coloured) s << "out vec4 vVertexAlbedo;\n";
    if (atlas) s << "out vec2 vTextureUV;\nflat out vec2 vMaterialSettingsSlotXY;\n";
    s << "#define MODEL_GEOMETRY_SHADOW_VS\n" << FileLine(kShaderFileSharedModelGeometryVertexUtilsInc);
    s << "void main()\n{\n    vec3 vertexPosition = aVertexPosition_BoneLabel.xyz;\n";
    if (skinned) {
      // Splits the packed w: 773 gives label floor(773 / 256) = 3 and bone 773 - 768 = 5.
      s << "    float label = floor(aVertexPosition_BoneLabel.w / 256.0);\n"
           "    float bone = aVertexPosition_BoneLabel.w - label * 256.0;\n";
    }
    if (coloured) {
      // White stands in for a missing vertex colour, so the label delta alone decides the result:
      // an alpha delta of -0.25 leaves 0.75, and a positive delta is clamped back to 1.
      s << (r.Has(kEffectVertexColour) ? "    vVertexAlbedo = aVertexColour;\n"
                                       : "    vVertexAlbedo = vec4(1.0, 1.0, 1.0, 1.0);\n");
      if (skinned) s << "    vVertexAlbedo = clamp(vVertexAlbedo + uLabelDeltas[int(label)], 0.0, 1.0);\n";
    }
    if (atlas) {
      s << "    AssignTextureAtlasVaryings(vTextureUV, vMaterialSettingsSlotXY, aTextureUV, "
           "aMaterialSettingsSlotXY_TilePositionXZ.xy);\n";
    }
    if (skinned) {
      // Adding 0.5 before the cast rounds to the nearest bone, so 4.999 becomes 5 and not 4. No
      // view-projection matrix is multiplied in, so uModelMatrix has to bring the vertex all the
      // way into the light's space.
      s << "    gl_Position = uModelMatrix * (GetBoneFromIndex(int(bone + 0.5)) * vec4(vertexPosition * uVertexScale, "
           "1.0));\n";
    } else {
      s << "    gl_Position = uModelMatrix * vec4(vertexPosition * uVertexScale, 1.0);\n";
    }
    // The conversion is appended after both gl_Position assignments and inside main; the brace
    // behind it closes the function.
    s << ShadowCasterDepthConversion() << "}\n";
    return s.str();
  }
};

// The alpha test of model casters: a texel of the atlas (where the material
// has one) times the vertex alpha must pass the threshold for the fragment
// to cast; the colour written is not read.
class ModelGeometryShadowFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool alphaTested = r.Has(kEffectAlphaEnabled) || r.Has(kEffectRefraction);
    const bool coloured = r.Has(kEffectVertexColour) || r.Has(kEffectAnimationVertex);
    const bool atlas = r.Has(kEffectTextureAtlas);
    // Casters that need no alpha test, or have neither colour nor atlas to take an alpha from, get
    // a main that writes just the depth. The vertex stage may still output a colour or coordinate;
    // GLSL allows an output that the next stage does not read.
    if (!alphaTested || (!coloured && !atlas)) {
      s << "void main()\n{\n" << ShadowCasterPackedDepth() << "}\n";
      return;
    }
    s << "uniform highp float uTextureAnimationTime;\n";
    if (atlas) s << AtlasUniformsText();
    s << "uniform float uAlphaTestThreshold;\n";
    if (coloured) s << "in mediump vec4 vVertexAlbedo;\n";
    if (atlas) {
      s << "in vec2 vTextureUV;\nflat in vec2 vMaterialSettingsSlotXY;\n" << AtlasLookupText(kLookupModeDynamic)
        << TextureSettingsText(r);
    }
    s << "void main()\n{\n";
    // A fully transparent vertex alpha ends the fragment before the atlas is sampled, whatever the
    // threshold is.
    if (coloured) s << "    if (vVertexAlbedo.a == 0.0)\n        discard;\n";
    s << "    float alpha = 1.0;\n";
    if (atlas) {
      s << "    TextureSettings textureSettings = getTextureSettings(vMaterialSettingsSlotXY);\n"
           "    alpha = getTexel(vTextureUV, textureSettings.textureMeta1, textureSettings.wrapping).a;\n";
    }
    if (coloured) s << "    alpha *= vVertexAlbedo.a;\n";
    // Equality also discards. With a texel alpha of 0.5, a vertex alpha of 0.5 and a threshold of
    // 0.3, the product 0.25 fails and the fragment casts nothing. The depth is written after the
    // test, so a discarded fragment never gets that far.
    s << "    if (alpha <= uAlphaTestThreshold)\n        discard;\n    gl_FragColor.r = 0.0;\n"
      << ShadowCasterPackedDepth() << "}\n";
  }
};

// Vertex stage of billboards. Animation is split over two effects: the vertex effect declares the
// bones, the billboard effect the label deltas and the billboard transforms, so a request can have
// either without the other.
class ModelBillboardVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool scattering = SunScattering(r);
    const char* outputs = "out vec4 vVertexAlbedo;\nout vec2 vTextureUV;\nflat out vec2 vMaterialSettingsSlotXY;\n";
    s << "attribute vec4 aVertexPositionDepthOffset;\nattribute vec4 aVertexColour;\nattribute vec2 aBillboardSize;\n"
         "attribute vec4 aMaterialSettingsSlotXY_UV;\nattribute vec3 aBone_Label_BillboardLabel;\n"
         "uniform mat4 uModelMatrix;\n"
      << ViewTransformsBlockText(s) << "uniform float uFade;\n";
    if (r.Has(kEffectAnimationVertex)) s << BoneArray();
    if (r.Has(kEffectAnimationBillboard)) {
      s << LabelArray() << "uniform vec4 uBillboardLabelTransforms[" << kBillboardLabelTransforms << "];\n";
    }
    if (scattering) s << SunlightBlockText(s) << FileLine(kShaderFileSharedLightScatteringVSUniformsInc);
    // The two branches differ in where the outputs stand and in the fog files, but either way the
    // scattering varyings appear at most once. Without fog they depend on scattering, the same
    // condition ModelBillboardFragmentSource computes as scatteringOrFog.
    if (r.Has(kEffectFogDistance)) {
      s << FileLine(kShaderFileSharedDistanceFogUniformsInc) << outputs
        << FileLine(kShaderFileSharedLightScatteringVSVaryingsInc);
      if (scattering) s << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc);
      s << FileLine(kShaderFileSharedDistanceFogFunctionsInc);
    } else {
      s << outputs;
      if (scattering)
        s << FileLine(kShaderFileSharedLightScatteringVSVaryingsInc)
          << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc);
    }
    s << FileLine(kShaderFileModelBillboardVs);
  }
};

// Fragment stage of billboards. It writes inputs, atlas uniforms and lookup itself and leaves the
// rest, from the scattering functions to the main file, to LitMaterialFragmentEnd, which relies on
// those declarations being there already.
class ModelBillboardFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool scatteringOrFog = SunScattering(r) || r.Has(kEffectFogDistance);
    s << "in vec4 vVertexAlbedo;\nin vec2 vTextureUV;\nflat in vec2 vMaterialSettingsSlotXY;\n";
    if (scatteringOrFog) s << FileLine(kShaderFileSharedLightScatteringFSVaryingsInc);
    s << AtlasUniformsText() << "uniform float uAlphaTestThreshold;\n" << AtlasLookupText(kLookupModeDynamic)
      << LitMaterialFragmentEnd(r, scatteringOrFog, kShaderFileModelBillboardFs, kShaderFileModelBillboardZA7Fs);
  }
};

// Vertex stage of the sky. It opens its own stream and writes no effect defines, so the request
// changes the text in one way only: whether the scattering vector is passed on.
class SkyBoxVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& r, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    const bool scattering = SunScattering(r);
    s << "attribute vec2 aVertexPosition2D;\nattribute vec3 aVertexNormal;\nattribute vec3 aScatteringViewDirection;\n"
         "uniform mat4 uProjectionMatrix;\nout vec3 vViewSpaceNormal;\n";
    if (scattering) s << "out vec4 vViewVectorAndLength;\n";
    // After the divide only x and y are kept; z = w = 1 puts the sky on the far plane, so with the
    // usual depth range it lies behind everything drawn nearer.
    s << "void main()\n{\n    vec4 p = uProjectionMatrix * vec4(aVertexPosition2D, 1.0, 1.0);\n    p /= p.w;\n"
         "    gl_Position = vec4(p.x, p.y, 1.0, 1.0);\n    vViewSpaceNormal = aVertexNormal;\n";
    if (scattering) {
      // Splits the vector into direction and length: (0, 3, 4) is passed on as (0, 0.6, 0.8, 5).
      // The attribute must not be the zero vector, which has no direction to normalize.
      s << "    vViewVectorAndLength = vec4(normalize(aScatteringViewDirection), length(aScatteringViewDirection));\n";
    }
    s << "}\n";
    return s.str();
  }
};

// Fragment stage of the sky. The view vector comes in through vViewVectorAndLength, declared under
// the same SunScattering test as in the vertex source, so the fragment varyings file that the
// models use is not included. Fog can be present with or without scattering, and each path writes
// its uniforms once.
class SkyBoxFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    const bool scattering = SunScattering(r);
    const bool fog = r.Has(kEffectFogDistance);
    s << "uniform samplerCube uSkyBoxMap1;\nuniform samplerCube uSkyBoxMap2;\nuniform bool uSkyBoxUseFirst;\n"
         "uniform bool uSkyBoxUseSecond;\nuniform float uSkyBoxInterpolant;\nuniform float uExposure;\n";
    if (scattering) {
      s << SunlightBlockText(s);
      if (fog) s << FileLine(kShaderFileSharedDistanceFogUniformsInc);
      s << "in vec3 vViewSpaceNormal;\nin vec4 vViewVectorAndLength;\n" << TextureCubeSrgbHelpers(SrgbTexturesAvailable());
    } else {
      if (fog) s << FileLine(kShaderFileSharedDistanceFogUniformsInc);
      s << "in vec3 vViewSpaceNormal;\n" << TextureCubeSrgbHelpers(SrgbTexturesAvailable());
    }
    if (fog) s << FileLine(kShaderFileSharedDistanceFogFunctionsInc);
    if (scattering) {
      s << FileLine(kShaderFileSharedLightScatteringVSUniformsInc)
        << FileLine(kShaderFileSharedLightScatteringVSFunctionsInc)
        << FileLine(kShaderFileSharedLightScatteringFSFunctionsInc);
    }
    s << FileLine(kShaderFileSkyBoxFs);
  }
};

// Vertex stage for showing the environment map on an object. The direction it passes on runs from
// the surface to the camera, the negated view ray, and the fragment stage's reflection depends on
// that sign. The request does not alter the text written here.
class EnvironmentMapVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << "attribute vec3 aVertexPosition;\nattribute vec3 aVertexNormal;\nuniform mat4 uModelMatrix;\n"
      << ViewTransformsBlockText(s)
      << "out vec3 vInvViewDirection;\nout vec3 vNormal;\n"
         "void main()\n{\n    highp vec4 w = uModelMatrix * vec4(aVertexPosition, 1.0);\n"
         "    gl_Position = uViewProjMatrix * w;\n    vInvViewDirection = -normalize(w.xyz - uCameraPosition);\n"
         "    vNormal = aVertexNormal;\n}\n";
  }
};

class EnvironmentMapFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << "uniform samplerCube uGlobalEnvironmentMap;\n";
    if (r.Has(kEffectIrradiance)) {
      s << IrradianceConstants() << "in vec3 vInvViewDirection;\nin vec3 vNormal;\n" << IrradianceFunction()
        << "void main()\n{\n    gl_FragColor = vec4(EvaluateSHLighting2ndOrder(vNormal, uIrradianceSHCoefs), 1.0);\n}\n";
    } else {
      // Reflecting the direction towards the camera gives the mirror direction negated. Turning x
      // and y round again leaves the true mirror direction with its z reversed: looking straight
      // at a surface with normal (0, 0, 1), the mirror direction is (0, 0, 1) and the lookup uses
      // (0, 0, -1).
      s << "in vec3 vInvViewDirection;\nin vec3 vNormal;\n"
           "void main()\n{\n    vec3 d = reflect(vInvViewDirection, vNormal);\n    d.x = -d.x;\n    d.y = -d.y;\n"
           "    gl_FragColor = vec4(textureCube(uGlobalEnvironmentMap, d).rgb, 1.0);\n}\n";
    }
  }
};

const char* kCubeFaceConstants =
    "#define CUBEMAP_FACE_POS_X 0\n#define CUBEMAP_FACE_NEG_X 1\n#define CUBEMAP_FACE_POS_Y 2\n"
    "#define CUBEMAP_FACE_NEG_Y 3\n#define CUBEMAP_FACE_POS_Z 4\n#define CUBEMAP_FACE_NEG_Z 5\n";

// Draws one cube face at a time, taking positions in clip space. For each corner it computes the
// cube direction that belongs to uCubemapFace, with the same orientation as the colour view in
// ProgramSet: on +X, (u, v) = (0.25, 0.25) becomes (1, 0.5, 0.5). The mapping is linear in u and
// v, so interpolating it across the face stays exact. A face outside 0..5 leaves the zero vector.
class CubeMapBlendVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << kCubeFaceConstants
      << "attribute vec3 aPos;\nattribute vec2 aTexCoord;\nuniform int uCubemapFace;\nout vec3 vTexCoord;\n"
         "void main()\n{\n    gl_Position = vec4(aPos, 1.0);\n    float u = aTexCoord.x;\n    float v = aTexCoord.y;\n"
         "    vec3 d = vec3(0.0, 0.0, 0.0);\n"
         "    if (uCubemapFace == CUBEMAP_FACE_POS_X) d = vec3(1.0, 2.0 * (1.0 - v) - 1.0, 2.0 * (1.0 - u) - 1.0);\n"
         "    else if (uCubemapFace == CUBEMAP_FACE_NEG_X) d = vec3(-1.0, 2.0 * (1.0 - v) - 1.0, 2.0 * u - 1.0);\n"
         "    else if (uCubemapFace == CUBEMAP_FACE_POS_Y) d = vec3(2.0 * u - 1.0, 1.0, 2.0 * v - 1.0);\n"
         "    else if (uCubemapFace == CUBEMAP_FACE_NEG_Y) d = vec3(2.0 * u - 1.0, -1.0, 2.0 * (1.0 - v) - 1.0);\n"
         "    else if (uCubemapFace == CUBEMAP_FACE_POS_Z) d = vec3(2.0 * u - 1.0, 2.0 * (1.0 - v) - 1.0, 1.0);\n"
         "    else if (uCubemapFace == CUBEMAP_FACE_NEG_Z) d = vec3(2.0 * (1.0 - u) - 1.0, 2.0 * (1.0 - v) - 1.0, "
         "-1.0);\n"
         "    vTexCoord = d;\n}\n";
    return s.str();
  }
};

// Blends two cube maps; uLerpValue 0 shows A and 1 shows B. With sRGB textures the mix happens on
// linear values and the result is encoded again, so halfway between black and white comes out at
// about 0.73; without them the stored values are mixed directly and give 0.5. Alpha is always 1.
class CubeMapBlendFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kFragmentStage);
    const bool srgb = SrgbTexturesAvailable();
    if (srgb) s << TextureCubeSrgbHelpers(true);
    s << "in vec3 vTexCoord;\nuniform samplerCube sTextureCubeA;\nuniform samplerCube sTextureCubeB;\n"
         "uniform float uLerpValue;\nvoid main()\n{\n";
    if (srgb) {
      s << "    vec3 a = textureCubeSRGB(sTextureCubeA, vTexCoord).rgb;\n"
           "    vec3 b = textureCubeSRGB(sTextureCubeB, vTexCoord).rgb;\n"
           "    gl_FragColor = vec4(LinearToSRGB(mix(a, b, uLerpValue)), 1.0);\n}\n";
    } else {
      s << "    vec3 a = textureCube(sTextureCubeA, vTexCoord).rgb;\n"
           "    vec3 b = textureCube(sTextureCubeB, vTexCoord).rgb;\n"
           "    gl_FragColor = vec4(mix(a, b, uLerpValue), 1.0);\n}\n";
    }
    return s.str();
  }
};

}  // namespace scene_sources

std::string PointLightDataSource() { return scene_sources::PointLightData(); }
std::string CausticsUniformsSource() { return scene_sources::CausticsUniforms(); }

// The added newline keeps the next piece off the file's last line; if that line were a directive
// such as #endif, text joined to it would break it.
std::string FileLine(int32_t index) { return std::string(ShaderFileStore::GetSource(index)) + "\n"; }

// Sun scattering needs both effects. Vertex and fragment sources ask through this one function so
// that their varyings appear under the same condition.
bool SunScattering(const EffectMask& requested) {
  return requested.Has(kEffectSunlightDirectLighting) && requested.Has(kEffectLightScattering);
}

std::string AtlasUniformsText() {
  return "uniform vec4 uAtlasMeta;\nuniform sampler2D uTextureAtlas;\nuniform sampler2D uTextureAtlasSettings;\n";
}

std::string AtlasLookupText(int32_t mode) {
  std::string text;
  BuildTextureLookupPrelude(text, mode);
  return text + "\n";
}

std::string TextureSettingsText(const EffectMask& requested) {
  return FileLine(requested.Has(kEffectZa7Material) ? kShaderFileSharedTextureSettingsZA7Inc
                                                    : kShaderFileSharedTextureSettingsInc);
}

// The common tail of material fragments: optional scattering and HDR helpers, then the settings,
// then the main file. It must be the last thing a source writes, and the atlas uniforms and lookup
// have to come before it.
std::string LitMaterialFragmentEnd(const EffectMask& r, bool scatteringOrFog, int32_t classicMain, int32_t za7Main) {
  std::string text;
  if (scatteringOrFog) text += FileLine(kShaderFileSharedLightScatteringFSFunctionsInc);
  if (r.Has(kEffectHdrScale)) text += HdrScaleFunction();
  text += TextureSettingsText(r);
  text += FileLine(r.Has(kEffectZa7Material) ? za7Main : classicMain);
  return text;
}

// No device counts as no sRGB support. The answer goes into the generated text, so a text made
// before the device exists can differ from one made afterwards.
bool SrgbTexturesAvailable() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr && device->capabilities.hasSrgbTextures;
}

// Vertex and fragment sources both take the block from here because GLSL requires a block used in
// two stages to be declared identically in each. For a real uniform block the member order is also
// the order in the buffer, so changing it means changing the code that fills the buffer.
std::string ViewTransformsBlockText(const ShaderSourceStream& stream) {
  const std::string m = scene_sources::Member(stream);
  return "UNIFORM_BUFFER_BEGIN(ViewTransforms)\n" + m + "highp vec3 uCameraPosition;\n" + m + "highp mat4 uViewMatrix;\n" +
         m + "highp mat4 uProjectionMatrix;\n" + m + "highp mat4 uViewProjMatrix;\n" + m +
         "highp vec4 uZBufferParams;\nUNIFORM_BUFFER_END\n";
}

// Under std140 rules the three vectors start at bytes 0, 16 and 32, and the float fits behind the
// last one at 44, which makes the block 48 bytes.
std::string SunlightBlockText(const ShaderSourceStream& stream) {
  const std::string m = scene_sources::Member(stream);
  return "UNIFORM_BUFFER_BEGIN(Sunlight)\n" + m + "highp vec3 uInvSunDirection;\n" + m + "mediump vec3 uAmbientColour;\n" +
         m + "mediump vec3 uSunColour;\n" + m + "mediump float uDummy;\nUNIFORM_BUFFER_END\n";
}

std::string SunlightViewTransformBlockText(const ShaderSourceStream& stream, bool highPrecision) {
  return std::string("UNIFORM_BUFFER_BEGIN(SunlightViewTransform)\n") + scene_sources::Member(stream) +
         (highPrecision ? "highp mat4 uSunlightViewMatrix;\n" : "mat4 uSunlightViewMatrix;\n") + "UNIFORM_BUFFER_END\n";
}

// Seven vectors hold nine coefficients for each of three colours, 27 numbers: six full vectors
// make 24 and the last supplies its rgb. Write this before IrradianceFunction, whose parameter is
// sized by IRRADIANCE_COEFFICIENT_TERMS.
std::string IrradianceConstants() {
  return "#define IRRADIANCE_COEFFICIENT_TERMS 7\n#define IRRADIANCE_LINEAR_RED_COEF_INDEX 0\n"
         "#define IRRADIANCE_LINEAR_GREEN_COEF_INDEX 1\n#define IRRADIANCE_LINEAR_BLUE_COEF_INDEX 2\n"
         "#define IRRADIANCE_QUADRATIC_RED_COEF_INDEX 3\n#define IRRADIANCE_QUADRATIC_GREEN_COEF_INDEX 4\n"
         "#define IRRADIANCE_QUADRATIC_BLUE_COEF_INDEX 5\n#define IRRADIANCE_QUADRATIC_RGB_COEF_INDEX 6\n"
         "uniform mediump vec4 uIrradianceSHCoefs[IRRADIANCE_COEFFICIENT_TERMS];\n";
}

// The swizzles build q = (xy, yz, zz, zx), and x * x - y * y is the remaining second-order term.
// For the normal (0, 0, 1) each colour gets z + w of its linear vector plus z of its quadratic
// one, and the last term is zero. The normal is expected at unit length.
std::string IrradianceFunction() {
  return "vec3 EvaluateSHLighting2ndOrder(vec3 normal, mediump vec4 irradianceSHCoefs[IRRADIANCE_COEFFICIENT_TERMS])\n{\n"
         "    vec4 p = vec4(normal, 1.0);\n"
         "    vec3 linear = vec3(dot(irradianceSHCoefs[IRRADIANCE_LINEAR_RED_COEF_INDEX], p),\n"
         "                       dot(irradianceSHCoefs[IRRADIANCE_LINEAR_GREEN_COEF_INDEX], p),\n"
         "                       dot(irradianceSHCoefs[IRRADIANCE_LINEAR_BLUE_COEF_INDEX], p));\n"
         "    vec4 q = p.xyzz * p.yzzx;\n"
         "    vec3 quadratic = vec3(dot(irradianceSHCoefs[IRRADIANCE_QUADRATIC_RED_COEF_INDEX], q),\n"
         "                          dot(irradianceSHCoefs[IRRADIANCE_QUADRATIC_GREEN_COEF_INDEX], q),\n"
         "                          dot(irradianceSHCoefs[IRRADIANCE_QUADRATIC_BLUE_COEF_INDEX], q));\n"
         "    vec3 last = irradianceSHCoefs[IRRADIANCE_QUADRATIC_RGB_COEF_INDEX].rgb * (p.x * p.x - p.y * p.y);\n"
         "    return linear + quadratic + last;\n}\n";
}

// A ratio of 0 leaves the colour alone, 0.5 multiplies it by 16.5 and 1 by 32; alpha is untouched.
std::string HdrScaleFunction() {
  return "vec4 HDRScale(vec4 inputColour, float hdrScaleRatio)\n{\n"
         "    return vec4(inputColour.rgb * (1.0 + hdrScaleRatio * 31.0), inputColour.a);\n}\n";
}

// With legacy GLSL, "in" and "out" may stand for varying through macros, which would corrupt
// function parameters that use them as qualifiers. They are therefore undefined before the
// embedded file and defined again after it, so inputs declared later still work. The texel-offset
// path is enabled from a limit of 4 upwards.
std::string GetPointLightIndicesSource(int32_t maxProgramTexelOffset, bool legacyGlsl) {
  std::ostringstream out;
  if (legacyGlsl) out << "#ifdef in\n#undef in\n#endif\n#ifdef out\n#undef out\n#endif\n";
  if (maxProgramTexelOffset > 3) out << "#define POINT_LIGHT_INDICES_USE_TEXEL_OFFSETS\n";
  // The numbers are printed as GLSL float literals: the integer needs the ".0" behind it, while
  // the fractions come out with six digits, as 0.00195312 and 3.05176e-05.
  out << "#define POINT_LIGHT_INDICES_INV_TILE_FINESIZE " << 1.0f / 512.0f << "\n"
      << "#define POINT_LIGHT_INDICES_MAPSQUARE_FINESIZE " << 32768 << ".0\n"
      << "#define POINT_LIGHT_INDICES_INV_MAPSQUARE_FINESIZE " << 1.0f / 32768.0f << "\n"
      << FileLine(kShaderFileSharedPointLightIndicesInc);
  if (legacyGlsl) out << "#define in varying\n#define out varying\n";
  return out.str();
}

// Takes both settings from the current device; the overload with arguments lets a caller name them
// instead.
std::string GetPointLightIndicesSource() {
  const ShadowSamplingCapabilities caps = ShadowSamplingCapabilities::FromDevice();
  return GetPointLightIndicesSource(caps.maxProgramTexelOffset, caps.Legacy());
}

// The caller owns the new source; p and s become its primary and secondary effect masks. The
// switch has no default, so a compiler can warn when a new enumerator lacks a case, and a value
// outside the enum falls through to null.
std::unique_ptr<ShaderSource> MakeSceneSource(SceneSourceClass kind, const EffectMask& p, const EffectMask& s) {
  using namespace scene_sources;
  switch (kind) {
    case SceneSourceClass::ModelGeometryVertex: return std::make_unique<ModelGeometryVertexSource>(p, s);
    case SceneSourceClass::ModelGeometryFragment: return std::make_unique<ModelGeometryFragmentSource>(p, s);
    case SceneSourceClass::ModelGeometryHighlightVertex:
      return std::make_unique<ModelGeometryHighlightVertexSource>(p, s);
    case SceneSourceClass::ModelGeometryHighlightFragment:
      return std::make_unique<ModelGeometryHighlightFragmentSource>(p, s);
    case SceneSourceClass::ModelGeometryNormalVertex: return std::make_unique<ModelGeometryNormalVertexSource>(p, s);
    case SceneSourceClass::ModelGeometryNormalFragment:
      return std::make_unique<ModelGeometryNormalFragmentSource>(p, s);
    case SceneSourceClass::ModelGeometryShadowVertex: return std::make_unique<ModelGeometryShadowVertexSource>(p, s);
    case SceneSourceClass::ModelGeometryShadowFragment:
      return std::make_unique<ModelGeometryShadowFragmentSource>(p, s);
    case SceneSourceClass::ModelBillboardVertex: return std::make_unique<ModelBillboardVertexSource>(p, s);
    case SceneSourceClass::ModelBillboardFragment: return std::make_unique<ModelBillboardFragmentSource>(p, s);
    case SceneSourceClass::SkyBoxVertex: return std::make_unique<SkyBoxVertexSource>(p, s);
    case SceneSourceClass::SkyBoxFragment: return std::make_unique<SkyBoxFragmentSource>(p, s);
    case SceneSourceClass::EnvironmentMapVertex: return std::make_unique<EnvironmentMapVertexSource>(p, s);
    case SceneSourceClass::EnvironmentMapFragment: return std::make_unique<EnvironmentMapFragmentSource>(p, s);
    case SceneSourceClass::CubeMapBlendVertex: return std::make_unique<CubeMapBlendVertexSource>(p, s);
    case SceneSourceClass::CubeMapBlendFragment: return std::make_unique<CubeMapBlendFragmentSource>(p, s);
  }
  return nullptr;
}

}  // namespace hlx
