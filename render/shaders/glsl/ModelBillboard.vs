#include"Shared/ModelUtils.inc"
void main()
{
    float label = aBone_Label_BillboardLabel.y;
    highp vec4 world = uModelMatrix * vec4(aVertexPositionDepthOffset.xyz, 1.0);
#if defined(ANIMATION_VERTEX)
    world = uModelMatrix * (GetBoneFromIndex(int(aBone_Label_BillboardLabel.x + 0.5)) * vec4(aVertexPositionDepthOffset.xyz, 1.0));
#endif
    highp vec4 view = uViewMatrix * world;
    vec2 corner = aBillboardSize;
    vec4 colour = aVertexColour;
#if defined(ANIMATION_BILLBOARD)
    int labelIndex = int(aBone_Label_BillboardLabel.z + 0.5);
    vec4 transform = uBillboardLabelTransforms[labelIndex];
    float angle = uBillboardLabelTransforms[labelIndex + 1].x;
    corner *= transform.zw;
    float c = cos(angle);
    float s = sin(angle);
    corner = vec2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
    view.xy += transform.xy;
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
#endif
    colour.a += uFade;
    highp float viewLength = length(view.xyz);
    if (viewLength > 0.0)
        view.xyz -= view.xyz / viewLength * aVertexPositionDepthOffset.w;
    view.xy += corner;
    highp vec4 clip = uProjectionMatrix * view;
#if defined(PUSH_TO_FARPLANE)
    clip.z = 0.9999 * clip.w;
#endif
    gl_Position = clip;
    vVertexAlbedo = colour;
    AssignTextureAtlasVaryings(vTextureUV, vMaterialSettingsSlotXY, aMaterialSettingsSlotXY_UV.zw, aMaterialSettingsSlotXY_UV.xy);
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    highp vec3 toVertex = world.xyz - uCameraPosition;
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
