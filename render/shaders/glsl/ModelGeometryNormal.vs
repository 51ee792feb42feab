#include"Shared/ModelGeometryVertexUtils.inc"
void main()
{
    float label;
    float bone;
    gl_Position = AssignPositionNormalVaryings(label, bone);
#if !defined(NORMAL_MAP)
    vNormal = normalize(Mat4ToMat3(uViewMatrix) * vNormal);
#endif
#if defined(VERTEX_COLOUR) && defined(ALPHA_ENABLED)
    vVertexAlbedo = aVertexColour;
#endif
#if defined(TEXTURE_ATLAS) && (defined(NORMAL_MAP) || defined(ALPHA_ENABLED))
    vTextureUV = aTextureUV;
#endif
    vMaterialSettingsSlotXY_BatchFlags = vec3(aMaterialSettingsSlotXY_TilePositionXZ.xy, BatchFlagsVarying());
}
