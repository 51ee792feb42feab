#include"DepthOfFieldShared.inc"
uniform sampler2D sSourceDepthTex;
in vec2 vTexCoord;
void main()
{
    gl_FragColor = vec4(GetFocus(texture2DLodCompat(sSourceDepthTex, vTexCoord, 0.0).r), 0.0, 1.0);
}
