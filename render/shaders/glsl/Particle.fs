#include"ParticleCommon.inc"
void main()
{
#if defined(CLIP_PLANE)
    if (dot(vec4(vWorldPosition.xyz, 1.0), uClipPlane) < 0.0)
        discard;
#endif
    // Without an atlas a particle shows its vertex colour.
    vec4 texel = vec4(1.0);
    if (uAtlasMeta.z > 0.0)
    {
        TextureSettings settings = getTextureSettings(vMaterialSettingsSlotXY);
        texel = getTexel(vTextureUV, settings.textureMeta1, settings.wrapping);
#if defined(HDR_SCALE)
        vec4 data = AtlasSample(vTextureUV, settings.textureMeta2, settings.wrapping, vec2(0.0), vec2(0.0));
        texel = HDRScale(texel, data.x);
#endif
    }
    vec4 colour = texel * vVertexAlbedo;
#if defined(SOFT_PARTICLES) && defined(REFRACTION)
    highp vec2 screenUV = gl_FragCoord.xy * uRefractionViewportLookupScale.xy + uRefractionViewportLookupScale.zw;
    highp float sceneZ = texture2D(uRefractionDepth, screenUV).r;
    highp float sceneDepth = uZBufferParams.x / (uZBufferParams.z + sceneZ * uZBufferParams.y);
    colour.a *= clamp((sceneDepth - vViewSpaceDepth) * uParticleInvSoftScale, 0.0, 1.0);
#endif
    if (colour.a <= 0.001)
        discard;
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    colour.rgb = ApplyInOutScattering(colour.rgb, vOutScattering, vInScattering);
#endif
    gl_FragColor = colour;
}
