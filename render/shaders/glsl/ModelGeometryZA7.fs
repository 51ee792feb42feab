#include"Shared/ModelGeometryFragmentUtils.inc"
#if defined(SUNLIGHT_DIRECT_LIGHTING) || defined(LIGHT_SCATTERING)
#include"Shared/LightingUtils.inc"
#define MODEL_SUN_UNIFORMS
#endif
#include"Shared/Caustics.inc"
#include"Shared/EnvMapping.inc"
#if defined(VOLUMETRIC_SCATTERING) && defined(SUNLIGHT_SHADOWS) && !defined(DEFERRED_SHADOWS) && defined(MODEL_SUN_UNIFORMS)
#include"Shared/VolumetricScattering/VolumetricFunctions.inc"
#include"Shared/VolumetricScattering/ApplyVolumetrics.inc"
#define MODEL_VOLUMETRICS
#endif
#include"lighting/brdf/Fresnel.inc"
#define ZA7_DEFAULT_NON_METAL_SPECULAR 0.04
#define ZA7_DEFAULT_FRESNEL_EXPONENT 5.0
void main()
{
#if defined(DEBUG_VERTEX_BONE_COLOUR) && defined(VERTEX_COLOUR)
    gl_FragColor = vVertexAlbedo;
    return;
#endif
#if defined(VERTEX_COLOUR)
    vec4 vertexColour = vVertexAlbedo;
#else
    vec4 vertexColour = vec4(1.0);
#endif
#if defined(VERTEX_COLOUR) && defined(ALPHA_ENABLED)
    if (vertexColour.a == 0.0)
        discard;
#endif
#if defined(CLIP_PLANE) && !defined(PUSH_TO_FARPLANE)
    if (dot(vec4(vWorldPosition, 1.0), uClipPlane) < 0.0)
        discard;
#endif
    float batchFlags = vMaterialSettingsSlotXY_BatchFlags.z;
    bool atlasBatch = BatchUsesAtlas(batchFlags);
    vec4 albedo = vec4(1.0);
#if defined(COMPRESSED_NORMALS)
    vec4 data = vec4(0.0, 0.5, 0.0, 0.5);
#else
    vec4 data = vec4(0.0, 0.5, 1.0, 0.5);
#endif
    vec4 metalRough = vec4(0.0, 0.9, 0.0, 0.0);
    float normalScale = 1.0;
    float nonMetalSpecular = ZA7_DEFAULT_NON_METAL_SPECULAR;
    float fresnelExponent = ZA7_DEFAULT_FRESNEL_EXPONENT;
    float emissiveScale = 0.0;
    vec4 emissiveColourAndSource = vec4(0.0);
#if defined(TEXTURE_ATLAS)
    TextureSettings settings = getTextureSettings(vMaterialSettingsSlotXY_BatchFlags.xy);
    normalScale = settings.normalScale;
    nonMetalSpecular = settings.nonMetalSpecular;
    fresnelExponent = settings.fresnelExponent;
    emissiveScale = settings.emissiveScale;
    emissiveColourAndSource = settings.emissiveColourAndEmissiveSource;
    vec2 uv = vTextureUV + fract(settings.uvAnim * uTextureAnimationTime);
    vec2 ddx;
    vec2 ddy;
    CalculateDerivatives(ddx, ddy, uv);
    SampleTexturesZA7(albedo, data, metalRough, settings, uv, ddx, ddy, atlasBatch);
#if !defined(TEXTURE_ALPHA_USAGE) && !defined(ALPHA_ENABLED)
    albedo.a = 1.0;
#endif
#endif
    float metalness = metalRough.x;
    float roughness = metalRough.y;
    float gloss = 1.0 - roughness;
    albedo *= vertexColour;
#if defined(DEBUG_GEOMETRY_INSTANCE_COLOUR)
    gl_FragColor = uDebugInstanceColour;
    return;
#endif
#if (defined(TEXTURE_ALPHA_USAGE) || defined(VERTEX_COLOUR)) && defined(ALPHA_ENABLED)
    if (albedo.a < uAlphaTestThreshold)
        discard;
#endif
    highp vec3 relative = vWorldPosition - uCameraPosition;
#if defined(VIEWPORTLOOKUPSCALE) && defined(STIPPLE_TRANSPARENCY_CUTOUT) && !defined(PUSH_TO_FARPLANE)
    float cutout = GetStippleCutoutAlpha(relative, gl_FragCoord.xy * uViewportLookupScale.xy);
    if (cutout > GetInterleavedGradientNoise(gl_FragCoord.xy))
    {
#if defined(ALPHA_ENABLED)
        if (uAlphaTestThreshold > 0.01)
            discard;
        albedo.a *= 1.0 - clamp(cutout, 0.0, 1.0);
#else
        discard;
#endif
    }
#endif
#if defined(STIPPLE_TRANSPARENCY_ENABLED)
    if (!IsStipplePixelVisible(relative, gl_FragCoord.xy, albedo.a))
        discard;
#endif
#if defined(GOURAUD_SHADING)
    gl_FragColor = albedo;
    return;
#endif
    vec3 N = normalize(vNormal);
#if defined(USE_NORMAL_MAP)
    vec3 mapNormal = UnpackNormal(data, normalScale);
#if defined(PER_FRAGMENT_TANGENTS)
    N = ApplyNormalMap(N, vWorldPosition, uv, mapNormal);
#else
    N = ApplyNormalMap(N, vTangent, mapNormal);
#endif
#endif
#if defined(VIEWPORTMAP) && defined(TEXTURE_ATLAS)
    albedo.rgb = SampleViewportMapColour(gl_FragCoord.xy, settings.viewportMapUVScaleAndAnim);
#endif
#if defined(DEBUG_TEXEL_DENSITY) && defined(TEXTURE_ATLAS)
    gl_FragColor = GetTexelDensityDebugColour(uv, settings.textureMeta1, vWorldPosition);
    return;
#endif
    vec3 specularColour = mix(vec3(nonMetalSpecular), albedo.rgb, metalness);
    albedo.rgb *= 1.0 - metalness;
    float specularPower = pow(uGlobalEnvironmentMappingParams.y, gloss);
    highp float viewDepth = abs(dot(vec3(uViewMatrix[0][2], uViewMatrix[1][2], uViewMatrix[2][2]), relative));
    vec3 V = -normalize(relative);
    float NdotV = clamp(dot(N, V), 0.0, 1.0);
    float ssao = 1.0;
#if defined(SSAO) && !defined(REFRACTION)
    ssao = texture2DLodCompat(uSSAOMap, gl_FragCoord.xy * uViewportLookupScale.xy, 0.0).r;
#endif
    vec3 ambient = vec3(0.0);
#if defined(MODEL_SUN_UNIFORMS)
    ambient = uAmbientColour;
#endif
#if defined(IRRADIANCE_LIGHTING)
    ambient *= EvaluateSHLighting2ndOrder(N, uIrradianceSHCoefs);
#endif
    vec3 ambientSpecular = vec3(0.0);
#if defined(GLOBAL_ENVIRONMENTMAPPING)
    SampleCubeMapSpecular(ambientSpecular, uGlobalEnvironmentMappingParams.x, uGlobalEnvironmentMap, -V, N, FresnelSchlickRoughness(specularColour, NdotV, fresnelExponent, gloss), gloss);
#endif
    ambient *= ssao;
    ambientSpecular *= ssao;
    vec3 diffuse = vec3(1.0);
    vec3 specular = vec3(0.0);
    float shadow = 1.0;
    int cascade = 0;
#if defined(SUNLIGHT_DIRECT_LIGHTING)
    LightingTerms sun = EvaluateSunlightZA7(shadow, cascade, vWorldPosition, viewDepth, N, V, specularColour, specularPower, roughness, fresnelExponent);
    diffuse = sun.Diffuse;
    specular = sun.Specular;
#endif
#if defined(POINT_LIGHTING)
#if defined(POINT_LIGHTING_VERTEX_DATA)
    diffuse = EvaluatePointLights(diffuse, vWorldPosition, N, vTilePosition, false);
#else
    diffuse = EvaluatePointLights(diffuse, vWorldPosition, N, vec3(0.0), false);
#endif
#endif
    vec3 caustics = vec3(0.0);
#if defined(CAUSTICS) && !defined(CAUSTICS_COMPUTE) && !defined(CAUSTICS_STENCIL) && defined(MODEL_SUN_UNIFORMS)
    caustics = uSunColour * CalculateCausticsTerm(vWorldPosition, shadow, N);
#endif
    vec3 light = vec3(0.0);
#if defined(AMBIENT_LIGHTING)
    light += ambient;
#endif
#if defined(DIFFUSE_LIGHTING)
    light += diffuse;
#endif
    light += caustics;
    vec4 colour = vec4(light, albedo.a);
#if defined(ALBEDO_LIGHTING)
    colour.rgb *= albedo.rgb;
#endif
#if defined(SPECULAR_LIGHTING)
    colour.rgb += specular + ambientSpecular;
#endif
#if defined(DEBUG_EMISSIVE_SCALE)
    emissiveScale = uDebugEmissiveScale;
    data.x *= uDebugEmissiveMaskMultiplier;
#endif
    vec3 emissive = mix(albedo.rgb, emissiveColourAndSource.rgb, emissiveColourAndSource.a) * (1.0 + emissiveScale);
    colour.rgb = mix(colour.rgb, emissive, data.x);
#if defined(REFRACTION) && defined(TEXTURE_ATLAS)
    if (colour.a < 0.99)
        colour.rgb = CalculateRefractionColour(vWorldPosition, N, V, settings.refraction.y, uRefractionParams, settings.refraction.z, colour);
#endif
#if defined(FOG_DISTANCE) || defined(LIGHT_SCATTERING)
    colour.rgb = ApplyInOutScattering(colour.rgb, vOutScattering, vInScattering);
#endif
#if defined(MODEL_VOLUMETRICS)
    vec2 ditherPixel = mod(floor(gl_FragCoord.xy), 4.0);
    float dither = uVolumetricDitherMat[int(ditherPixel.x)][int(ditherPixel.y)];
    colour = ApplyVolumetricScattering(colour, GetScatteredInRay2(8, -V, length(relative), dither));
#endif
#if defined(TINT) && defined(PUSH_TO_FARPLANE)
    colour.rgb += uTint.rgb;
#endif
#if defined(DEBUG_ALBEDO)
    colour = vec4(albedo.rgb, 1.0);
#endif
#if defined(DEBUG_NORMALS)
    colour = vec4(N * 0.5 + 0.5, 1.0);
#endif
#if defined(DEBUG_FRESNEL)
    colour = vec4(FresnelSchlick(specularColour, NdotV, fresnelExponent), 1.0);
#endif
#if defined(DEBUG_ZA7_EMISSIVE)
    colour = vec4(emissive * data.x, 1.0);
#endif
#if defined(DEBUG_ZA7_ROUGHNESS)
    colour = vec4(vec3(roughness), 1.0);
#endif
#if defined(DEBUG_ZA7_METALNESS)
    colour = vec4(vec3(metalness), 1.0);
#endif
#if defined(DEBUG_SUNLIGHT_SHADOW_CASCADE) && defined(SUNLIGHT_SHADOWS) && !defined(DEFERRED_SHADOWS)
    colour *= ShadowMapCascadeColour(cascade, int(uMappingParams.w));
#endif
#if defined(FORCE_OPAQUE)
    colour.a = 1.0;
#endif
    gl_FragColor = colour;
}
