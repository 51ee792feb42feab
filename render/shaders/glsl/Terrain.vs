#include"Shared/DistanceFog/Uniforms.inc"
#include"Shared/DistanceFog/Functions.inc"
#include"ConversionUtils.inc"
void main()
{
    highp vec4 worldPosition = uModelMatrix * vec4(aVertexPosition, 1.0);
    gl_Position = uViewProjMatrix * worldPosition;
    vWorldPos_ViewSpaceDepth = vec4(worldPosition.xyz, 0.0);
    vec4 colour = aVertexColour;
#if defined(GAMMA_CORRECT_INPUTS) && !defined(TEXTURE_ATLAS)
    colour.rgb = SRGBToLinear(colour.rgb);
#endif
    colour.a += uFade;
    vVertexAlbedo = colour;
    vec3 normal = aVertexNormal_FogProportion.xyz;
#if defined(SUNLIGHT_DIRECT_LIGHTING) || defined(NORMAL_MAP) || defined(DEBUG_NORMALS)
    vWorldNormal = normalize(Mat4ToMat3(uModelMatrix) * normal);
#endif
#if defined(IRRADIANCE_LIGHTING) && !defined(NORMAL_MAP)
    vAmbientColour = uAmbientColour * EvaluateSHLighting2ndOrder(normalize(Mat4ToMat3(uModelMatrix) * normal), uIrradianceSHCoefs);
#endif
#if defined(TEXTURE_ATLAS)
    // One-dimensional indices of the three material slots.
    vec4 slots = aMaterialSettingsSlotXY_MaterialSettingsSlotXY2;
    vMaterialSettingsSlots1D = vec4(slots.x + slots.y * MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_X,
                                    slots.z + slots.w * MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_X,
                                    aMaterialSettingsSlotXY3.x + aMaterialSettingsSlotXY3.y * MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_X,
                                    0.0);
    vTextureScale = aTextureScale;
    vTextureWeight = aTextureWeight;
#endif
    // The quarter keeps the byte values clear of rounding down in the fragment stage.
    vMaterialProperties = aMaterialProperties + 0.25;
#if defined(SUNLIGHT_SHADOWS)
    vWorldPos_ViewSpaceDepth.w = abs((uViewMatrix * worldPosition).z);
#endif
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    highp vec3 toVertex = worldPosition.xyz - uCameraPosition;
    highp float distance = length(toVertex);
    vec3 extinction = vec3(1.0);
    vec3 inScattering = vec3(0.0);
#if defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING)
    ComputeInOutScattering(toVertex / max(distance, 0.0001), distance, uInvSunDirection, extinction, inScattering);
#endif
#if defined(FOG_DISTANCE)
    float fog = FogBasedOnDistance(distance);
    inScattering = mix(inScattering, uFogColour.rgb, fog);
    extinction *= 1.0 - fog;
#endif
    vOutScattering = extinction;
    vInScattering = inScattering;
#endif
}
