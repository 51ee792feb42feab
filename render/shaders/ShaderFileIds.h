// The GLSL files of the program by their fixed index in the embedded file
// table. One list gives each file its index (list order, the order of
// render/shaders/glsl/FileNames.txt, from which the table is generated) and
// its name; the store's tests check every entry against the table, so a
// source that writes a file by its id writes the file it names.
#pragma once

#include <cstdint>

// X(CamelName, "path/in/the/table") for every embedded file, in index order.
#define HLX_SHADER_FILES(X) \
  X(ALUPerfFs, "ALUPerf.fs") \
  X(ALUPerfVs, "ALUPerf.vs") \
  X(BilateralBlurFs, "BilateralBlur.fs") \
  X(BilateralUpsampleFs, "BilateralUpsample.fs") \
  X(BrightPassFs, "BrightPass.fs") \
  X(ColourCorrectionInc, "ColourCorrection.inc") \
  X(CommonInc, "Common.inc") \
  X(ConversionUtilsInc, "ConversionUtils.inc") \
  X(DebugFs, "Debug.fs") \
  X(DeferredShadowsFs, "DeferredShadows.fs") \
  X(DeferredShadowsVs, "DeferredShadows.vs") \
  X(DefineInOutInc, "DefineInOut.inc") \
  X(DepthDownsampleFs, "DepthDownsample.fs") \
  X(DepthOfFieldFs, "DepthOfField.fs") \
  X(DepthOfFieldFilterFs, "DepthOfFieldFilter.fs") \
  X(DepthOfFieldFocusFs, "DepthOfFieldFocus.fs") \
  X(DepthOfFieldSceneBlurFs, "DepthOfFieldSceneBlur.fs") \
  X(DepthOfFieldSharedInc, "DepthOfFieldShared.inc") \
  X(DualFilteringBlurFs, "DualFilteringBlur.fs") \
  X(EquirectangularFromCubemapFs, "EquirectangularFromCubemap.fs") \
  X(GUIFs, "GUI.fs") \
  X(GUIVs, "GUI.vs") \
  X(GaussianBlurFs, "GaussianBlur.fs") \
  X(GeometryAwareBlurFs, "GeometryAwareBlur.fs") \
  X(HBAOFs, "HBAO.fs") \
  X(KawaseBlurFs, "KawaseBlur.fs") \
  X(KawaseFilterInc, "KawaseFilter.inc") \
  X(LuminanceUtilsInc, "LuminanceUtils.inc") \
  X(MathUtilsInc, "MathUtils.inc") \
  X(ModelBillboardFs, "ModelBillboard.fs") \
  X(ModelBillboardVs, "ModelBillboard.vs") \
  X(ModelBillboardZA7Fs, "ModelBillboardZA7.fs") \
  X(ModelGeometryFs, "ModelGeometry.fs") \
  X(ModelGeometryVs, "ModelGeometry.vs") \
  X(ModelGeometryHighlightFs, "ModelGeometryHighlight.fs") \
  X(ModelGeometryHighlightVs, "ModelGeometryHighlight.vs") \
  X(ModelGeometryNormalFs, "ModelGeometryNormal.fs") \
  X(ModelGeometryNormalVs, "ModelGeometryNormal.vs") \
  X(ModelGeometryNormalZA7Fs, "ModelGeometryNormalZA7.fs") \
  X(ModelGeometryZA7Fs, "ModelGeometryZA7.fs") \
  X(OutlineAndShadowFs, "OutlineAndShadow.fs") \
  X(PackUtilsInc, "PackUtils.inc") \
  X(ParticleFs, "Particle.fs") \
  X(ParticleVs, "Particle.vs") \
  X(ParticleCommonInc, "ParticleCommon.inc") \
  X(ParticleZA7Fs, "ParticleZA7.fs") \
  X(ParticleShadowVs, "ParticleShadow.vs") \
  X(SSAOFs, "SSAO.fs") \
  X(SSAOVs, "SSAO.vs") \
  X(ShadowCascadeSelectionVs, "ShadowCascadeSelection.vs") \
  X(ShadowMappingInc, "ShadowMapping.inc") \
  X(SharedCausticsInc, "Shared/Caustics.inc") \
  X(SharedClipPlaneUniformsInc, "Shared/ClipPlaneUniforms.inc") \
  X(SharedDepthUtilsInc, "Shared/DepthUtils.inc") \
  X(SharedDirLightShadowMappingInc, "Shared/DirLightShadowMapping.inc") \
  X(SharedDistanceFogFunctionsInc, "Shared/DistanceFog/Functions.inc") \
  X(SharedDistanceFogUniformsInc, "Shared/DistanceFog/Uniforms.inc") \
  X(SharedEnvLightingUtilsInc, "Shared/EnvLightingUtils.inc") \
  X(SharedEnvMappingInc, "Shared/EnvMapping.inc") \
  X(SharedFogScatteringUtilsInc, "Shared/FogScatteringUtils.inc") \
  X(SharedIncludeTestInc, "Shared/IncludeTest.inc") \
  X(SharedLightScatteringFSFunctionsInc, "Shared/LightScattering/FSFunctions.inc") \
  X(SharedLightScatteringFSVaryingsInc, "Shared/LightScattering/FSVaryings.inc") \
  X(SharedLightScatteringVSFunctionsInc, "Shared/LightScattering/VSFunctions.inc") \
  X(SharedLightScatteringVSUniformsInc, "Shared/LightScattering/VSUniforms.inc") \
  X(SharedLightScatteringVSVaryingsInc, "Shared/LightScattering/VSVaryings.inc") \
  X(SharedLightingUtilsInc, "Shared/LightingUtils.inc") \
  X(SharedModelGeometryFragmentUtilsInc, "Shared/ModelGeometryFragmentUtils.inc") \
  X(SharedModelGeometryUtilsInc, "Shared/ModelGeometryUtils.inc") \
  X(SharedModelGeometryVertexUtilsInc, "Shared/ModelGeometryVertexUtils.inc") \
  X(SharedModelUtilsInc, "Shared/ModelUtils.inc") \
  X(SharedMultisampleTextureInc, "Shared/MultisampleTexture.inc") \
  X(SharedNoiseUtilsInc, "Shared/NoiseUtils.inc") \
  X(SharedNormalMapInc, "Shared/NormalMap.inc") \
  X(SharedPointLightIndicesInc, "Shared/PointLightIndices.inc") \
  X(SharedRefractionRefractionInc, "Shared/Refraction/Refraction.inc") \
  X(SharedRefractionUniformsInc, "Shared/Refraction/Uniforms.inc") \
  X(SharedStippleCommonInc, "Shared/StippleCommon.inc") \
  X(SharedStippleCutoutUtilsInc, "Shared/StippleCutoutUtils.inc") \
  X(SharedStippleTransparencyUtilsInc, "Shared/StippleTransparencyUtils.inc") \
  X(SharedTerrainTextureInc, "Shared/TerrainTexture.inc") \
  X(SharedTerrainTextureZA7Inc, "Shared/TerrainTextureZA7.inc") \
  X(SharedTextureAtlasLookupInc, "Shared/TextureAtlasLookup.inc") \
  X(SharedTextureAtlasLookupMethodsInc, "Shared/TextureAtlasLookupMethods.inc") \
  X(SharedTextureCompressionInc, "Shared/TextureCompression.inc") \
  X(SharedTextureSettingsInc, "Shared/TextureSettings.inc") \
  X(SharedTextureSettingsZA7Inc, "Shared/TextureSettingsZA7.inc") \
  X(SharedViewportLookupScaleUniformsInc, "Shared/ViewportLookupScale/Uniforms.inc") \
  X(SharedViewportMapViewportMapInc, "Shared/ViewportMap/ViewportMap.inc") \
  X(SharedVolumetricScatteringApplyVolumetricsInc, "Shared/VolumetricScattering/ApplyVolumetrics.inc") \
  X(SharedVolumetricScatteringVolumetricFunctionsInc, "Shared/VolumetricScattering/VolumetricFunctions.inc") \
  X(SkyBoxFs, "SkyBox.fs") \
  X(TerrainFs, "Terrain.fs") \
  X(TerrainVs, "Terrain.vs") \
  X(TerrainNormalFs, "TerrainNormal.fs") \
  X(TerrainNormalVs, "TerrainNormal.vs") \
  X(TerrainNormalZA7Fs, "TerrainNormalZA7.fs") \
  X(TerrainZA7Fs, "TerrainZA7.fs") \
  X(TextureCubeUtilsInc, "TextureCubeUtils.inc") \
  X(ToneMapBloomFs, "ToneMapBloom.fs") \
  X(ToneMapOperatorsInc, "ToneMapOperators.inc") \
  X(UndefineInOutInc, "UndefineInOut.inc") \
  X(UnpackUtilsInc, "UnpackUtils.inc") \
  X(VolumetricScatteringFs, "VolumetricScattering.fs") \
  X(WaterFs, "Water.fs") \
  X(WaterVs, "Water.vs") \
  X(LightingLightingInc, "lighting/Lighting.inc") \
  X(LightingBrdfBRDFInc, "lighting/brdf/BRDF.inc") \
  X(LightingBrdfFresnelInc, "lighting/brdf/Fresnel.inc") \
  X(LightingBrdfNDFInc, "lighting/brdf/NDF.inc") \
  X(LightingBrdfVisFuncInc, "lighting/brdf/VisFunc.inc") \
  X(Fxaa311Inc, "Fxaa3_11.inc")

namespace hlx {

// Unscoped with a fixed `int32_t` base, so an id converts implicitly to the plain index that
// functions such as `FileLine(int32_t)` take, while turning a number back into an id needs a cast.
// The enumerators land directly in namespace `hlx`, which is why each carries the long
// `kShaderFile` prefix. Valid ids run from 0 to `kShaderFileIdCount - 1`; the count is one past
// the last file and must not be used as an index. The type does not enforce that range, since the
// fixed base lets it hold every `int32_t` value.
enum ShaderFileId : int32_t {
// Turns one list entry into one enumerator by pasting the prefix onto the first argument:
// `X(SkyBoxFs, "SkyBox.fs")` becomes `kShaderFileSkyBoxFs,`. The first argument must therefore
// consist of identifier characters only, so the slashes and dots of a path cannot appear in it.
// Two entries with the same first argument stop the build as a redefined enumerator. The path is
// dropped here, so a repeated or misspelt path still compiles. The trailing comma separates the
// entries and lets the count follow the last one. The macro is needed only for this enum and is
// undefined right after it, leaving the name free.
#define HLX_SHADER_FILE_ID(name, path) kShaderFile##name,
  // Runs the macro over the whole list. No enumerator has an explicit value, so numbering starts
  // at 0 and rises by one per entry: `ALUPerfFs` gets 0, `ALUPerfVs` 1 and `CommonInc` 6. The
  // count after the list takes the next value and so grows by itself with each added entry.
  // Inserting in the middle shifts everything behind it: a new entry between `BrightPassFs` (4)
  // and `ColourCorrectionInc` (5) takes 5 and moves `CommonInc` to 7. The embedded table must then
  // change in the same way, code using these ids must be recompiled, and an index written as a
  // bare number would select a different file.
  HLX_SHADER_FILES(HLX_SHADER_FILE_ID)
#undef HLX_SHADER_FILE_ID
  kShaderFileIdCount
};

}  // namespace hlx
