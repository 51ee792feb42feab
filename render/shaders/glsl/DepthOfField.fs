#include"DepthOfFieldShared.inc"
uniform sampler2D sSourceTex;
uniform sampler2D sBlurNearTex;
uniform sampler2D sBlurFarTex;
uniform sampler2D sFocusTex;
uniform sampler2D sSourceDepthTex;
in vec2 vTexCoord;
bool HasNaN(vec3 c)
{
    return isNaN(c.r) || isNaN(c.g) || isNaN(c.b);
}
void main()
{
    vec3 source = texture2DLodCompat(sSourceTex, vTexCoord, 0.0).rgb;
    vec2 focus = texture2DLodCompat(sFocusTex, vTexCoord, 0.0).rg;
    // The near blur is read only where the near focus asks for it: with the
    // near zone off nothing is bound to its unit, and a weight of 0 does not
    // keep an infinite texel left there from turning the mix into NaN.
    vec3 nearResult = source;
    if (focus.r > 0.0)
    {
        vec3 nearBlur = texture2DLodCompat(sBlurNearTex, vTexCoord, 0.0).rgb;
        if (!HasNaN(nearBlur))
            nearResult = mix(source, nearBlur, focus.r);
    }
    vec3 result = nearResult;
    if (focus.g > 0.0)
    {
        float depth = texture2DLodCompat(sSourceDepthTex, vTexCoord, 0.0).r;
        float w = smoothstep(uDofParams.z, uDofParams.z + uDofParams.w, GetViewSpaceDepth(depth, uZBufferParams) - uDofFocalPoint);
        vec3 farBlur = texture2DLodCompat(sBlurFarTex, vTexCoord, 0.0).rgb;
        vec3 farResult = HasNaN(farBlur) ? source : mix(source, farBlur, w);
        result = w >= focus.r ? farResult : nearResult;
    }
    gl_FragColor = vec4(result, 1.0);
}
