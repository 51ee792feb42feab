void main()
{
    vec3 direction = normalize(vViewSpaceNormal);
#if defined(SKYBOX_TRANSITION)
    vec3 first = textureCubeSRGB(uSkyBoxMap1, direction).rgb;
    vec3 second = textureCubeSRGB(uSkyBoxMap2, direction).rgb;
    if (!uSkyBoxUseFirst)
        first = second;
    if (!uSkyBoxUseSecond)
        second = first;
    vec3 colour = mix(first, second, uSkyBoxInterpolant);
#else
    vec3 colour = textureCubeSRGB(uSkyBoxMap2, direction).rgb;
#endif
#if defined(LIGHT_SCATTERING) && defined(SKYBOX_LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING)
    vec3 extinction;
    vec3 inScattering;
    ComputeInOutScattering(vViewVectorAndLength.xyz, vViewVectorAndLength.w, uInvSunDirection, extinction, inScattering);
    colour = ApplyInOutScattering(colour, extinction, inScattering);
#endif
#if defined(FOG_DISTANCE)
    vec3 fogDirection = vec3(direction.xy, -direction.z);
    colour = mix(colour, uFogColour.rgb, FogBasedOnAngle(fogDirection));
#if defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING)
    colour += pow(max(dot(uInvSunDirection, fogDirection), 0.0), 128.0 * uFogParams.z) * min(uFogParams.z * fogDirection.y, 1.0);
#endif
#endif
    gl_FragColor = vec4(colour + uExposure, 1.0);
}
