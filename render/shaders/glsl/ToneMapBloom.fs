#include"ColourCorrection.inc"
uniform sampler2D sSceneHDRTex;
uniform sampler2D sAvgLumTex;
uniform sampler2D sBloomTex;
uniform float uBloomScale;
uniform float uMinBlackLum;
uniform float uMaxWhiteLum;
uniform float uExposureKey;
uniform float uMinAutoExposure;
uniform float uMaxAutoExposure;
#if defined(BLUE_SHIFT_ENABLED)
uniform float uBlueShiftCoef;
#endif
in vec2 vTexCoord;
void main()
{
    vec4 scene = texture2DLodCompat(sSceneHDRTex, vTexCoord, 0.0);
    vec3 colour = scene.rgb;
#if defined(BLOOM_ENABLED)
    colour += texture2DLodCompat(sBloomTex, vTexCoord, 0.0).rgb * uBloomScale;
#endif
#if defined(TONE_MAPPING_ENABLED)
    float averageLum = UnpackLuminanceExpFloat(texture2DLodCompat(sAvgLumTex, vec2(0.0, 0.0), 0.0));
#if defined(BLUE_SHIFT_ENABLED)
    colour = BlueShift(colour, averageLum, uExposureKey, uBlueShiftCoef);
#endif
    colour = ToneMap(colour, averageLum, uMinBlackLum, uMaxWhiteLum, uExposureKey, uMinAutoExposure, uMaxAutoExposure);
#endif
    colour = clamp(colour, 0.0, 1.0);
#if defined(OUTPUT_SRGB)
    colour = LinearToSRGBTamberlot(colour);
#endif
#if defined(COLOUR_CORRECTION_ENABLED)
    colour = ColourCorrect(colour);
#endif
    gl_FragColor = vec4(colour, scene.a);
}
