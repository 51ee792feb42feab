#include"Shared/ModelGeometryFragmentUtils.inc"
void main()
{
    vec3 N = normalize(vNormal);
    float alpha = 1.0;
#if defined(VERTEX_COLOUR) && defined(ALPHA_ENABLED)
    alpha = vVertexAlbedo.a;
#endif
#if defined(TEXTURE_ATLAS) && (defined(USE_NORMAL_MAP) || defined(ALPHA_ENABLED))
    float batchFlags = vMaterialSettingsSlotXY_BatchFlags.z;
    TextureSettings settings = getTextureSettings(vMaterialSettingsSlotXY_BatchFlags.xy);
    vec2 uv = vTextureUV + fract(settings.uvAnim * uTextureAnimationTime);
    vec2 ddx;
    vec2 ddy;
    CalculateDerivatives(ddx, ddy, uv);
    vec4 albedo;
    vec4 data;
#if defined(MODEL_NORMAL_ZA7_TEXTURES)
    vec4 metalRough;
    SampleTexturesZA7(albedo, data, metalRough, settings, uv, ddx, ddy, BatchUsesAtlas(batchFlags));
#else
    SampleTextures(albedo, data, settings, uv, ddx, ddy, BatchUsesAtlas(batchFlags));
#endif
#if defined(ALPHA_ENABLED)
    alpha *= albedo.a;
    if (alpha < uAlphaTestThreshold)
        discard;
#endif
#if defined(USE_NORMAL_MAP)
    vec3 mapNormal = UnpackNormal(data, settings.normalScale);
#if defined(PER_FRAGMENT_TANGENTS)
    N = ApplyNormalMap(N, vWorldPosition, uv, mapNormal);
#else
    N = ApplyNormalMap(N, vTangent, mapNormal);
#endif
#endif
#endif
    highp vec3 relative = vWorldPosition - uCameraPosition;
#if defined(VIEWPORTLOOKUPSCALE) && defined(STIPPLE_TRANSPARENCY_CUTOUT)
    if (IsStippleCutoutVisible(relative, gl_FragCoord.xy))
        discard;
#endif
#if defined(STIPPLE_TRANSPARENCY_ENABLED)
    if (!IsStipplePixelVisible(relative, gl_FragCoord.xy, alpha))
        discard;
#endif
#if defined(NORMAL_MAP)
    N = normalize(Mat4ToMat3(uViewMatrix) * N);
#endif
    gl_FragColor = vec4(N * 0.5 + 0.5, 1.0);
}
