#include"Shared/ModelGeometryFragmentUtils.inc"
void main()
{
#if defined(TEXTURE_ATLAS) && defined(ALPHA_ENABLED)
    float batchFlags = vMaterialSettingsSlotXY_BatchFlags.z;
    TextureSettings settings = getTextureSettings(vMaterialSettingsSlotXY_BatchFlags.xy);
    vec2 uv = vTextureUV + fract(settings.uvAnim * uTextureAnimationTime);
    float alpha = 1.0;
    if (BatchUsesAtlas(batchFlags))
        alpha = getTexel(uv, settings.textureMeta1, settings.wrapping).a;
    alpha = min(alpha + BatchFlag(batchFlags, BATCH_FLAG_SPECULAR_MASK) + BatchFlag(batchFlags, BATCH_FLAG_EMISSIVE_MASK), 1.0);
#if defined(VERTEX_COLOUR)
    alpha *= vVertexAlbedo.a;
#endif
    if (alpha < uAlphaTestThreshold)
        discard;
#elif defined(VERTEX_COLOUR) && defined(ALPHA_ENABLED)
    if (vVertexAlbedo.a < uAlphaTestThreshold)
        discard;
#endif
    gl_FragColor = uTint;
}
