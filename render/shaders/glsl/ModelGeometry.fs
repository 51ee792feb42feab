#include"Shared/ModelGeometryFragmentUtils.inc"
#if defined(SUNLIGHT_DIRECT_LIGHTING) || defined(LIGHT_SCATTERING)
#include"Shared/LightingUtils.inc"
#define MODEL_SUN_UNIFORMS
#endif
#include"Shared/Caustics.inc"
#if defined(VOLUMETRIC_SCATTERING) && defined(SUNLIGHT_SHADOWS) && !defined(DEFERRED_SHADOWS) && defined(MODEL_SUN_UNIFORMS)
#include"Shared/VolumetricScattering/VolumetricFunctions.inc"
#include"Shared/VolumetricScattering/ApplyVolumetrics.inc"
#define MODEL_VOLUMETRICS
#endif
#include"lighting/brdf/Fresnel.inc"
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
    float specularPower = 0.0;
    float normalScale = 1.0;
    vec4 albedo = vec4(1.0);
#if defined(COMPRESSED_NORMALS)
    vec4 data = vec4(0.0, 0.5, 0.0, 0.5);
#else
    vec4 data = vec4(0.0, 0.5, 1.0, 0.5);
#endif
    float T = 1.0;
    float G = 0.0;
    float environmentWeight = 0.0;
#if defined(TEXTURE_ATLAS)
    TextureSettings settings = getTextureSettings(vMaterialSettingsSlotXY_BatchFlags.xy);
    specularPower = settings.specular;
    normalScale = settings.normalScale;
    vec2 uv = vTextureUV + fract(settings.uvAnim * uTextureAnimationTime);
    vec2 ddx;
    vec2 ddy;
    CalculateDerivatives(ddx, ddy, uv);
    SampleTextures(albedo, data, settings, uv, ddx, ddy, atlasBatch);
#if defined(TEXTURE_ALPHA_USAGE)
    float maskBatch = atlasBatch ? 1.0 : 0.0;
#if defined(TEXTURE_ALBEDO_GLOBAL)
    maskBatch = 1.0;
#endif
    float specularBit = BatchFlag(batchFlags, BATCH_FLAG_SPECULAR_MASK) * maskBatch;
    float environmentBit = BatchFlag(batchFlags, BATCH_FLAG_ENVIRONMENT_MASK) * maskBatch;
    G = BatchFlag(batchFlags, BATCH_FLAG_EMISSIVE_MASK);
    if (specularBit > 0.5)
        T = 1.0 + 4.0 * albedo.a;
    if (environmentBit > 0.5)
        environmentWeight = albedo.a;
    albedo.a = min(albedo.a + specularBit + environmentBit, 1.0);
#elif !defined(ALPHA_ENABLED)
    albedo.a = 1.0;
#endif
#if defined(HDR_SCALE)
    albedo = HDRScale(albedo, data.x);
#endif
#endif
    albedo *= vertexColour;
#if defined(DEBUG_GEOMETRY_INSTANCE_COLOUR)
    gl_FragColor = uDebugInstanceColour;
    return;
#endif
#if defined(TEXTURE_ALPHA_USAGE) && defined(ALPHA_ENABLED)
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
    highp float viewDepth = abs(dot(vec3(uViewMatrix[0][2], uViewMatrix[1][2], uViewMatrix[2][2]), relative));
    vec3 V = -normalize(relative);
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
    ambient *= ssao;
    vec3 diffuse = vec3(1.0);
    vec3 specular = vec3(0.0);
    float shadow = 1.0;
    int cascade = 0;
#if defined(SUNLIGHT_DIRECT_LIGHTING)
    LightingTerms sun = EvaluateSunlightRT5(shadow, cascade, vWorldPosition, viewDepth, N, V, specularPower, G);
    diffuse = sun.Diffuse;
    specular = sun.Specular;
#endif
#if defined(TEXTURE_ATLAS) && defined(TEXTURE_ALPHA_USAGE) && defined(GLOBAL_ENVIRONMENTMAPPING)
    if (environmentWeight > 0.0)
    {
        vec3 direction = reflect(-V, N);
        direction.xy = -direction.xy;
        albedo.rgb = mix(albedo.rgb, textureCubeSRGB(uGlobalEnvironmentMap, direction).rgb * ssao, environmentWeight);
    }
#endif
#if defined(POINT_LIGHTING)
#if defined(POINT_LIGHTING_VERTEX_DATA)
    diffuse = EvaluatePointLights(diffuse, vWorldPosition, N, vTilePosition, false);
#else
    diffuse = EvaluatePointLights(diffuse, vWorldPosition, N, vec3(0.0), false);
#endif
#endif
    float caustics = 0.0;
#if defined(CAUSTICS) && !defined(CAUSTICS_COMPUTE) && !defined(CAUSTICS_STENCIL)
    caustics = CalculateCausticsTerm(vWorldPosition, shadow, N);
#endif
    vec3 light = vec3(0.0);
#if defined(AMBIENT_LIGHTING)
    light += ambient;
#endif
#if defined(DIFFUSE_LIGHTING)
    light += diffuse;
#endif
#if defined(SPECULAR_LIGHTING)
    light += specular * T;
#endif
#if defined(CAUSTICS) && defined(MODEL_SUN_UNIFORMS)
    light += uSunColour * caustics;
#endif
    vec4 colour = vec4(light, albedo.a);
#if defined(ALBEDO_LIGHTING)
    colour.rgb *= albedo.rgb;
#endif
#if defined(TEXTURE_ALPHA_USAGE)
    if (G > 0.0)
    {
        colour.a *= colour.a;
        colour.rgb = albedo.rgb;
    }
#endif
#if defined(REFRACTION) && defined(TEXTURE_ATLAS)
    if (settings.refraction.x > 0.0 || settings.refraction.z > 0.0)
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
    colour = vec4(vec3(FresnelSchlick(0.1, clamp(dot(N, V), 0.0, 1.0), 5.0)), 1.0);
#endif
#if defined(DEBUG_SPECULAR_MAP)
    colour = vec4(vec3((T - 0.5) / 4.0), 1.0);
#endif
#if defined(DEBUG_EMISSIVE_MAP)
    colour = vec4(vec3(G), 1.0);
#endif
#if defined(DEBUG_SUNLIGHT_SHADOW_CASCADE) && defined(SUNLIGHT_SHADOWS) && !defined(DEFERRED_SHADOWS)
    colour *= ShadowMapCascadeColour(cascade, int(uMappingParams.w));
#endif
#if defined(DEBUG_ZA7_EMISSIVE) || defined(DEBUG_ZA7_ROUGHNESS) || defined(DEBUG_ZA7_METALNESS) || defined(DEBUG_EMISSIVE_SCALE)
    colour = vec4(1.0, 0.0, 1.0, 1.0);
#endif
#if defined(FORCE_OPAQUE)
    colour.a = 1.0;
#endif
    gl_FragColor = colour;
}
