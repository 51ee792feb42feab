#define GAUSSIAN_TAP_COUNT 13
uniform vec4 uSampleOffsetsWeights[GAUSSIAN_TAP_COUNT];
#if defined(USE_TEXTURE_ARRAY)
uniform sampler2DArray sSourceTex;
uniform float uSourceTexSlice;
#define GaussianTap(offset) textureLod(sSourceTex, vec3(vTexCoord + (offset), uSourceTexSlice), 0.0)
#else
uniform sampler2D sSourceTex;
#define GaussianTap(offset) texture2DLodCompat(sSourceTex, vTexCoord + (offset), 0.0)
#endif
in vec2 vTexCoord;
void main()
{
    vec3 sum = vec3(0.0);
    for (int i = 0; i < GAUSSIAN_TAP_COUNT; ++i)
    {
        vec4 tap = uSampleOffsetsWeights[i];
        sum += GaussianTap(tap.xy).rgb * tap.z;
    }
    gl_FragColor = vec4(sum, 1.0);
}
