#include"Shared/DepthUtils.inc"
uniform SAMPLER_2D_AUTO_MULTISAMPLE uNormalTexture;
uniform SAMPLER_2D_AUTO_MULTISAMPLE uDepthTexture;
uniform highp mat4 uSceneInvViewMatrix;
uniform highp mat4 uSceneInvProjSunlightViewMatrix;
uniform vec3 uInvViewSpaceSunDirection;
in vec2 vTextureUV;
void main()
{
    float shadow = 1.0;
#if defined(SUNLIGHT_SHADOWS)
    vec4 normalTexel = texture2DMultisample(uNormalTexture, vTextureUV, uViewportLookupScale.zw);
    if (dot(normalTexel.xyz, normalTexel.xyz) == 0.0)
        discard;
    highp float depth = texture2DMultisample(uDepthTexture, vTextureUV, uViewportLookupScale.zw).x;
    highp vec4 ndc = vec4(vTextureUV * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    highp vec4 lightViewPosition = uSceneInvProjSunlightViewMatrix * ndc;
    lightViewPosition /= lightViewPosition.w;
    float viewDepth = GetViewSpaceDepth(depth, uZBufferParams);
    // The view position from the projection's own terms (no matrix inverse before GLSL 1.40).
    highp vec3 viewPosition = vec3((ndc.x + uProjectionMatrix[2][0]) * viewDepth / uProjectionMatrix[0][0],
                                   (ndc.y + uProjectionMatrix[2][1]) * viewDepth / uProjectionMatrix[1][1], -viewDepth);
    highp vec3 worldPosition = (uSceneInvViewMatrix * vec4(viewPosition, 1.0)).xyz;
    int cascade = 0;
    shadow = DirLightShadowAtten(cascade, worldPosition, lightViewPosition, viewDepth, uSunlightShadowMap, uSunlightShadowTranslucencyMap, 1.0);
#if defined(DEBUG_SUNLIGHT_SHADOW_CASCADE)
    gl_FragColor = ShadowMapCascadeColour(cascade, int(uMappingParams.w));
    return;
#endif
#endif
    gl_FragColor = vec4(shadow, 0.0, 0.0, 1.0);
}
