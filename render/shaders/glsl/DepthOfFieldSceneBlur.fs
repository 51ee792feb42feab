#include"KawaseFilter.inc"
#include"DepthOfFieldShared.inc"
uniform sampler2D sSourceTex;
uniform sampler2D sFocusTex;
uniform sampler2D sSourceDepthTex;
uniform vec4 uBokehParams;
uniform vec2 uFocusSize;
uniform vec4 uSamplePixelSizeAndIteration;
in vec2 vTexCoord;
bool HasNaN(vec3 c)
{
    return isNaN(c.r) || isNaN(c.g) || isNaN(c.b);
}
// Whether a tap lies far enough out of focus on this pass's side to spread.
bool TapCounts(vec3 colour, vec2 offset)
{
    if (HasNaN(colour))
        return false;
    float d = GetViewSpaceDepth(texture2DLodCompat(sSourceDepthTex, vTexCoord + offset, 0.0).r, uZBufferParams) - uDofFocalPoint;
#if defined(SCENE_BLUR_FAR)
    return d > uDofParams.z + 0.1 * uDofParams.w;
#else
    return -d > uDofParams.x + 0.1 * uDofParams.y;
#endif
}
void main()
{
    vec4 source = texture2DLodCompat(sSourceTex, vTexCoord, 0.0);
    vec2 focusTexel = texture2DLodCompat(sFocusTex, vTexCoord, 0.0).rg;
#if defined(SCENE_BLUR_FAR)
    float focus = focusTexel.g;
#else
    float focus = focusTexel.r;
#endif
    if (focus == 0.0)
    {
#if !defined(SCENE_BLUR_FAR)
        vec4 around = KawaseFilter1(sFocusTex, vTexCoord, uFocusSize, uSamplePixelSizeAndIteration.z);
        if (any(notEqual(around, vec4(0.0))))
        {
            gl_FragColor = source;
            return;
        }
#endif
        discard;
    }
    vec2 pixelSize = uSamplePixelSizeAndIteration.xy;
    vec2 d = pixelSize * uSamplePixelSizeAndIteration.z + pixelSize * 0.5;
    vec3 taps[4];
    KawaseFilter3(sSourceTex, vTexCoord, pixelSize, uSamplePixelSizeAndIteration.z, taps[0], taps[1], taps[2], taps[3]);
    vec2 offsets[4];
    offsets[0] = vec2(-d.x, d.y);
    offsets[1] = vec2(d.x, d.y);
    offsets[2] = vec2(d.x, -d.y);
    offsets[3] = vec2(-d.x, -d.y);
    vec3 sum = vec3(0.0);
    vec3 brightest = vec3(0.0);
    float count = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        if (TapCounts(taps[i], offsets[i]))
        {
            sum += taps[i];
            brightest = max(brightest, taps[i]);
            count += 1.0;
        }
    }
    vec3 average = sum / max(1.0, count);
#if defined(SCENE_BLUR_FAR)
    if (count < 0.5)
    {
        brightest = vec3(0.0);
        average = source.rgb;
    }
    vec3 scaled = brightest * uBokehParams.w;
#else
    vec3 scaled = brightest * uBokehParams.z;
#endif
    gl_FragColor = vec4(mix(average, scaled, smoothstep(vec3(uBokehParams.x), vec3(uBokehParams.y), brightest)), 1.0);
}
