/*
 * Supplies the GLSL text of each program kind, one source object for each stage, out of a table
 * that is built once and only read afterwards. A caller asks the registry for a kind's vertex or
 * fragment source and calls BuildSource with the effects it wants; the source opens a stream for
 * its stage, adds declarations and a body, and returns the whole text. Some sources shape the text
 * by the requested effects, others ignore them. The two stages of a kind are built separately, so
 * their in and out declarations agree only if both get the same request and name things alike.
 */
#include "render/shaders/ShaderSource.h"

#include <cstring>
#include <utility>

#include "render/shaders/ParticleShaderSources.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShadowCasterShaderSources.h"
#include "render/shaders/TerrainWaterShaderSources.h"

namespace hlx {

// Ids outside 0 to kNamedBits - 1 are dropped silently, among them the -1 that FindEffectId gives
// for an unknown name, so a wrong id shows only as a missing effect.
EffectMask BuildEffectMask(std::initializer_list<int32_t> ids) {
  EffectMask mask;
  for (int32_t id : ids) {
    if (id >= 0 && id < EffectMask::kNamedBits) mask.Set(id);
  }
  return mask;
}

// A linear search with an exact, case-sensitive compare; the lowest matching bit wins. The name
// must not be null, since strcmp reads it.
int32_t FindEffectId(const char* name) {
  for (int32_t bit = 0; bit < EffectMask::kNamedBits; ++bit) {
    const char* candidate = EffectDefineName(bit);
    // A bit may have no define name; it is passed over, as strcmp cannot take null.
    if (candidate != nullptr && std::strcmp(candidate, name) == 0) return bit;
  }
  return -1;
}

namespace {

// Takes the base stream, so both kinds of source stream can be passed. The whole text is returned,
// whatever has been read or written before.
std::string Take(std::stringstream& stream) { return stream.str(); }

// Puts the declarations in front of an embedded file that holds the body, since GLSL needs a name
// declared before its use. Its outputs have to match the inputs of GuiFragmentSource in name, type
// and qualifier, or the link fails.
class GuiVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    // This stream gets the source's two masks and the request as well as the stage, so the
    // requested effects can shape the opening of the text before the first declaration.
    EffectShaderSourceStream s(kVertexStage, primaryEffects, secondaryEffects, requested);
    s << "attribute vec2 aVertexPosition2D;\nattribute vec4 aVertexColour;\nattribute vec2 aTextureUV;\n"
         "attribute vec2 aTextureUVAtlasMin;\nattribute vec2 aTextureUVAtlasExtents;\n"
         "uniform mat4 uProjectionMatrix;\n";
    // With flat the colour is not blended across the triangle: each fragment gets the value of one
    // vertex. The fragment stage tests the same bit for its input.
    if (requested.Has(kEffectVertexColour)) s << "flat out vec4 vColour;\n";
    // The attributes above are declared in every variant, but these outputs exist only with a
    // diffuse map; the fragment side makes the same test.
    if (requested.Has(kEffectDiffuseMap)) {
      s << "out highp vec2 vTextureUV2D;\nflat out highp vec4 vTextureUVAtlasMin_Extents;\n";
    }
    s << ShaderFileStore::GetSource(kShaderFileGUIVs) << "\n";
    return Take(s);
  }
};

// The counterpart of GuiVertexSource. A changed varying has to be changed in both classes, and
// both stages need the same request, or an input is left without its output.
class GuiFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    EffectShaderSourceStream s(kFragmentStage, primaryEffects, secondaryEffects, requested);
    if (requested.Has(kEffectVertexColour)) s << "flat in vec4 vColour;\n";
    // The sampler is declared along with the coordinates, so a variant without a diffuse map has
    // neither.
    if (requested.Has(kEffectDiffuseMap)) {
      s << "in highp vec2 vTextureUV2D;\nflat in highp vec4 vTextureUVAtlasMin_Extents;\n"
           "uniform sampler2D uDiffuseMap;\n";
    }
    s << ShaderFileStore::GetSource(kShaderFileGUIFs) << "\n";
    return Take(s);
  }
};

// Writes its whole body here and uses no embedded file. The stream is given only the stage, so the
// request acts through the one test below and the masks do not shape the text.
class Colour2DVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << "attribute vec2 aVertexPosition2D;\nattribute vec4 aVertexColour;\nuniform mat4 uProjectionMatrix;\n";
    // One flag governs both the declaration and the assignment, so that main does not write an
    // output that was not declared.
    const bool colour = requested.Has(kEffectVertexColour);
    // Not flat, unlike the output of the same name in GuiVertexSource, so this colour is blended
    // across the triangle.
    if (colour) s << "out vec4 vColour;\n";
    s << "void main()\n{\n";
    if (colour) s << "    vColour = aVertexColour;\n";
    // The 2D position goes to the projection with a depth of 1.0, where kTextured2DVertexText uses
    // 0.0; the matrix decides where that lands.
    s << "    gl_Position = uProjectionMatrix * vec4(aVertexPosition2D.x, aVertexPosition2D.y, 1.0, 1.0);\n}\n";
    return Take(s);
  }
};

class Colour2DFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    ShaderSourceStream s(kFragmentStage);
    if (requested.Has(kEffectVertexColour)) s << "in vec4 vColour;\n";
    s << "void main()\n{\n    gl_FragColor = vColour;\n}\n";
    return Take(s);
  }
};

// A text that is the same whatever is requested: the stage's prologue and
// one fixed body.
class FixedTextSource : public ShaderSource {
 public:
  // Only the pointer is kept, so the text has to outlive the source. The registry passes constexpr
  // arrays of static storage, which do.
  FixedTextSource(const EffectMask& primary, const EffectMask& secondary, uint32_t stage, const char* text)
      : ShaderSource(primary, secondary), stage_(stage), text_(text) {}
  // Every request gives the same text, so asking for a further effect from such a source changes
  // nothing. The masks still go to the base class.
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(stage_);
    s << text_;
    return Take(s);
  }

 private:
  uint32_t stage_;
  const char* text_;
};

// Pairs with kTextured2DFragmentText through vTextureUV; renaming it in one text alone breaks the
// link.
constexpr char kTextured2DVertexText[] =
    "attribute vec2 aVertexPosition2D;\nattribute vec2 aTextureUV;\nuniform mat4 uProjectionMatrix;\n"
    "out vec2 vTextureUV;\nvoid main()\n{\n    vTextureUV = aTextureUV;\n"
    "    gl_Position = uProjectionMatrix * vec4(aVertexPosition2D.x, aVertexPosition2D.y, 0.0, 1.0);\n}\n";
constexpr char kTextured2DFragmentText[] =
    "in vec2 vTextureUV;\nuniform sampler2D uColorTexture;\n"
    "void main()\n{\n    gl_FragColor = texture2D(uColorTexture, vTextureUV);\n}\n";
// Its input is the output of VertexColourVertexSource, so name and type have to stay the same in
// both.
constexpr char kVertexColourFragmentText[] =
    "in vec4 vVertexAlbedo;\nvoid main()\n{\n    gl_FragColor = vVertexAlbedo;\n}\n";
// Uses no matrix: x and y are taken as clip space, so a quad from -1 to 1 covers the viewport. The
// second texture coordinate is turned over, so that 0.25 becomes 0.75.
constexpr char kOcclusionDepthVertexText[] =
    "attribute vec3 aVertexPosition;\nattribute vec2 aTextureUV;\nout vec2 vTextureUV;\n"
    "void main()\n{\n    gl_Position = vec4(aVertexPosition.x, aVertexPosition.y, 0.0, 1.0);\n"
    "    vTextureUV = vec2(aTextureUV.x, 1.0 - aTextureUV.y);\n}\n";

// Not a FixedTextSource, because the view transforms block is produced by a call on the stream
// while the text is put together. The request itself is ignored.
class VertexColourVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    // uModelMatrix is declared here, but uViewProjMatrix is not: the text in front of main has to
    // bring it. The block is therefore inserted before main, at global scope, where GLSL allows
    // uniform blocks.
    s << "attribute vec3 aVertexPosition;\nattribute vec4 aVertexColour;\nuniform mat4 uModelMatrix;\n"
      << ViewTransformsBlockText(s) << "out vec4 vVertexAlbedo;\nvoid main()\n{\n"
         "    vec4 worldPosition = uModelMatrix * vec4(aVertexPosition, 1.0);\n"
         "    gl_Position = uViewProjMatrix * worldPosition;\n    vVertexAlbedo = aVertexColour;\n}\n";
    return Take(s);
  }
};

// One vertex text serves the GeometryAwareBlur, Hbao and Ssao kinds, so a change to its outputs
// has to suit the fragment files of all three. It ignores the request.
class SsaoVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << ShaderFileStore::GetSource(kShaderFileSSAOVs) << "\n";
    return Take(s);
  }
};

// An effect-opened fragment text that is one embedded file.
class FileFragmentSource : public ShaderSource {
 public:
  // Keeps the id of the file, not its text; the text is fetched on each BuildSource call.
  FileFragmentSource(const EffectMask& primary, const EffectMask& secondary, int32_t file)
      : ShaderSource(primary, secondary), file_(file) {}
  // The file's text is appended the same way for every request, so variants differ by what the
  // stream writes ahead of it.
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    EffectShaderSourceStream s(kFragmentStage, primaryEffects, secondaryEffects, requested);
    s << ShaderFileStore::GetSource(file_) << "\n";
    return Take(s);
  }

 private:
  int32_t file_;
};

// Reads depth at two points half a texel apart in x and packs each into two channels: the first
// into red and green, the second into blue and alpha.
class OcclusionDepthFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    // The body uses SAMPLER_2D_AUTO_MULTISAMPLE, texture2DMultisample, uViewportLookupScale and
    // PackFloatToVec2 without defining them. They have to come from the opening this stream
    // writes, so a plain ShaderSourceStream cannot simply take its place.
    EffectShaderSourceStream s(kFragmentStage, primaryEffects, secondaryEffects, requested);
    // With uTexelSize.x at 0.01 the second sample lies 0.005 to the right. The clamp keeps a depth
    // of 1.0, the usual cleared value, just below one, so both values are inside the range from 0
    // up to but not including 1 when they are packed.
    s << "uniform vec2 uTexelSize;\nuniform SAMPLER_2D_AUTO_MULTISAMPLE uDepthTexture;\nin vec2 vTextureUV;\n"
         "void main()\n{\n"
         "    float x1 = float(texture2DMultisample(uDepthTexture, vTextureUV, uViewportLookupScale.zw));\n"
         "    float x2 = float(texture2DMultisample(uDepthTexture, vec2(vTextureUV.x + uTexelSize.x * 0.5, "
         "vTextureUV.y), uViewportLookupScale.zw));\n"
         "    x1 = clamp(x1, 0.0, 0.999999);\n    x2 = clamp(x2, 0.0, 0.999999);\n"
         "    gl_FragColor = vec4(PackFloatToVec2(x1), PackFloatToVec2(x2));\n}\n";
    return Take(s);
  }
};

// Owns both stages of a kind. Both pointers are null until the registry fills the entry.
struct RegistryEntry {
  std::unique_ptr<ShaderSource> vertex;
  std::unique_ptr<ShaderSource> fragment;
};

// The table is indexed by the number of the ProgramKind. A kind without a set call keeps null
// pointers, and the getters pass that null on, so a new kind needs its entry here as well as its
// enumerator.
struct Registry {
  RegistryEntry entries[kProgramKindCount];

  // In each source the first mask is the primary one and the second the secondary one. Swapping
  // them still compiles, as both have the same type, so the order needs care when an entry is
  // edited.
  Registry() {
    const EffectMask none;
    // Shared by the fragment stages of Hbao, Ssao and OcclusionDepth; an effect added here reaches
    // all three. GeometryAwareBlur lists the same two effects itself, with one more.
    const EffectMask occlusion = BuildEffectMask({kEffectMsaa, kEffectViewportLookupScale});
    // Replaces the whole entry, so a second call for the same kind would free the first pair. The
    // index is not checked: the kind must be below kProgramKindCount.
    auto set = [this](ProgramKind kind, std::unique_ptr<ShaderSource> v, std::unique_ptr<ShaderSource> f) {
      entries[static_cast<uint32_t>(kind)] = RegistryEntry{std::move(v), std::move(f)};
    };
    set(ProgramKind::VertexColour,
        std::make_unique<VertexColourVertexSource>(BuildEffectMask({kEffectViewTransforms, kEffectVertexColour}), none),
        std::make_unique<FixedTextSource>(BuildEffectMask({kEffectVertexColour}), none, kFragmentStage,
                                          kVertexColourFragmentText));
    set(ProgramKind::Gui,
        std::make_unique<GuiVertexSource>(BuildEffectMask({kEffectVertexTransforms2D}),
                                          BuildEffectMask({kEffectDiffuseMap, kEffectVertexColour})),
        std::make_unique<GuiFragmentSource>(
            none, BuildEffectMask({kEffectDiffuseMap, kEffectGuiMipmap, kEffectVertexColour})));
    set(ProgramKind::Colour2D,
        std::make_unique<Colour2DVertexSource>(BuildEffectMask({kEffectVertexTransforms2D}),
                                               BuildEffectMask({kEffectVertexColour})),
        std::make_unique<Colour2DFragmentSource>(none, BuildEffectMask({kEffectVertexColour})));
    set(ProgramKind::Textured2D, std::make_unique<FixedTextSource>(none, none, kVertexStage, kTextured2DVertexText),
        std::make_unique<FixedTextSource>(none, none, kFragmentStage, kTextured2DFragmentText));
    set(ProgramKind::GeometryAwareBlur, std::make_unique<SsaoVertexSource>(none, none),
        std::make_unique<FileFragmentSource>(
            none, BuildEffectMask({kEffectMsaa, kEffectViewportLookupScale, kEffectBlurVertical}),
            kShaderFileGeometryAwareBlurFs));
    set(ProgramKind::Hbao, std::make_unique<SsaoVertexSource>(none, none),
        std::make_unique<FileFragmentSource>(none, occlusion, kShaderFileHBAOFs));
    set(ProgramKind::Ssao, std::make_unique<SsaoVertexSource>(none, none),
        std::make_unique<FileFragmentSource>(none, occlusion, kShaderFileSSAOFs));
    // Shortens the entries whose two stages both come from MakeSceneSource. The order is vertex
    // class, primary, secondary, then the same three for the fragment stage.
    auto scene = [&set](ProgramKind kind, SceneSourceClass vertex, EffectMask vp, EffectMask vs,
                        SceneSourceClass fragment, EffectMask fp, EffectMask fs) {
      set(kind, MakeSceneSource(vertex, vp, vs), MakeSceneSource(fragment, fp, fs));
    };
    // An effect can differ in rank between the stages: vertex colour is primary in the vertex
    // stage and secondary in the fragment stage. The animation effects are listed only for the
    // vertex stage, and most of the debug effects only for the fragment stage.
    scene(ProgramKind::ModelGeometry, SceneSourceClass::ModelGeometryVertex,
          BuildEffectMask({kEffectSunlightDirectLighting, kEffectViewTransforms, kEffectVertexColour}),
          BuildEffectMask({kEffectGammaCorrectInputs, kEffectDebugVertexBoneColour, kEffectPointLighting,
                           kEffectTextureAlbedoGlobal, kEffectGouraudShading, kEffectLightScattering,
                           kEffectPointLightingVertexData, kEffectFogDistance, kEffectNormalMap, kEffectTextureAtlas,
                           kEffectAnimationVertex, kEffectAnimationColourHsl, kEffectAnimationColourRgb, kEffectTint,
                           kEffectPushToFarPlane, kEffectClipPlane}),
          SceneSourceClass::ModelGeometryFragment,
          BuildEffectMask({kEffectSunlightDirectLighting, kEffectViewTransforms}),
          BuildEffectMask({kEffectDebugWireframe,
                           kEffectDebugAlbedo,
                           kEffectDebugNormals,
                           kEffectDebugTangents,
                           kEffectDebugBitangents,
                           kEffectDebugFresnel,
                           kEffectDebugSunlightShadowCascade,
                           kEffectGammaCorrectInputs,
                           kEffectDebugEmissiveMap,
                           kEffectDebugEmissiveScale,
                           kEffectDebugSpecularMap,
                           kEffectDebugPointLights,
                           kEffectDebugGeometryInstanceColour,
                           kEffectDebugVertexBoneColour,
                           kEffectDebugTexelDensity,
                           kEffectDebugZa7Emissive,
                           kEffectDebugZa7Roughness,
                           kEffectDebugZa7Metalness,
                           kEffectIrradianceLighting,
                           kEffectAmbientLighting,
                           kEffectDiffuseLighting,
                           kEffectSpecularLighting,
                           kEffectAlbedoLighting,
                           kEffectPointLighting,
                           kEffectTextureAlbedoGlobal,
                           kEffectDeferredShadows,
                           kEffectSunlightShadows,
                           kEffectSunlightShadowsCascadeTextureSelection,
                           kEffectSunlightShadowsQualityLow,
                           kEffectSunlightShadowsQualityMed,
                           kEffectSunlightShadowsQualityHigh,
                           kEffectSunlightShadowsQualityUltra,
                           kEffectTranslucentShadows,
                           kEffectGouraudShading,
                           kEffectCaustics,
                           kEffectCausticsOverwater,
                           kEffectLightScattering,
                           kEffectSkyBoxLightScattering,
                           kEffectVolumetricScattering,
                           kEffectGlobalEnvironmentMapping,
                           kEffectViewportMap,
                           kEffectPointLightingVertexData,
                           kEffectFogDistance,
                           kEffectZa7Material,
                           kEffectNormalMap,
                           kEffectPerFragmentTangents,
                           kEffectTextureAtlas,
                           kEffectHdrScale,
                           kEffectTextureAlphaUsage,
                           kEffectAlphaEnabled,
                           kEffectCompressedNormals,
                           kEffectEtcChannelSwizzle,
                           kEffectVertexColour,
                           kEffectTint,
                           kEffectPushToFarPlane,
                           kEffectClipPlane,
                           kEffectMsaa,
                           kEffectForceOpaque,
                           kEffectViewportLookupScale,
                           kEffectRefraction,
                           kEffectSsao,
                           kEffectStippleClipPlaneFade,
                           kEffectStippleTransparencyCutout}));
    // Atlas, alpha and vertex colour are in the secondary masks of both stages, while the vertex
    // animation and the push to the far plane concern the vertex stage alone.
    scene(ProgramKind::ModelGeometryHighlight, SceneSourceClass::ModelGeometryHighlightVertex,
          BuildEffectMask({kEffectViewTransforms}),
          BuildEffectMask({kEffectTextureAtlas, kEffectAlphaEnabled, kEffectAnimationVertex, kEffectVertexColour,
                           kEffectPushToFarPlane}),
          SceneSourceClass::ModelGeometryHighlightFragment, BuildEffectMask({kEffectViewTransforms}),
          BuildEffectMask({kEffectTextureAlbedoGlobal, kEffectZa7Material, kEffectPerFragmentTangents,
                           kEffectTextureAtlas, kEffectAlphaEnabled, kEffectVertexColour, kEffectViewportLookupScale}));
    // The masks of ModelGeometryHighlight with the normal map added to both stages, and with
    // compressed normals, the channel swizzle and the two stipple effects added to the fragment
    // stage.
    scene(ProgramKind::ModelGeometryNormal, SceneSourceClass::ModelGeometryNormalVertex,
          BuildEffectMask({kEffectViewTransforms}),
          BuildEffectMask({kEffectNormalMap, kEffectTextureAtlas, kEffectAlphaEnabled, kEffectAnimationVertex,
                           kEffectVertexColour, kEffectPushToFarPlane}),
          SceneSourceClass::ModelGeometryNormalFragment, BuildEffectMask({kEffectViewTransforms}),
          BuildEffectMask({kEffectTextureAlbedoGlobal, kEffectZa7Material, kEffectNormalMap, kEffectPerFragmentTangents,
                           kEffectTextureAtlas, kEffectAlphaEnabled, kEffectCompressedNormals, kEffectEtcChannelSwizzle,
                           kEffectVertexColour, kEffectViewportLookupScale, kEffectStippleClipPlaneFade,
                           kEffectStippleTransparencyCutout}));
    // View transforms are a secondary effect here, where the three model kinds above have them as
    // primary. The fragment stage does not list them at all.
    scene(ProgramKind::ModelGeometryShadow, SceneSourceClass::ModelGeometryShadowVertex, none,
          BuildEffectMask(
              {kEffectTextureAtlas, kEffectAlphaEnabled, kEffectAnimationVertex, kEffectViewTransforms, kEffectVertexColour}),
          SceneSourceClass::ModelGeometryShadowFragment, none,
          BuildEffectMask(
              {kEffectZa7Material, kEffectTextureAtlas, kEffectTextureAlphaUsage, kEffectAlphaEnabled, kEffectVertexColour}));
    // The only entry with the billboard animation and low precision effects, both in the vertex
    // stage. The colour animations are vertex effects too, as in ModelGeometry.
    scene(ProgramKind::ModelBillboard, SceneSourceClass::ModelBillboardVertex, BuildEffectMask({kEffectViewTransforms}),
          BuildEffectMask({kEffectLowPrecision, kEffectSunlightDirectLighting, kEffectLightScattering,
                           kEffectFogDistance, kEffectAnimationVertex, kEffectAnimationBillboard,
                           kEffectAnimationColourHsl, kEffectAnimationColourRgb, kEffectPushToFarPlane}),
          SceneSourceClass::ModelBillboardFragment, none,
          BuildEffectMask({kEffectSunlightDirectLighting, kEffectLightScattering, kEffectFogDistance,
                           kEffectZa7Material, kEffectHdrScale, kEffectEtcChannelSwizzle}));
    // Both vertex masks are empty; what varies in the sky box is listed for the fragment stage,
    // including the scattering effect that ModelGeometry's fragment stage also lists.
    scene(ProgramKind::SkyBox, SceneSourceClass::SkyBoxVertex, none, none, SceneSourceClass::SkyBoxFragment, none,
          BuildEffectMask({kEffectSunlightDirectLighting, kEffectLightScattering, kEffectSkyBoxLightScattering,
                           kEffectFogDistance, kEffectSkyBoxTransition}));
    // kEffectIrradiance is a different id from the kEffectIrradianceLighting listed for the
    // ModelGeometry and Terrain kinds; requesting one does not set the other.
    scene(ProgramKind::EnvironmentMap, SceneSourceClass::EnvironmentMapVertex, BuildEffectMask({kEffectViewTransforms}),
          BuildEffectMask({kEffectAnimationVertex}), SceneSourceClass::EnvironmentMapFragment, none,
          BuildEffectMask({kEffectIrradiance}));
    // All four masks are empty, so this kind lists no effects in either stage.
    scene(ProgramKind::CubeMapBlend, SceneSourceClass::CubeMapBlendVertex, none, none,
          SceneSourceClass::CubeMapBlendFragment, none, none);
    set(ProgramKind::Terrain,
        MakeTerrainWaterSource(
            TerrainWaterSourceClass::TerrainVertex, BuildEffectMask({kEffectViewTransforms}),
            BuildEffectMask({kEffectSunlightDirectLighting, kEffectSunlightShadows, kEffectIrradianceLighting,
                             kEffectLightScattering, kEffectFogDistance, kEffectNormalMap, kEffectTextureAtlas,
                             kEffectDebugNormals, kEffectGammaCorrectInputs})),
        MakeTerrainWaterSource(TerrainWaterSourceClass::TerrainFragment, BuildEffectMask({kEffectViewTransforms}),
                               BuildEffectMask({kEffectDebugAlbedo,
                                                kEffectDebugNormals,
                                                kEffectDebugSunlightShadowCascade,
                                                kEffectDebugTexelDensity,
                                                kEffectDebugTerrainSpecularMax,
                                                kEffectTerrainSingleMaterial,
                                                kEffectGammaCorrectInputs,
                                                kEffectIrradianceLighting,
                                                kEffectPointLighting,
                                                kEffectDeferredShadows,
                                                kEffectSunlightDirectLighting,
                                                kEffectSunlightShadows,
                                                kEffectSunlightShadowsCascadeTextureSelection,
                                                kEffectSunlightShadowsQualityLow,
                                                kEffectSunlightShadowsQualityMed,
                                                kEffectSunlightShadowsQualityHigh,
                                                kEffectSunlightShadowsQualityUltra,
                                                kEffectTranslucentShadows,
                                                kEffectCaustics,
                                                kEffectLightScattering,
                                                kEffectViewportMap,
                                                kEffectFogDistance,
                                                kEffectZa7Material,
                                                kEffectNormalMap,
                                                kEffectTextureAtlas,
                                                kEffectHdrScale,
                                                kEffectCompressedNormals,
                                                kEffectEtcChannelSwizzle,
                                                kEffectVertexColour,
                                                kEffectClipPlane,
                                                kEffectMsaa,
                                                kEffectViewportLookupScale,
                                                kEffectSsao,
                                                kEffectStippleClipPlaneFade})));
    set(ProgramKind::TerrainNormal,
        MakeTerrainWaterSource(TerrainWaterSourceClass::TerrainNormalVertex, BuildEffectMask({kEffectViewTransforms}),
                               BuildEffectMask({kEffectNormalMap, kEffectTextureAtlas})),
        MakeTerrainWaterSource(
            TerrainWaterSourceClass::TerrainNormalFragment, BuildEffectMask({kEffectViewTransforms}),
            BuildEffectMask({kEffectZa7Material, kEffectNormalMap, kEffectTextureAtlas, kEffectCompressedNormals,
                             kEffectEtcChannelSwizzle, kEffectViewportLookupScale, kEffectStippleClipPlaneFade})));
    set(ProgramKind::Water,
        MakeTerrainWaterSource(
            TerrainWaterSourceClass::WaterVertex, BuildEffectMask({kEffectViewTransforms}),
            BuildEffectMask({kEffectSunlightDirectLighting, kEffectSunlightShadows, kEffectLightScattering,
                             kEffectFogDistance, kEffectClipPlane, kEffectClipPlaneClamp, kEffectCausticsCompute,
                             kEffectCausticsStencil})),
        MakeTerrainWaterSource(TerrainWaterSourceClass::WaterFragment, BuildEffectMask({kEffectViewTransforms}),
                               BuildEffectMask({kEffectDebugAlbedo,
                                                kEffectDebugNormals,
                                                kEffectDebugSunlightShadowCascade,
                                                kEffectSunlightDirectLighting,
                                                kEffectSunlightShadows,
                                                kEffectSunlightShadowsQualityLow,
                                                kEffectSunlightShadowsQualityMed,
                                                kEffectSunlightShadowsQualityHigh,
                                                kEffectSunlightShadowsQualityUltra,
                                                kEffectSpecularLighting,
                                                kEffectLightScattering,
                                                kEffectGlobalEnvironmentMapping,
                                                kEffectFogDistance,
                                                kEffectFogDepth,
                                                kEffectClipPlane,
                                                kEffectClipPlaneClamp,
                                                kEffectWaterNormalMaps,
                                                kEffectWaterDiffuseMaps,
                                                kEffectWaterFoamMap,
                                                kEffectWaterExtinction,
                                                kEffectReflection,
                                                kEffectRefraction,
                                                kEffectCausticsStencil,
                                                kEffectViewportLookupScale})));
    set(ProgramKind::Particle,
        MakeParticleSource(ParticleSourceClass::ParticleVertex, BuildEffectMask({kEffectViewTransforms}),
                           BuildEffectMask({kEffectSunlightDirectLighting, kEffectLightScattering, kEffectFogDistance,
                                            kEffectGammaCorrectInputs, kEffectSoftParticles})),
        MakeParticleSource(ParticleSourceClass::ParticleFragment, BuildEffectMask({kEffectViewTransforms}),
                           BuildEffectMask({kEffectSunlightDirectLighting, kEffectLightScattering, kEffectFogDistance,
                                            kEffectZa7Material, kEffectHdrScale, kEffectClipPlane, kEffectSoftParticles,
                                            kEffectRefraction, kEffectEtcChannelSwizzle})));
    set(ProgramKind::ParticleShadow,
        MakeParticleSource(ParticleSourceClass::ParticleShadowVertex, BuildEffectMask({kEffectViewTransforms}), none),
        MakeParticleSource(ParticleSourceClass::ParticleShadowFragment, none, BuildEffectMask({kEffectZa7Material})));
    set(ProgramKind::ShadowDepth,
        MakeShadowSource(ShadowSourceClass::ShadowDepthVertex, BuildEffectMask({kEffectViewTransforms}), none),
        MakeShadowSource(ShadowSourceClass::ShadowDepthFragment, none, none));
    set(ProgramKind::ShadowCascadeSelection,
        MakeShadowSource(ShadowSourceClass::ShadowCascadeSelectionVertex, none, none),
        MakeShadowSource(ShadowSourceClass::ShadowCascadeSelectionFragment, none, none));
    set(ProgramKind::DeferredShadows, MakeShadowSource(ShadowSourceClass::DeferredShadowsVertex, none, none),
        MakeShadowSource(ShadowSourceClass::DeferredShadowsFragment, BuildEffectMask({kEffectViewTransforms}),
                         BuildEffectMask({kEffectDebugSunlightShadowCascade, kEffectSunlightDirectLighting,
                                          kEffectSunlightShadows, kEffectSunlightShadowsCascadeTextureSelection,
                                          kEffectSunlightShadowsQualityLow, kEffectSunlightShadowsQualityMed,
                                          kEffectSunlightShadowsQualityHigh, kEffectSunlightShadowsQualityUltra,
                                          kEffectTranslucentShadows, kEffectMsaa, kEffectViewportLookupScale})));
    set(ProgramKind::OcclusionDepth,
        std::make_unique<FixedTextSource>(none, none, kVertexStage, kOcclusionDepthVertexText),
        std::make_unique<OcclusionDepthFragmentSource>(none, occlusion));
  }
};

// The table is built on the first call, and C++ makes other threads that arrive meanwhile wait for
// it. Being const and static, it is not changed afterwards, and the pointers handed out from it
// stay valid until the program exits.
const Registry& GetRegistry() {
  static const Registry registry;
  return registry;
}

}  // namespace

// The caller gets a pointer it does not own and must not delete. Null comes back for a kind out of
// range; as the number is unsigned, a -1 cast to it becomes 4294967295 and is caught by the same
// test.
const ShaderSource* ShaderProgramRegistry::GetVertexSource(uint32_t kind) {
  if (kind >= kProgramKindCount) return nullptr;
  return GetRegistry().entries[kind].vertex.get();
}

const ShaderSource* ShaderProgramRegistry::GetFragmentSource(uint32_t kind) {
  // Tested before the registry is touched, so a bad kind neither reads past the array nor causes
  // the table to be built.
  if (kind >= kProgramKindCount) return nullptr;
  return GetRegistry().entries[kind].fragment.get();
}

// Belongs to no program kind and takes no effects. Positions pass through unchanged, so they have
// to be in clip space already, and a fragment text used with it has to declare vTexCoord as a vec2
// input.
std::string GetSharedVertexSource() {
  ShaderSourceStream s(kVertexStage);
  // The attribute names differ from those of the other texts here. ShaderProgram binds locations
  // by name in the order of its list, so a program using this text has to list aPos and aTexCoord;
  // with aPos first it gets location 0. The texture coordinate is not turned over, unlike in
  // kOcclusionDepthVertexText.
  s << "attribute vec3 aPos;\nattribute vec2 aTexCoord;\nout vec2 vTexCoord;\n"
       "void main()\n{\n    vTexCoord = aTexCoord;\n    gl_Position = vec4(aPos.x, aPos.y, aPos.z, 1.0);\n}\n";
  return s.str();
}

}  // namespace hlx
