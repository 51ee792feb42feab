#include"ShadowMapping.inc"
attribute vec3 aPos;
attribute float aCascadeIndex;
uniform mat4 uWorldViewProjMats[MAX_ATLAS_CASCADES];
uniform float uCascadeColours[MAX_ATLAS_CASCADES];
flat out float vColor;
void main()
{
    int cascade = int(aCascadeIndex);
    vColor = uCascadeColours[cascade];
    gl_Position = uWorldViewProjMats[cascade] * vec4(aPos, 1.0);
}
