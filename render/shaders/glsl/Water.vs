uniform vec4 uWaterTickFadeFoamScaleFoamDepth;
attribute vec4 aWaterPosition_Depth;
attribute vec4 aVertexColour;
attribute vec2 aWaterFlow;
#if defined(WATER_WAVES)
out vec3 vNormal;
#endif
#include"Shared/DistanceFog/Uniforms.inc"
#include"Shared/DistanceFog/Functions.inc"
void main()
{
    highp vec4 worldPosition = uModelMatrix * vec4(aWaterPosition_Depth.xyz, 1.0);
    float depth = aWaterPosition_Depth.w;
    vec3 normal = vec3(0.0, 1.0, 0.0);
#if defined(WATER_WAVES)
    float tick = uWaterTickFadeFoamScaleFoamDepth.x;
    highp float a = tick + worldPosition.x * 0.0005;
    highp float b = tick + worldPosition.z * 0.0003;
    float m = min(depth * 0.05, 500.0);
    worldPosition.y += m * (0.3 * sin(a) + 0.4 * sin(b));
    normal = vec3(0.3 * cos(a) * m * 0.001, 1.0, 0.4 * cos(b) * m * 0.001);
    vNormal = normal;
#endif
#if defined(CLIP_PLANE_CLAMP) && defined(CLIP_PLANE)
    // Flattened onto the clip plane; the fragment stage needs nothing else.
    worldPosition.y = -uClipPlane.w;
    vPosition = worldPosition.xyz;
    gl_Position = uViewProjMatrix * worldPosition;
    return;
#endif
    gl_Position = uViewProjMatrix * worldPosition;
#if defined(CAUSTICS_COMPUTE) || defined(CAUSTICS_STENCIL)
    if (abs(worldPosition.y - uCausticsPlaneHeight) > 256.0)
        gl_Position.w = -1.0;
#endif
    vPosition = worldPosition.xyz;
    vFlow_Depth = vec3(aWaterFlow / 4095.0, depth);
    vVertexAlbedo = aVertexColour;
    vColour = vec4(aVertexColour.rgb, 0.0);
    vNormal_ViewSpaceDepth = vec4(normal, abs((uViewMatrix * worldPosition).z));
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    highp vec3 toVertex = worldPosition.xyz - uCameraPosition;
    highp float distance = length(toVertex);
    vec3 extinction = vec3(1.0);
    vec3 inScattering = vec3(0.0);
#if defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING)
    ComputeInOutScattering(toVertex / max(distance, 0.0001), distance, uInvSunDirection, extinction, inScattering);
#endif
#if defined(FOG_DISTANCE)
    float fade = uWaterTickFadeFoamScaleFoamDepth.y;
    float fog = FogBasedOnDistance(distance);
    fog = fog + fog * fade - fade;
    inScattering = mix(inScattering, uFogColour.rgb, fog);
    extinction *= 1.0 - fog;
    vColour.a = fog;
#endif
    vOutScattering = extinction;
    vInScattering = inScattering;
#endif
    vVertexUV = vec4(worldPosition.xz * uWaterFlowMeta.x, worldPosition.xz * uWaterFlowMeta.y);
}
