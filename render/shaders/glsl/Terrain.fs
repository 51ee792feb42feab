#if defined(SUNLIGHT_DIRECT_LIGHTING) || defined(IRRADIANCE_LIGHTING)
#include"Shared/LightingUtils.inc"
#define TERRAIN_SUN_UNIFORMS
#endif
#include"Shared/Caustics.inc"
#include"Shared/StippleTransparencyUtils.inc"
#include"Shared/TerrainTexture.inc"
#if defined(OGLES2_BACKEND) && defined(FOG_DISTANCE)
#include"Shared/DistanceFog/Uniforms.inc"
#include"Shared/DistanceFog/Functions.inc"
#endif
void main()
{
    highp vec3 worldPosition = vWorldPos_ViewSpaceDepth.xyz;
#if defined(CLIP_PLANE)
    if (dot(vec4(worldPosition, 1.0), uClipPlane) < 0.0)
        discard;
#if defined(CLIP_PLANE_CLAMP)
    gl_FragDepth = 0.0;
    return;
#endif
#endif
#if defined(SUNLIGHT_DIRECT_LIGHTING) || defined(NORMAL_MAP) || defined(DEBUG_NORMALS)
    vec3 N = normalize(vWorldNormal);
#else
    vec3 N = vec3(0.0, 1.0, 0.0);
#endif
    float emissive = TerrainFlag(vMaterialProperties.w, 0.0);
    vec4 albedo;
    vec2 specularMaskPower = vec2(0.0, 1.0);
#if defined(VERTEX_COLOUR)
    albedo = vVertexAlbedo;
#else
    SampleTerrainTextures(albedo, specularMaskPower, N, emissive, worldPosition, vVertexAlbedo);
#endif
#if defined(DEBUG_TEXEL_DENSITY) && defined(TEXTURE_ATLAS)
    gl_FragColor = albedo;
    return;
#endif
#if defined(DEBUG_TERRAIN_SPECULAR_MAX)
    if (uDebugTerrainSpecular.x >= 0.0)
        specularMaskPower.y = max(specularMaskPower.y, uDebugTerrainSpecular.x);
    if (uDebugTerrainSpecular.y >= 0.0)
        specularMaskPower.y = uDebugTerrainSpecular.y;
#endif
    highp vec3 relative = worldPosition - uCameraPosition;
#if defined(STIPPLE_TRANSPARENCY_ENABLED)
    if (!IsStipplePixelVisible(relative, gl_FragCoord.xy, albedo.a))
        discard;
#endif
    float specularMultiplier = 1.0 + 4.0 * specularMaskPower.x;
    vec3 V = -normalize(relative);
    highp float viewDepth = vWorldPos_ViewSpaceDepth.w;
    float ssao = 1.0;
#if defined(SSAO)
    ssao = texture2DLodCompat(uSSAOMap, gl_FragCoord.xy * uViewportLookupScale.xy, 0.0).r;
#endif
    vec3 ambient = vec3(0.0);
#if defined(TERRAIN_SUN_UNIFORMS) || defined(IRRADIANCE_LIGHTING)
    ambient = uAmbientColour;
#endif
#if defined(IRRADIANCE_LIGHTING)
#if defined(NORMAL_MAP)
    ambient *= EvaluateSHLighting2ndOrder(N, uIrradianceSHCoefs);
#else
    ambient = vAmbientColour;
#endif
#endif
    ambient *= ssao;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    float shadow = 1.0;
    int cascade = 0;
#if defined(SUNLIGHT_DIRECT_LIGHTING)
    LightingTerms sun = EvaluateSunlightRT5(shadow, cascade, worldPosition, viewDepth, N, V, specularMaskPower.y, emissive);
    diffuse = sun.Diffuse;
    specular = sun.Specular;
#endif
#if defined(POINT_LIGHTING)
    // Terrain lights fall off within their radius (1 - d^2 / r^2).
    diffuse = EvaluatePointLights(diffuse, worldPosition, N, vec3(0.0), true);
#endif
    vec3 caustics = vec3(0.0);
#if defined(CAUSTICS) && defined(TERRAIN_SUN_UNIFORMS)
    caustics = uSunColour * CalculateCausticsTerm(worldPosition, shadow, N);
#endif
    vec4 colour = vec4((ambient + diffuse + specular * specularMultiplier + caustics) * albedo.rgb, albedo.a);
    if (emissive > 0.5)
    {
        colour.rgb = albedo.rgb;
    }
    else
    {
#if defined(OGLES2_BACKEND) && defined(FOG_DISTANCE)
        highp float distance = length(relative);
        float fog = FogBasedOnDistance(distance) * FogBasedOnAngle(-V);
        colour.rgb = mix(colour.rgb, uFogColour.rgb, fog);
#elif defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
        colour.rgb = ApplyInOutScattering(colour.rgb, vOutScattering, vInScattering);
#endif
    }
#if defined(DEBUG_ALBEDO)
    colour = vec4(albedo.rgb, 1.0);
#endif
#if defined(DEBUG_NORMALS)
    colour = vec4(N * 0.5 + 0.5, 1.0);
#endif
#if defined(DEBUG_SUNLIGHT_SHADOW_CASCADE) && defined(SUNLIGHT_SHADOWS) && !defined(DEFERRED_SHADOWS)
    colour *= ShadowMapCascadeColour(cascade, int(uMappingParams.w));
#endif
    gl_FragColor = colour;
}
