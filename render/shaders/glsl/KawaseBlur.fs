#include"KawaseFilter.inc"
uniform KAWASE_SAMPLER_TYPE sSourceTex;
uniform float uSourceTexSlice;
uniform vec4 uSamplePixelSizeAndIteration;
in vec2 vTexCoord;
void main()
{
#if defined(USE_TEXTURE_ARRAY)
    vec3 centre = vec3(vTexCoord, uSourceTexSlice);
#else
    vec2 centre = vTexCoord;
#endif
    vec3 tap1;
    vec3 tap2;
    vec3 tap3;
    vec3 tap4;
    KawaseFilter3(sSourceTex, centre, uSamplePixelSizeAndIteration.xy, uSamplePixelSizeAndIteration.z, tap1, tap2, tap3, tap4);
    gl_FragColor = vec4((tap1 + tap2 + tap3 + tap4) * 0.25, 1.0);
}
