#include"ParticleCommon.inc"
void main()
{
    highp vec4 world = vec4(aVertexPosition, 1.0);
    highp vec4 view = uViewMatrix * world;
    view.xy = RotateParticlePos(view.xy, aParticleSize, aMaterialSettingsSlotXY_Rotation.z);
    gl_Position = uProjectionMatrix * view;
    vWorldPosition = world;
    vVertexAlbedo = ParticleVertexColour(aVertexColour);
    vMaterialSettingsSlotXY = aMaterialSettingsSlotXY_Rotation.xy;
    vTextureUV = aParticleUV;
#if defined(SOFT_PARTICLES)
    vViewSpaceDepth = -view.z;
#endif
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    highp vec3 toVertex = world.xyz - uCameraPosition;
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
