// The effect defines a program can be built with. One list gives each define
// its id (its bit in an EffectMask, in list order) and the name the GLSL text
// tests: the enum below and the define-name table are both made from it, so
// the program sources and the text they produce cannot disagree on an id.
#pragma once

#include <cstdint>

// X(DEFINE_NAME, CamelName) for every effect define, in id order.
#define HLX_EFFECT_DEFINES(X) \
  X(DEBUG_WIREFRAME, DebugWireframe) \
  X(DEBUG_ALBEDO, DebugAlbedo) \
  X(DEBUG_NORMALS, DebugNormals) \
  X(DEBUG_TANGENTS, DebugTangents) \
  X(DEBUG_BITANGENTS, DebugBitangents) \
  X(DEBUG_FRESNEL, DebugFresnel) \
  X(DEBUG_SUNLIGHT_SHADOW_CASCADE, DebugSunlightShadowCascade) \
  X(GAMMA_CORRECT_INPUTS, GammaCorrectInputs) \
  X(DEBUG_EMISSIVE_MAP, DebugEmissiveMap) \
  X(DEBUG_EMISSIVE_SCALE, DebugEmissiveScale) \
  X(DEBUG_SPECULAR_MAP, DebugSpecularMap) \
  X(DEBUG_POINTLIGHTS, DebugPointLights) \
  X(DEBUG_GEOMETRY_INSTANCE_COLOUR, DebugGeometryInstanceColour) \
  X(DEBUG_VERTEX_BONE_COLOUR, DebugVertexBoneColour) \
  X(DEBUG_TEXEL_DENSITY, DebugTexelDensity) \
  X(DEBUG_ZA7_EMISSIVE, DebugZa7Emissive) \
  X(DEBUG_ZA7_ROUGHNESS, DebugZa7Roughness) \
  X(DEBUG_ZA7_METALNESS, DebugZa7Metalness) \
  X(LOW_PRECISION, LowPrecision) \
  X(IRRADIANCE_LIGHTING, IrradianceLighting) \
  X(AMBIENT_LIGHTING, AmbientLighting) \
  X(DIFFUSE_LIGHTING, DiffuseLighting) \
  X(SPECULAR_LIGHTING, SpecularLighting) \
  X(ALBEDO_LIGHTING, AlbedoLighting) \
  X(POINT_LIGHTING, PointLighting) \
  X(TEXTURE_ALBEDO_GLOBAL, TextureAlbedoGlobal) \
  X(DEFERRED_SHADOWS, DeferredShadows) \
  X(SUNLIGHT_DIRECT_LIGHTING, SunlightDirectLighting) \
  X(SUNLIGHT_SHADOWS, SunlightShadows) \
  X(SUNLIGHT_SHADOWS_CASCADE_TEXTURE_SELECTION, SunlightShadowsCascadeTextureSelection) \
  X(SUNLIGHT_SHADOWS_QUALITY_LOW, SunlightShadowsQualityLow) \
  X(SUNLIGHT_SHADOWS_QUALITY_MED, SunlightShadowsQualityMed) \
  X(SUNLIGHT_SHADOWS_QUALITY_HIGH, SunlightShadowsQualityHigh) \
  X(SUNLIGHT_SHADOWS_QUALITY_ULTRA, SunlightShadowsQualityUltra) \
  X(TRANSLUCENT_SHADOWS, TranslucentShadows) \
  X(IRRADIANCE, Irradiance) \
  X(SUPPRESS_LIGHT_FLICKER, SuppressLightFlicker) \
  X(GOURAUD_SHADING, GouraudShading) \
  X(CAUSTICS, Caustics) \
  X(CAUSTICS_COMPUTE, CausticsCompute) \
  X(CAUSTICS_STENCIL, CausticsStencil) \
  X(CAUSTICS_OVERWATER, CausticsOverwater) \
  X(LIGHT_SCATTERING, LightScattering) \
  X(SKYBOX_LIGHT_SCATTERING, SkyBoxLightScattering) \
  X(VOLUMETRIC_SCATTERING, VolumetricScattering) \
  X(GLOBAL_ENVIRONMENTMAPPING, GlobalEnvironmentMapping) \
  X(VIEWPORTMAP, ViewportMap) \
  X(POINT_LIGHTING_VERTEX_DATA, PointLightingVertexData) \
  X(FOG_DISTANCE, FogDistance) \
  X(FOG_DEPTH, FogDepth) \
  X(ZA7_MATERIAL, Za7Material) \
  X(DIFFUSE_MAP, DiffuseMap) \
  X(NORMAL_MAP, NormalMap) \
  X(PER_FRAGMENT_TANGENTS, PerFragmentTangents) \
  X(TEXTURE_ATLAS, TextureAtlas) \
  X(HDR_SCALE, HdrScale) \
  X(TEXTURE_ALPHA_USAGE, TextureAlphaUsage) \
  X(ALPHA_ENABLED, AlphaEnabled) \
  X(TEXTURE_FORCED_FLAG, TextureForcedFlag) \
  X(COMPRESSED_NORMALS, CompressedNormals) \
  X(ETC_CHANNEL_SWIZZLE, EtcChannelSwizzle) \
  X(GUI_MIPMAP, GuiMipmap) \
  X(ANIMATION_VERTEX, AnimationVertex) \
  X(ANIMATION_BILLBOARD, AnimationBillboard) \
  X(ANIMATION_COLOUR_HSL, AnimationColourHsl) \
  X(ANIMATION_COLOUR_RGB, AnimationColourRgb) \
  X(VIEW_TRANSFORMS, ViewTransforms) \
  X(VERTEX_TRANSFORMS2D, VertexTransforms2D) \
  X(VERTEX_COLOUR, VertexColour) \
  X(TINT, Tint) \
  X(SKYBOX_TRANSITION, SkyBoxTransition) \
  X(SKYBOX_TEXTURE_VISIBLE, SkyBoxTextureVisible) \
  X(PUSH_TO_FARPLANE, PushToFarPlane) \
  X(CLIP_PLANE, ClipPlane) \
  X(CLIP_PLANE_CLAMP, ClipPlaneClamp) \
  X(MSAA, Msaa) \
  X(FORCE_OPAQUE, ForceOpaque) \
  X(MODEL_LOD, ModelLod) \
  X(PAUSE_MODEL_LOD, PauseModelLod) \
  X(FORCE_LOW_MODEL_LOD, ForceLowModelLod) \
  X(WATER_PARAMETERS, WaterParameters) \
  X(WATER_NORMAL_MAPS, WaterNormalMaps) \
  X(WATER_DIFFUSE_MAPS, WaterDiffuseMaps) \
  X(WATER_FOAM_MAP, WaterFoamMap) \
  X(WATER_EXTINCTION, WaterExtinction) \
  X(SOFT_PARTICLES, SoftParticles) \
  X(VIEWPORTLOOKUPSCALE, ViewportLookupScale) \
  X(REFLECTION, Reflection) \
  X(REFRACTION, Refraction) \
  X(TRANSBLURENCY, Transblurency) \
  X(SSAO, Ssao) \
  X(HBAO, Hbao) \
  X(HBAO_PLUS, HbaoPlus) \
  X(DEBUG_SSAO, DebugSsao) \
  X(BLUR_VERTICAL, BlurVertical) \
  X(STIPPLE_CLIP_PLANE_FADE, StippleClipPlaneFade) \
  X(STIPPLE_TRANSPARENCY_CUTOUT, StippleTransparencyCutout) \
  X(DEBUG_DEFERRED_SHADOWS, DebugDeferredShadows) \
  X(DEBUG_TERRAIN_SPECULAR_MAX, DebugTerrainSpecularMax) \
  X(TERRAIN_SINGLE_MATERIAL, TerrainSingleMaterial)

namespace hlx {

// Numbering starts at 0 and has no gaps: the 100 entries take 0 to 99, so kEffectDebugWireframe is
// 0, kEffectSoftParticles 85 and kEffectTerrainSingleMaterial 99. Adding or removing an entry in
// the middle moves the ids after it. Code that uses the enumerator names follows by itself, but
// the program cache writes raw mask words into its preload record, where a moved id would select a
// different define; that record is accepted only when its build time matches. A new entry at the
// end leaves the existing ids as they are.
enum EffectId : int32_t {
// Only the second argument is used here: X(MSAA, Msaa) becomes the enumerator kEffectMsaa. Two
// entries with the same CamelName would declare one enumerator twice and fail to compile, while
// two that share only the define name would pass here unnoticed. The comma belongs to this macro
// because the list puts no separator between its entries.
#define HLX_EFFECT_ID(define, name) kEffect##name,
  // The macro is passed by its bare name, so the preprocessor leaves it alone until the list
  // applies it to each pair. As no entry has an explicit value, the enumerator that follows the
  // list equals the number of entries, which is why it has to stay last. The program cache stores
  // a mask as two words of eight bytes each, which bounds the ids to 128.
  HLX_EFFECT_DEFINES(HLX_EFFECT_ID)
#undef HLX_EFFECT_ID
  kEffectIdCount
};

}  // namespace hlx
