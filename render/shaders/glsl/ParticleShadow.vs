#include"ParticleCommon.inc"
#include"Shared/ModelUtils.inc"
void main()
{
    highp vec4 view = uViewMatrix * vec4(aVertexPosition, 1.0);
    view.xy = RotateParticlePos(view.xy, aParticleSize, aMaterialSettingsSlotXY_Rotation.z);
    highp vec4 clip = uProjectionMatrix * view;
#if defined(AdjustShadowClipSpaceZPos)
    clip = AdjustShadowClipSpaceZPos(clip);
#endif
    gl_Position = clip;
    vVertexAlbedo = ParticleVertexColour(aVertexColour);
    AssignTextureAtlasVaryings(vTextureUV, vMaterialSettingsSlotXY, aParticleUV, aMaterialSettingsSlotXY_Rotation.xy);
}
