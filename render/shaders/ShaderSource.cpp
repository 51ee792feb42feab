#include "render/shaders/ShaderSource.h"

#include <cstring>
#include <utility>

#include "render/shaders/ParticleShaderSources.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShadowCasterShaderSources.h"
#include "render/shaders/TerrainWaterShaderSources.h"

namespace hlx {

EffectMask BuildEffectMask(std::initializer_list<int32_t> ids) {
  EffectMask mask;
  for (int32_t id : ids) {
    if (id >= 0 && id < EffectMask::kNamedBits) mask.Set(id);
  }
  return mask;
}

int32_t FindEffectId(const char* name) {
  for (int32_t bit = 0; bit < EffectMask::kNamedBits; ++bit) {
    const char* candidate = EffectDefineName(bit);
    if (candidate != nullptr && std::strcmp(candidate, name) == 0) return bit;
  }
  return -1;
}

namespace {

constexpr int32_t kGuiFragmentFile = 20;
constexpr int32_t kGuiVertexFile = 21;
constexpr int32_t kGeometryAwareBlurFile = 23;
constexpr int32_t kHbaoFile = 24;
constexpr int32_t kSsaoFragmentFile = 47;
constexpr int32_t kSsaoVertexFile = 48;

std::string Take(std::stringstream& stream) { return stream.str(); }

class GuiVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    EffectShaderSourceStream s(kVertexStage, primaryEffects, secondaryEffects, requested);
    s << "attribute vec2 aVertexPosition2D;\nattribute vec4 aVertexColour;\nattribute vec2 aTextureUV;\n"
         "attribute vec2 aTextureUVAtlasMin;\nattribute vec2 aTextureUVAtlasExtents;\n"
         "uniform mat4 uProjectionMatrix;\n";
    if (requested.Has(kEffectVertexColour)) s << "flat out vec4 vColour;\n";
    if (requested.Has(kEffectDiffuseMap)) {
      s << "out highp vec2 vTextureUV2D;\nflat out highp vec4 vTextureUVAtlasMin_Extents;\n";
    }
    s << ShaderFileStore::GetSource(kGuiVertexFile) << "\n";
    return Take(s);
  }
};

class GuiFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    EffectShaderSourceStream s(kFragmentStage, primaryEffects, secondaryEffects, requested);
    if (requested.Has(kEffectVertexColour)) s << "flat in vec4 vColour;\n";
    if (requested.Has(kEffectDiffuseMap)) {
      s << "in highp vec2 vTextureUV2D;\nflat in highp vec4 vTextureUVAtlasMin_Extents;\n"
           "uniform sampler2D uDiffuseMap;\n";
    }
    s << ShaderFileStore::GetSource(kGuiFragmentFile) << "\n";
    return Take(s);
  }
};

class Colour2DVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << "attribute vec2 aVertexPosition2D;\nattribute vec4 aVertexColour;\nuniform mat4 uProjectionMatrix;\n";
    const bool colour = requested.Has(kEffectVertexColour);
    if (colour) s << "out vec4 vColour;\n";
    s << "void main()\n{\n";
    if (colour) s << "    vColour = aVertexColour;\n";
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

class Textured2DVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << "attribute vec2 aVertexPosition2D;\nattribute vec2 aTextureUV;\nuniform mat4 uProjectionMatrix;\n"
         "out vec2 vTextureUV;\nvoid main()\n{\n    vTextureUV = aTextureUV;\n"
         "    gl_Position = uProjectionMatrix * vec4(aVertexPosition2D.x, aVertexPosition2D.y, 0.0, 1.0);\n}\n";
    return Take(s);
  }
};

class Textured2DFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kFragmentStage);
    s << "in vec2 vTextureUV;\nuniform sampler2D uColorTexture;\n"
         "void main()\n{\n    gl_FragColor = texture2D(uColorTexture, vTextureUV);\n}\n";
    return Take(s);
  }
};

class VertexColourVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    // Inside a real block the members take no storage qualifier; without
    // blocks they are plain uniforms.
    const char* member = s.Options().uniformBuffers && s.Options().AtLeast(1, 40) ? "" : "uniform ";
    s << "attribute vec3 aVertexPosition;\nattribute vec4 aVertexColour;\nuniform mat4 uModelMatrix;\n"
      << "UNIFORM_BUFFER_BEGIN(ViewTransforms)\n" << member << "highp vec3 uCameraPosition;\n" << member
      << "highp mat4 uViewMatrix;\n" << member << "highp mat4 uProjectionMatrix;\n" << member
      << "highp mat4 uViewProjMatrix;\n" << member << "highp vec4 uZBufferParams;\nUNIFORM_BUFFER_END\n"
      << "out vec4 vVertexAlbedo;\nvoid main()\n{\n"
         "    vec4 worldPosition = uModelMatrix * vec4(aVertexPosition, 1.0);\n"
         "    gl_Position = uViewProjMatrix * worldPosition;\n    vVertexAlbedo = aVertexColour;\n}\n";
    return Take(s);
  }
};

class VertexColourFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kFragmentStage);
    s << "in vec4 vVertexAlbedo;\nvoid main()\n{\n    gl_FragColor = vVertexAlbedo;\n}\n";
    return Take(s);
  }
};

class SsaoVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << ShaderFileStore::GetSource(kSsaoVertexFile) << "\n";
    return Take(s);
  }
};

// An effect-opened fragment text that is one embedded file.
class FileFragmentSource : public ShaderSource {
 public:
  FileFragmentSource(const EffectMask& primary, const EffectMask& secondary, int32_t file)
      : ShaderSource(primary, secondary), file_(file) {}
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    EffectShaderSourceStream s(kFragmentStage, primaryEffects, secondaryEffects, requested);
    s << ShaderFileStore::GetSource(file_) << "\n";
    return Take(s);
  }

 private:
  int32_t file_;
};

class OcclusionDepthVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << "attribute vec3 aVertexPosition;\nattribute vec2 aTextureUV;\nout vec2 vTextureUV;\n"
         "void main()\n{\n    gl_Position = vec4(aVertexPosition.x, aVertexPosition.y, 0.0, 1.0);\n"
         "    vTextureUV = vec2(aTextureUV.x, 1.0 - aTextureUV.y);\n}\n";
    return Take(s);
  }
};

class OcclusionDepthFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const override {
    EffectShaderSourceStream s(kFragmentStage, primaryEffects, secondaryEffects, requested);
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

// The set of the named effects (every name is one of the define table's).
EffectMask Effects(std::initializer_list<const char*> names) {
  EffectMask mask;
  for (const char* name : names) {
    const int32_t id = FindEffectId(name);
    if (id >= 0) mask.Set(id);
  }
  return mask;
}

struct RegistryEntry {
  std::unique_ptr<ShaderSource> vertex;
  std::unique_ptr<ShaderSource> fragment;
};

struct Registry {
  RegistryEntry entries[kProgramKindCount];

  Registry() {
    const EffectMask none;
    const int32_t msaa = FindEffectId("MSAA");
    const int32_t lookupScale = FindEffectId("VIEWPORTLOOKUPSCALE");
    const int32_t blurVertical = FindEffectId("BLUR_VERTICAL");
    const EffectMask occlusion = BuildEffectMask({msaa, lookupScale});
    auto set = [this](ProgramKind kind, std::unique_ptr<ShaderSource> v, std::unique_ptr<ShaderSource> f) {
      entries[static_cast<uint32_t>(kind)] = RegistryEntry{std::move(v), std::move(f)};
    };
    const int32_t viewTransforms = FindEffectId("VIEW_TRANSFORMS");
    set(ProgramKind::VertexColour,
        std::make_unique<VertexColourVertexSource>(BuildEffectMask({viewTransforms, kEffectVertexColour}), none),
        std::make_unique<VertexColourFragmentSource>(BuildEffectMask({kEffectVertexColour}), none));
    set(ProgramKind::Gui,
        std::make_unique<GuiVertexSource>(BuildEffectMask({kEffectVertexTransforms2D}),
                                          BuildEffectMask({kEffectDiffuseMap, kEffectVertexColour})),
        std::make_unique<GuiFragmentSource>(
            none, BuildEffectMask({kEffectDiffuseMap, kEffectGuiMipmap, kEffectVertexColour})));
    set(ProgramKind::Colour2D,
        std::make_unique<Colour2DVertexSource>(BuildEffectMask({kEffectVertexTransforms2D}),
                                               BuildEffectMask({kEffectVertexColour})),
        std::make_unique<Colour2DFragmentSource>(none, BuildEffectMask({kEffectVertexColour})));
    set(ProgramKind::Textured2D, std::make_unique<Textured2DVertexSource>(none, none),
        std::make_unique<Textured2DFragmentSource>(none, none));
    set(ProgramKind::GeometryAwareBlur, std::make_unique<SsaoVertexSource>(none, none),
        std::make_unique<FileFragmentSource>(none, BuildEffectMask({msaa, lookupScale, blurVertical}),
                                             kGeometryAwareBlurFile));
    set(ProgramKind::Hbao, std::make_unique<SsaoVertexSource>(none, none),
        std::make_unique<FileFragmentSource>(none, occlusion, kHbaoFile));
    set(ProgramKind::Ssao, std::make_unique<SsaoVertexSource>(none, none),
        std::make_unique<FileFragmentSource>(none, occlusion, kSsaoFragmentFile));
    auto scene = [&set](ProgramKind kind, SceneSourceClass vertex, EffectMask vp, EffectMask vs,
                        SceneSourceClass fragment, EffectMask fp, EffectMask fs) {
      set(kind, MakeSceneSource(vertex, vp, vs), MakeSceneSource(fragment, fp, fs));
    };
    scene(ProgramKind::ModelGeometry, SceneSourceClass::ModelGeometryVertex,
          Effects({"SUNLIGHT_DIRECT_LIGHTING", "VIEW_TRANSFORMS", "VERTEX_COLOUR"}),
          Effects({"GAMMA_CORRECT_INPUTS", "DEBUG_VERTEX_BONE_COLOUR", "POINT_LIGHTING", "TEXTURE_ALBEDO_GLOBAL",
                   "GOURAUD_SHADING", "LIGHT_SCATTERING", "POINT_LIGHTING_VERTEX_DATA", "FOG_DISTANCE", "NORMAL_MAP",
                   "TEXTURE_ATLAS", "ANIMATION_VERTEX", "ANIMATION_COLOUR_HSL", "ANIMATION_COLOUR_RGB", "TINT",
                   "PUSH_TO_FARPLANE", "CLIP_PLANE"}),
          SceneSourceClass::ModelGeometryFragment, Effects({"SUNLIGHT_DIRECT_LIGHTING", "VIEW_TRANSFORMS"}),
          Effects({"DEBUG_WIREFRAME",
                   "DEBUG_ALBEDO",
                   "DEBUG_NORMALS",
                   "DEBUG_TANGENTS",
                   "DEBUG_BITANGENTS",
                   "DEBUG_FRESNEL",
                   "DEBUG_SUNLIGHT_SHADOW_CASCADE",
                   "GAMMA_CORRECT_INPUTS",
                   "DEBUG_EMISSIVE_MAP",
                   "DEBUG_EMISSIVE_SCALE",
                   "DEBUG_SPECULAR_MAP",
                   "DEBUG_POINTLIGHTS",
                   "DEBUG_GEOMETRY_INSTANCE_COLOUR",
                   "DEBUG_VERTEX_BONE_COLOUR",
                   "DEBUG_TEXEL_DENSITY",
                   "DEBUG_ZA7_EMISSIVE",
                   "DEBUG_ZA7_ROUGHNESS",
                   "DEBUG_ZA7_METALNESS",
                   "IRRADIANCE_LIGHTING",
                   "AMBIENT_LIGHTING",
                   "DIFFUSE_LIGHTING",
                   "SPECULAR_LIGHTING",
                   "ALBEDO_LIGHTING",
                   "POINT_LIGHTING",
                   "TEXTURE_ALBEDO_GLOBAL",
                   "DEFERRED_SHADOWS",
                   "SUNLIGHT_SHADOWS",
                   "SUNLIGHT_SHADOWS_CASCADE_TEXTURE_SELECTION",
                   "SUNLIGHT_SHADOWS_QUALITY_LOW",
                   "SUNLIGHT_SHADOWS_QUALITY_MED",
                   "SUNLIGHT_SHADOWS_QUALITY_HIGH",
                   "SUNLIGHT_SHADOWS_QUALITY_ULTRA",
                   "TRANSLUCENT_SHADOWS",
                   "GOURAUD_SHADING",
                   "CAUSTICS",
                   "CAUSTICS_OVERWATER",
                   "LIGHT_SCATTERING",
                   "SKYBOX_LIGHT_SCATTERING",
                   "VOLUMETRIC_SCATTERING",
                   "GLOBAL_ENVIRONMENTMAPPING",
                   "VIEWPORTMAP",
                   "POINT_LIGHTING_VERTEX_DATA",
                   "FOG_DISTANCE",
                   "ZA7_MATERIAL",
                   "NORMAL_MAP",
                   "PER_FRAGMENT_TANGENTS",
                   "TEXTURE_ATLAS",
                   "HDR_SCALE",
                   "TEXTURE_ALPHA_USAGE",
                   "ALPHA_ENABLED",
                   "COMPRESSED_NORMALS",
                   "ETC_CHANNEL_SWIZZLE",
                   "VERTEX_COLOUR",
                   "TINT",
                   "PUSH_TO_FARPLANE",
                   "CLIP_PLANE",
                   "MSAA",
                   "FORCE_OPAQUE",
                   "VIEWPORTLOOKUPSCALE",
                   "REFRACTION",
                   "SSAO",
                   "STIPPLE_CLIP_PLANE_FADE",
                   "STIPPLE_TRANSPARENCY_CUTOUT"}));
    scene(ProgramKind::ModelGeometryHighlight, SceneSourceClass::ModelGeometryHighlightVertex,
          Effects({"VIEW_TRANSFORMS"}),
          Effects({"TEXTURE_ATLAS", "ALPHA_ENABLED", "ANIMATION_VERTEX", "VERTEX_COLOUR", "PUSH_TO_FARPLANE"}),
          SceneSourceClass::ModelGeometryHighlightFragment, Effects({"VIEW_TRANSFORMS"}),
          Effects({"TEXTURE_ALBEDO_GLOBAL", "ZA7_MATERIAL", "PER_FRAGMENT_TANGENTS", "TEXTURE_ATLAS", "ALPHA_ENABLED",
                   "VERTEX_COLOUR", "VIEWPORTLOOKUPSCALE"}));
    scene(ProgramKind::ModelGeometryNormal, SceneSourceClass::ModelGeometryNormalVertex, Effects({"VIEW_TRANSFORMS"}),
          Effects({"NORMAL_MAP", "TEXTURE_ATLAS", "ALPHA_ENABLED", "ANIMATION_VERTEX", "VERTEX_COLOUR",
                   "PUSH_TO_FARPLANE"}),
          SceneSourceClass::ModelGeometryNormalFragment, Effects({"VIEW_TRANSFORMS"}),
          Effects({"TEXTURE_ALBEDO_GLOBAL", "ZA7_MATERIAL", "NORMAL_MAP", "PER_FRAGMENT_TANGENTS", "TEXTURE_ATLAS",
                   "ALPHA_ENABLED", "COMPRESSED_NORMALS", "ETC_CHANNEL_SWIZZLE", "VERTEX_COLOUR",
                   "VIEWPORTLOOKUPSCALE", "STIPPLE_CLIP_PLANE_FADE", "STIPPLE_TRANSPARENCY_CUTOUT"}));
    scene(ProgramKind::ModelBillboard, SceneSourceClass::ModelBillboardVertex, Effects({"VIEW_TRANSFORMS"}),
          Effects({"LOW_PRECISION", "SUNLIGHT_DIRECT_LIGHTING", "LIGHT_SCATTERING", "FOG_DISTANCE", "ANIMATION_VERTEX",
                   "ANIMATION_BILLBOARD", "ANIMATION_COLOUR_HSL", "ANIMATION_COLOUR_RGB", "PUSH_TO_FARPLANE"}),
          SceneSourceClass::ModelBillboardFragment, none,
          Effects({"SUNLIGHT_DIRECT_LIGHTING", "LIGHT_SCATTERING", "FOG_DISTANCE", "ZA7_MATERIAL", "HDR_SCALE",
                   "ETC_CHANNEL_SWIZZLE"}));
    scene(ProgramKind::SkyBox, SceneSourceClass::SkyBoxVertex, none, none, SceneSourceClass::SkyBoxFragment, none,
          Effects({"SUNLIGHT_DIRECT_LIGHTING", "LIGHT_SCATTERING", "SKYBOX_LIGHT_SCATTERING", "FOG_DISTANCE",
                   "SKYBOX_TRANSITION"}));
    scene(ProgramKind::EnvironmentMap, SceneSourceClass::EnvironmentMapVertex, Effects({"VIEW_TRANSFORMS"}),
          Effects({"ANIMATION_VERTEX"}), SceneSourceClass::EnvironmentMapFragment, none, Effects({"IRRADIANCE"}));
    scene(ProgramKind::CubeMapBlend, SceneSourceClass::CubeMapBlendVertex, none, none,
          SceneSourceClass::CubeMapBlendFragment, none, none);
    set(ProgramKind::Terrain,
        MakeTerrainWaterSource(TerrainWaterSourceClass::TerrainVertex, Effects({"VIEW_TRANSFORMS"}),
                          Effects({"SUNLIGHT_DIRECT_LIGHTING", "SUNLIGHT_SHADOWS", "IRRADIANCE_LIGHTING",
                                   "LIGHT_SCATTERING", "FOG_DISTANCE", "NORMAL_MAP", "TEXTURE_ATLAS", "DEBUG_NORMALS",
                                   "GAMMA_CORRECT_INPUTS"})),
        MakeTerrainWaterSource(TerrainWaterSourceClass::TerrainFragment, Effects({"VIEW_TRANSFORMS"}),
                          Effects({"DEBUG_ALBEDO", "DEBUG_NORMALS", "DEBUG_SUNLIGHT_SHADOW_CASCADE",
                                   "DEBUG_TEXEL_DENSITY", "DEBUG_TERRAIN_SPECULAR_MAX", "GAMMA_CORRECT_INPUTS",
                                   "IRRADIANCE_LIGHTING", "POINT_LIGHTING", "DEFERRED_SHADOWS",
                                   "SUNLIGHT_DIRECT_LIGHTING", "SUNLIGHT_SHADOWS",
                                   "SUNLIGHT_SHADOWS_CASCADE_TEXTURE_SELECTION", "SUNLIGHT_SHADOWS_QUALITY_LOW",
                                   "SUNLIGHT_SHADOWS_QUALITY_MED", "SUNLIGHT_SHADOWS_QUALITY_HIGH",
                                   "SUNLIGHT_SHADOWS_QUALITY_ULTRA", "TRANSLUCENT_SHADOWS", "CAUSTICS",
                                   "LIGHT_SCATTERING", "VIEWPORTMAP", "FOG_DISTANCE", "ZA7_MATERIAL", "NORMAL_MAP",
                                   "TEXTURE_ATLAS", "HDR_SCALE", "COMPRESSED_NORMALS", "ETC_CHANNEL_SWIZZLE",
                                   "VERTEX_COLOUR", "CLIP_PLANE", "MSAA", "VIEWPORTLOOKUPSCALE", "SSAO",
                                   "STIPPLE_CLIP_PLANE_FADE"})));
    set(ProgramKind::TerrainNormal,
        MakeTerrainWaterSource(TerrainWaterSourceClass::TerrainNormalVertex, Effects({"VIEW_TRANSFORMS"}),
                          Effects({"NORMAL_MAP", "TEXTURE_ATLAS"})),
        MakeTerrainWaterSource(TerrainWaterSourceClass::TerrainNormalFragment, Effects({"VIEW_TRANSFORMS"}),
                          Effects({"ZA7_MATERIAL", "NORMAL_MAP", "TEXTURE_ATLAS", "COMPRESSED_NORMALS",
                                   "ETC_CHANNEL_SWIZZLE", "VIEWPORTLOOKUPSCALE", "STIPPLE_CLIP_PLANE_FADE"})));
    set(ProgramKind::Water,
        MakeTerrainWaterSource(TerrainWaterSourceClass::WaterVertex, Effects({"VIEW_TRANSFORMS"}),
                               Effects({"SUNLIGHT_DIRECT_LIGHTING", "SUNLIGHT_SHADOWS", "LIGHT_SCATTERING",
                                        "FOG_DISTANCE", "CLIP_PLANE", "CLIP_PLANE_CLAMP", "CAUSTICS_COMPUTE",
                                        "CAUSTICS_STENCIL"})),
        MakeTerrainWaterSource(TerrainWaterSourceClass::WaterFragment, Effects({"VIEW_TRANSFORMS"}),
                               Effects({"DEBUG_ALBEDO", "DEBUG_NORMALS", "DEBUG_SUNLIGHT_SHADOW_CASCADE",
                                        "SUNLIGHT_DIRECT_LIGHTING", "SUNLIGHT_SHADOWS", "SUNLIGHT_SHADOWS_QUALITY_LOW",
                                        "SUNLIGHT_SHADOWS_QUALITY_MED", "SUNLIGHT_SHADOWS_QUALITY_HIGH",
                                        "SUNLIGHT_SHADOWS_QUALITY_ULTRA", "SPECULAR_LIGHTING", "LIGHT_SCATTERING",
                                        "GLOBAL_ENVIRONMENTMAPPING", "FOG_DISTANCE", "FOG_DEPTH", "CLIP_PLANE",
                                        "CLIP_PLANE_CLAMP", "WATER_NORMAL_MAPS", "WATER_DIFFUSE_MAPS", "WATER_FOAM_MAP",
                                        "WATER_EXTINCTION", "REFLECTION", "REFRACTION", "CAUSTICS_STENCIL",
                                        "VIEWPORTLOOKUPSCALE"})));
    set(ProgramKind::Particle,
        MakeParticleSource(ParticleSourceClass::ParticleVertex, Effects({"VIEW_TRANSFORMS"}),
                           Effects({"SUNLIGHT_DIRECT_LIGHTING", "LIGHT_SCATTERING", "FOG_DISTANCE",
                                    "GAMMA_CORRECT_INPUTS", "SOFT_PARTICLES"})),
        MakeParticleSource(ParticleSourceClass::ParticleFragment, Effects({"VIEW_TRANSFORMS"}),
                           Effects({"SUNLIGHT_DIRECT_LIGHTING", "LIGHT_SCATTERING", "FOG_DISTANCE", "ZA7_MATERIAL",
                                    "HDR_SCALE", "CLIP_PLANE", "SOFT_PARTICLES", "REFRACTION",
                                    "ETC_CHANNEL_SWIZZLE"})));
    set(ProgramKind::ParticleShadow,
        MakeParticleSource(ParticleSourceClass::ParticleShadowVertex, Effects({"VIEW_TRANSFORMS"}), none),
        MakeParticleSource(ParticleSourceClass::ParticleShadowFragment, none, Effects({"ZA7_MATERIAL"})));
    set(ProgramKind::ShadowDepth,
        MakeShadowSource(ShadowSourceClass::ShadowDepthVertex, Effects({"VIEW_TRANSFORMS"}), none),
        MakeShadowSource(ShadowSourceClass::ShadowDepthFragment, none, none));
    set(ProgramKind::ShadowCascadeSelection,
        MakeShadowSource(ShadowSourceClass::ShadowCascadeSelectionVertex, none, none),
        MakeShadowSource(ShadowSourceClass::ShadowCascadeSelectionFragment, none, none));
    set(ProgramKind::DeferredShadows, MakeShadowSource(ShadowSourceClass::DeferredShadowsVertex, none, none),
        MakeShadowSource(ShadowSourceClass::DeferredShadowsFragment, Effects({"VIEW_TRANSFORMS"}),
                         Effects({"DEBUG_SUNLIGHT_SHADOW_CASCADE", "SUNLIGHT_DIRECT_LIGHTING", "SUNLIGHT_SHADOWS",
                                  "SUNLIGHT_SHADOWS_CASCADE_TEXTURE_SELECTION", "SUNLIGHT_SHADOWS_QUALITY_LOW",
                                  "SUNLIGHT_SHADOWS_QUALITY_MED", "SUNLIGHT_SHADOWS_QUALITY_HIGH",
                                  "SUNLIGHT_SHADOWS_QUALITY_ULTRA", "TRANSLUCENT_SHADOWS", "MSAA",
                                  "VIEWPORTLOOKUPSCALE"})));
    set(ProgramKind::OcclusionDepth, std::make_unique<OcclusionDepthVertexSource>(none, none),
        std::make_unique<OcclusionDepthFragmentSource>(none, occlusion));
  }
};

const Registry& GetRegistry() {
  static const Registry registry;
  return registry;
}

}  // namespace

const ShaderSource* ShaderProgramRegistry::GetVertexSource(uint32_t kind) {
  if (kind >= kProgramKindCount) return nullptr;
  return GetRegistry().entries[kind].vertex.get();
}

const ShaderSource* ShaderProgramRegistry::GetFragmentSource(uint32_t kind) {
  if (kind >= kProgramKindCount) return nullptr;
  return GetRegistry().entries[kind].fragment.get();
}

std::string GetSharedVertexSource() {
  ShaderSourceStream s(kVertexStage);
  s << "attribute vec3 aPos;\nattribute vec2 aTexCoord;\nout vec2 vTexCoord;\n"
       "void main()\n{\n    vTexCoord = aTexCoord;\n    gl_Position = vec4(aPos.x, aPos.y, aPos.z, 1.0);\n}\n";
  return s.str();
}

}  // namespace hlx
