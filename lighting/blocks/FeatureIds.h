// Shader feature ids: the 99 numbered switches a scene shader variant is
// built with. Each id has one define name (the macro the GLSL library tests
// with #if defined(...)); a feature key is a 128-bit mask of ids, word 0 for
// ids 0-63 and word 1 for ids 64-98, bits 99-127 always clear.
//
// The define names live with the shader assembler in render/ (the layer that
// writes them into sources); this header gives the ids their C++ names so
// that the feature blocks here and the renderer above speak of the same
// features by name rather than by number (the draw submission below keeps
// its own kFeature... numbers for the few it tests; they are the same ids).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "model/draw/DrawProgram.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {

enum FeatureId : int32_t {
  kDebugWireframe = 0,
  kDebugAlbedo = 1,
  kDebugNormals = 2,
  kDebugTangents = 3,
  kDebugBitangents = 4,
  kDebugFresnel = 5,
  kDebugSunlightShadowCascade = 6,
  kGammaCorrectInputs = 7,
  kDebugEmissiveMap = 8,
  kDebugEmissiveScale = 9,
  kDebugSpecularMap = 10,
  kDebugPointlights = 11,
  kDebugGeometryInstanceColour = 12,
  kDebugVertexBoneColour = 13,
  kDebugTexelDensity = 14,
  kDebugZa7Emissive = 15,
  kDebugZa7Roughness = 16,
  kDebugZa7Metalness = 17,
  kLowPrecision = 18,
  kIrradianceLighting = 19,
  kAmbientLighting = 20,
  kDiffuseLighting = 21,
  kSpecularLighting = 22,
  kAlbedoLighting = 23,
  kPointLighting = 24,
  kTextureAlbedoGlobal = 25,
  kDeferredShadows = 26,
  kSunlightDirectLighting = 27,
  kSunlightShadows = 28,
  kSunlightShadowsCascadeTextureSelection = 29,
  kSunlightShadowsQualityLow = 30,
  kSunlightShadowsQualityMed = 31,
  kSunlightShadowsQualityHigh = 32,
  kSunlightShadowsQualityUltra = 33,
  kTranslucentShadows = 34,
  kIrradiance = 35,
  kSuppressLightFlicker = 36,
  kGouraudShading = 37,
  kCaustics = 38,
  kCausticsCompute = 39,
  kCausticsStencil = 40,
  kCausticsOverwater = 41,
  kLightScattering = 42,
  kSkyboxLightScattering = 43,
  kVolumetricScattering = 44,
  kGlobalEnvironmentmapping = 45,
  kViewportmap = 46,
  kPointLightingVertexData = 47,
  kFogDistance = 48,
  kFogDepth = 49,
  kZa7Material = 50,
  kDiffuseMap = 51,
  kNormalMap = 52,
  kPerFragmentTangents = 53,
  kTextureAtlas = 54,
  kHdrScale = 55,
  kTextureAlphaUsage = 56,
  kAlphaEnabled = 57,
  kTextureForcedFlag = 58,
  kCompressedNormals = 59,
  kEtcChannelSwizzle = 60,
  kGuiMipmap = 61,
  kAnimationVertex = 62,
  kAnimationBillboard = 63,
  kAnimationColourHsl = 64,
  kAnimationColourRgb = 65,
  kViewTransforms = 66,
  kVertexTransforms2d = 67,
  kVertexColour = 68,
  kTint = 69,
  kSkyboxTransition = 70,
  kSkyboxTextureVisible = 71,
  kPushToFarplane = 72,
  kClipPlane = 73,
  kClipPlaneClamp = 74,
  kMsaa = 75,
  kForceOpaque = 76,
  kModelLod = 77,
  kPauseModelLod = 78,
  kForceLowModelLod = 79,
  kWaterParameters = 80,
  kWaterNormalMaps = 81,
  kWaterDiffuseMaps = 82,
  kWaterFoamMap = 83,
  kWaterExtinction = 84,
  kSoftParticles = 85,
  kViewportlookupscale = 86,
  kReflection = 87,
  kRefraction = 88,
  kTransblurency = 89,
  kSsao = 90,
  kHbao = 91,
  kHbaoPlus = 92,
  kDebugSsao = 93,
  kBlurVertical = 94,
  kStippleClipPlaneFade = 95,
  kStippleTransparencyCutout = 96,
  kDebugDeferredShadows = 97,
  kDebugTerrainSpecularMax = 98,
  // Past the 99: not a feature a view or setting asks for but the
  // renderer's own variant of the ground's lit program, for triangles whose
  // three materials are one (its texels looked up once). It has a define
  // name and a mask bit; the define set holds no block for it.
  kTerrainSingleMaterial = 99,
};

// A feature key: which features a draw's shader variant uses.
using FeatureKey = EffectMask;

// The define name of feature `id`, or null for an id outside 0-98.
inline const char* FeatureDefineName(int32_t id) {
  return id >= 0 && id < static_cast<int32_t>(kFeatureCount) ? EffectDefineName(id) : nullptr;
}

// A key of the given ids; ids outside 0-98 are ignored.
inline FeatureKey MakeFeatureKey(std::initializer_list<int32_t> ids) {
  FeatureKey key;
  for (int32_t id : ids) {
    if (id >= 0 && id < static_cast<int32_t>(kFeatureCount)) key.Set(id);
  }
  return key;
}

}  // namespace hlx
