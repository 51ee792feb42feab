uniform vec4 uWaterTickFadeFoamScaleFoamDepth;
uniform vec4 uWaterFeatureFlags;
#if defined(WATER_WAVES)
in vec3 vNormal;
#endif
#define vWaterDepth vFlow_Depth.z
#include"Shared/DistanceFog/Uniforms.inc"
#include"Shared/DistanceFog/Functions.inc"
#include"Shared/NoiseUtils.inc"
#include"Shared/Caustics.inc"
#include"lighting/brdf/Fresnel.inc"
#include"Shared/DepthUtils.inc"
// The screen offset of the refracted view through the surface, in pixels.
vec2 WaterRefractionOffset(vec3 normal, float depth, float alpha)
{
    return normal.xz * min(2.0 * sqrt(depth), 128.0) * alpha * 2.0;
}
#if defined(GLOBAL_ENVIRONMENTMAPPING)
vec3 GetEnvironmentMapReflection(vec3 reflection)
{
    vec3 direction = vec3(reflection.x, abs(reflection.y), -reflection.z);
    vec3 colour = textureCubeSRGB(uGlobalEnvironmentMap, direction).rgb;
#if defined(FOG_DISTANCE)
    colour = mix(colour, uFogColour.rgb, FogBasedOnAngle(direction));
#endif
    return colour;
}
#endif
void main()
{
    highp vec3 position = vPosition;
    float depth = vFlow_Depth.z;
#if defined(CLIP_PLANE_CLAMP) && defined(CLIP_PLANE)
    if (abs(position.y + uClipPlane.w) >= 200.0)
        discard;
    gl_FragDepth = 1.0;
#if defined(FOG_DISTANCE)
    gl_FragColor = uFogColour;
#else
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
#endif
    return;
#endif
#if defined(CAUSTICS_STENCIL)
    highp uint caustics = texelFetch(uCausticsMap, ivec2(gl_FragCoord.xy / uCausticsMapSize), 0).r;
    gl_FragColor = vec4(float(caustics) * uCausticsScale / CAUSTICS_FIXED_POINT_SCALE, 0.0, 0.0, 1.0);
    return;
#endif
    float alpha = clamp(depth * 0.004, 0.0, 1.0);
    highp vec3 relative = position - uCameraPosition;
    vec3 view = normalize(relative);
#if defined(WATER_WAVES)
    vec3 normal = normalize(vNormal);
#else
    vec3 normal = vec3(0.0, 1.0, 0.0);
#endif
    float tick = uWaterTickFadeFoamScaleFoamDepth.x;
    float noise = clamp(cnoise(position.xz / 512.0) * 0.125, 0.0, 1.0);
    vec2 flow = vFlow_Depth.xy;
    float speed = length(flow);
#if defined(WATER_NORMAL_MAPS)
    float phase1 = fract(tick * 0.5 + noise);
    float phase2 = fract(phase1 + 0.5);
    vec3 flowing1 = texture2D(uWaterTextureFlow1, vVertexUV.xy - flow * 0.25 * phase1).rgb * 2.0 - 1.0;
    vec3 flowing2 = texture2D(uWaterTextureFlow1, vVertexUV.xy - flow * 0.25 * phase2).rgb * 2.0 - 1.0;
    vec3 static1 = texture2D(uWaterTextureFlow2, vVertexUV.zw * 0.1 + vec2(0.02, -0.026) * tick).rgb * 2.0 - 1.0;
    vec3 static2 = texture2D(uWaterTextureFlow2, vVertexUV.zw * 0.1 + vec2(-0.02, 0.016) * tick).rgb * 2.0 - 1.0;
    vec3 flowing = mix(flowing1, flowing2, 2.0 * abs(phase1 - 0.5));
    vec3 still = (static1 + static2) * 0.5;
    normal = normalize(mix(still, flowing, clamp(0.5 + speed, 0.0, 1.0))).xzy;
#endif
    vec2 distortion = normal.xz * min(depth, 32.0);
#if defined(CAUSTICS_COMPUTE)
    WriteCausticsRay(normal, alpha);
    discard;
#endif
    float l = clamp(FresnelSchlick(0.28, clamp(dot(normal, -view), 0.0, 1.0), 5.0), 0.0, 0.6);
    alpha *= l;
    float shadow = 1.0;
    int cascade = 0;
#if defined(SUNLIGHT_SHADOWS)
    highp vec3 distorted = position + vec3(distortion.x, 0.0, distortion.y);
    highp vec4 lightViewPosition = uSunlightViewMatrix * vec4(distorted, 1.0);
    shadow = DirLightShadowAtten(cascade, distorted, lightViewPosition, vNormal_ViewSpaceDepth.w, uSunlightShadowMap, uSunlightShadowTranslucencyMap, 1.0);
#endif
    vec3 U = vColour.rgb;
#if defined(WATER_FOAM_MAP)
    if (depth < uWaterTickFadeFoamScaleFoamDepth.w)
    {
        float band1 = pow(cos(depth * 0.005 + tick), 8.0);
        float band2 = pow(cos(depth * 0.005 - tick * 0.5), 4.0);
        float foam = (band1 + band2) * max(0.2 - speed, 0.0) * (1.0 - depth / uWaterTickFadeFoamScaleFoamDepth.w);
        vec3 foamTexel = texture2D(uWaterTextureFoam, vVertexUV.xy).rgb * uWaterTickFadeFoamScaleFoamDepth.z;
        U = mix(U, foamTexel, clamp(foam, 0.0, 1.0));
    }
#endif
    vec4 colour = vec4(0.0, 0.0, 0.0, alpha);
#if defined(SUNLIGHT_DIRECT_LIGHTING)
    colour.rgb += U * (dot(normal, uInvSunDirection) * 0.5 + 0.5) * (1.0 - l) * uSunColour * shadow;
#else
    colour = vec4(2.0 * vColour.rgb, 1.0);
#endif
    vec2 screen = gl_FragCoord.xy * uViewportLookupScale.xy;
    vec2 pixel = uViewportLookupScale.xy;
#if defined(REFLECTION)
    vec4 reflection = texture2D(uReflectionMap, vec2(1.0 - (screen.x + distortion.x * pixel.x), screen.y + distortion.y * pixel.y));
    if (reflection.a < 1.0)
        reflection = texture2D(uReflectionMap, vec2(1.0 - screen.x, screen.y));
#if defined(GLOBAL_ENVIRONMENTMAPPING)
    if (reflection.a == 0.0)
        reflection.rgb = GetEnvironmentMapReflection(reflect(view, normal));
#endif
    colour.rgb += reflection.rgb * mix(U, vec3(1.0), l) * uWaterReflectionMapContribution;
#endif
#if defined(GLOBAL_ENVIRONMENTMAPPING)
    if (uWaterReflectionMapContribution < 1.0)
        colour.rgb += GetEnvironmentMapReflection(reflect(view, normal)) * (1.0 - uWaterReflectionMapContribution) * mix(U, vec3(1.0), l);
#endif
    vec3 refracted = vec3(0.0);
    bool refracting = false;
#if defined(REFRACTION)
    if (uWaterFeatureFlags.x >= 1.0)
    {
        refracting = true;
        vec2 refractedScreen = screen + WaterRefractionOffset(normal, depth, alpha) * pixel;
        float behind = texture2DLodCompat(uRefractionDepth, refractedScreen, 0.0).r;
#if !defined(HLX_MOBILE)
        if (behind < gl_FragCoord.z || behind >= 1.0)
            refractedScreen = screen;
#endif
        refracted = textureLod(uRefractionMap, vec3(refractedScreen, 0.0), 0.0).rgb;
#if defined(WATER_EXTINCTION)
        if (uWaterFeatureFlags.y >= 1.0)
        {
            float behindDepth = GetViewSpaceDepth(texture2DLodCompat(uRefractionDepth, refractedScreen, 0.0).r, uZBufferParams);
            float thickness = max(behindDepth - vNormal_ViewSpaceDepth.w, 0.0);
            refracted *= 1.0 - clamp(thickness * uWaterExtinctionStrength / max(uWaterExtinctionColour * U, vec3(0.0001)), 0.0, 1.0);
        }
#endif
    }
#endif
#if defined(SPECULAR_LIGHTING) && defined(SUNLIGHT_DIRECT_LIGHTING)
    vec3 h = normalize(uInvSunDirection - view);
    colour.rgb += uSunColour * uSunColour * l * clamp(uInvSunDirection.y, 0.0, 1.0) *
                  pow(max(dot(normal, h), 0.0), uWaterNormalBRDFParams.z * 0.25) *
                  (uWaterNormalBRDFParams.w * 1.8 + 0.2) * clamp(uWaterNormalBRDFParams.w - 0.05, 0.0, 1.0) * 25.0 * shadow;
#endif
    float Q = clamp(length(relative) * 2e-08 * depth + colour.a, 0.0, 1.0);
    colour.rgb *= 1.0 - (Q - colour.a);
    colour.a = Q;
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    colour.rgb = ApplyInOutScattering(colour.rgb, vOutScattering, vInScattering);
    colour.a = mix(colour.a, 1.0, vColour.a);
#endif
    if (refracting)
        colour.rgb = colour.rgb * colour.a + refracted * (1.0 - colour.a);
#if defined(DEBUG_ALBEDO)
    colour = vec4(U, 1.0);
#endif
#if defined(DEBUG_NORMALS)
    colour = vec4(normal * 0.5 + 0.5, 1.0);
#endif
#if defined(DEBUG_SUNLIGHT_SHADOW_CASCADE) && defined(SUNLIGHT_SHADOWS)
    colour *= ShadowMapCascadeColour(cascade, int(uMappingParams.w));
#endif
    gl_FragColor = colour;
}
