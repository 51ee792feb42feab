#include"KawaseFilter.inc"
uniform sampler2D sSourceTex;
uniform vec4 uSamplePixelSizeAndIteration;
in vec2 vTexCoord;
void main()
{
    vec4 first;
    vec4 second;
    KawaseFilter2(sSourceTex, vTexCoord, uSamplePixelSizeAndIteration.xy, uSamplePixelSizeAndIteration.z, first, second);
    vec2 spread = 0.4 * (first.xy + first.zw + second.xy + second.zw);
    gl_FragColor = vec4(spread, 0.0, 1.0);
}
