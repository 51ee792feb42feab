#include"Shared/StippleTransparencyUtils.inc"
#include"Shared/TextureCompression.inc"
#include"Shared/NormalMap.inc"
#if defined(NORMAL_MAP) && defined(TEXTURE_ATLAS)
vec3 TerrainMapNormal(float slot, float scale)
{
    TextureSettings settings = getTextureSettings1D(slot);
    highp vec2 uv = mod(vWorldPosition.xz * 8.0 / (scale * uGridSize), 1.0);
    vec4 albedo;
    vec4 data;
    getTexel(albedo, data, uv, settings.textureMeta1, settings.textureMeta2, settings.wrapping);
#if defined(ETC_CHANNEL_SWIZZLE)
    data = data.wzyx;
#endif
    return UnpackNormal(data);
}
#endif
void main()
{
    vec3 N = normalize(vNormal);
#if defined(NORMAL_MAP) && defined(TEXTURE_ATLAS)
    vec3 mapNormal = TerrainMapNormal(vMaterialSettingsSlots1D.x, vTextureScale.x) * vTextureWeight.x +
                     TerrainMapNormal(vMaterialSettingsSlots1D.y, vTextureScale.y) * vTextureWeight.y +
                     TerrainMapNormal(vMaterialSettingsSlots1D.z, vTextureScale.z) * vTextureWeight.z;
    N = ApplyNormalMapTerrain(N, normalize(mapNormal));
#endif
#if defined(STIPPLE_TRANSPARENCY_ENABLED)
    float alpha = 1.0;
    if (!IsStipplePixelVisible(vWorldPosition - uCameraPosition, gl_FragCoord.xy, alpha))
        discard;
#endif
    vec3 viewNormal = normalize(Mat4ToMat3(uViewMatrix) * N);
    gl_FragColor = vec4(viewNormal * 0.5 + 0.5, 1.0);
}
