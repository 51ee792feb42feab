#include"Shared/ModelGeometryVertexUtils.inc"
vec4 ModelVertexColour(float label)
{
    vec4 colour;
    float flags = aVertexNormal_BatchFlags.w + 0.25 / 128.0;
#if defined(TEXTURE_ATLAS)
#if defined(TEXTURE_ALBEDO_GLOBAL)
    colour = aVertexColour;
#else
    colour = vec4(BatchFlag(flags, BATCH_FLAG_ATLAS) > 0.5 ? aVertexColour.rgb : aVertexColourUnwhitenedRGB_TilePositionLevel.rgb, aVertexColour.a);
#endif
#else
    colour = vec4(aVertexColourUnwhitenedRGB_TilePositionLevel.rgb, aVertexColour.a);
#endif
    colour.a += uFade;
#if defined(TINT) && !defined(PUSH_TO_FARPLANE)
    colour.rgb = mix(colour.rgb, uTint.rgb, uTint.a);
#endif
#if defined(ANIMATION_VERTEX)
    vec4 delta = uLabelDeltas[int(label + 0.5)];
    colour.a = clamp(colour.a + delta.a, 0.0, 1.0);
#if defined(ANIMATION_COLOUR_RGB)
    colour.rgb += delta.rgb;
#endif
#if defined(ANIMATION_COLOUR_HSL)
    vec4 hsl = convertRGBtoHSL(colour);
    hsl.x = fract(hsl.x + delta.x);
    hsl.y = clamp(hsl.y + delta.y, 0.0, 1.0);
    hsl.z = clamp(hsl.z + delta.z, 0.0, 1.0);
    colour = convertHSLtoRGB(hsl);
#endif
#if defined(BAKED_SRGB_TO_LINEAR) && !defined(GAMMA_CORRECT_INPUTS)
    colour.rgb = SRGBToLinear(colour.rgb);
#endif
#endif
#if !defined(BAKED_SRGB_TO_LINEAR) && defined(GAMMA_CORRECT_INPUTS)
    colour.rgb = SRGBToLinear(colour.rgb);
#endif
    return colour;
}
void main()
{
    float label;
    float bone;
    gl_Position = AssignPositionNormalVaryings(label, bone);
    vec4 colour = ModelVertexColour(label);
#if defined(GOURAUD_SHADING)
    colour.rgb *= uAmbientColour + uSunColour * dot(vNormal, uInvSunDirection);
#endif
#if defined(POINT_LIGHTING_VERTEX_DATA) && defined(POINT_LIGHTING)
    vTilePosition = vec3(aVertexColourUnwhitenedRGB_TilePositionLevel.w, aMaterialSettingsSlotXY_TilePositionXZ.zw);
#endif
    vMaterialSettingsSlotXY_BatchFlags = vec3(aMaterialSettingsSlotXY_TilePositionXZ.xy, BatchFlagsVarying());
#if defined(TEXTURE_ATLAS)
    vTextureUV = aTextureUV;
#endif
#if defined(DEBUG_VERTEX_BONE_COLOUR)
    colour = vec4(mod(bone / 5.0, 1.0), mod(bone / 14.0, 1.0), mod(bone / 63.0, 1.0), 1.0);
#endif
#if defined(VERTEX_COLOUR)
    vVertexAlbedo = colour;
#endif
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    highp vec3 toVertex = vWorldPosition - uCameraPosition;
    highp float distance = length(toVertex);
    vec3 extinction = vec3(1.0);
    vec3 inScattering = vec3(0.0);
#if defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING)
    ComputeInOutScattering(toVertex / max(distance, 0.0001), distance, uInvSunDirection, extinction, inScattering);
#endif
#if defined(FOG_DISTANCE)
    float fog = FogBasedOnDistance(distance);
    inScattering = mix(inScattering, uFogColour.rgb, fog);
    extinction *= 1.0 - fog;
#endif
    vOutScattering = extinction;
    vInScattering = inScattering;
#endif
}
