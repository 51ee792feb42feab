#if defined(SUNLIGHT_DIRECT_LIGHTING) || defined(IRRADIANCE_LIGHTING)
#include"Shared/LightingUtils.inc"
#define TERRAIN_SUN_UNIFORMS
#endif
#include"Shared/Caustics.inc"
#include"Shared/StippleTransparencyUtils.inc"
#include"Shared/TerrainTextureZA7.inc"
#if defined(OGLES2_BACKEND) && defined(FOG_DISTANCE)
#include"Shared/DistanceFog/Uniforms.inc"
#include"Shared/DistanceFog/Functions.inc"
#endif
// The start of the newer material model's terrain stage: the clip-plane
// test its main begins with (the terrain source writes the rest).
bool TerrainFragmentClipped(highp vec3 worldPosition)
{
#if defined(CLIP_PLANE)
    return dot(vec4(worldPosition, 1.0), uClipPlane) < 0.0;
#else
    return false;
#endif
}
