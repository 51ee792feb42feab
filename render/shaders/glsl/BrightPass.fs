#include"LuminanceUtils.inc"
uniform sampler2D sSceneHDRTex;
uniform sampler2D sAvgLumTex;
uniform float uBrightnessThreshold;
uniform float uMaxAutoExposure;
#if defined(BRIGHT_PASS_TONEMAP_ENABLED)
uniform float uExposureKey;
uniform float uMinAutoExposure;
uniform float uMinBlackLum;
uniform float uMaxWhiteLum;
#endif
in vec2 vTexCoord;
void main()
{
    vec3 colour = texture2DLodCompat(sSceneHDRTex, vTexCoord, 0.0).rgb;
    if (CalculateLuminance(colour) <= uBrightnessThreshold)
    {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
#if defined(BRIGHT_PASS_TONEMAP_ENABLED)
    float averageLum = UnpackLuminanceExpFloat(texture2DLodCompat(sAvgLumTex, vec2(0.5, 0.5), 0.0));
    colour = ToneMap(colour, averageLum, uMinBlackLum, uMaxWhiteLum, uExposureKey, uMinAutoExposure, uMaxAutoExposure);
#else
    colour = clamp(colour, 0.0, uMaxAutoExposure);
#endif
    gl_FragColor = vec4(colour, 1.0);
}
