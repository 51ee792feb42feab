uniform sampler2D sSourceTex;
uniform vec4 uSamplePixelAndHalfPixelSizes;
in vec2 vTexCoord;
#define DualTap(offset) texture2DLodCompat(sSourceTex, vTexCoord + (offset), 0.0).rgb
void main()
{
    vec2 halfPixel = uSamplePixelAndHalfPixelSizes.zw;
#if defined(DOWNSAMPLE_PASS)
    vec3 sum = DualTap(vec2(0.0)) * 4.0;
    sum += DualTap(-halfPixel);
    sum += DualTap(halfPixel);
    sum += DualTap(vec2(halfPixel.x, -halfPixel.y));
    sum += DualTap(vec2(-halfPixel.x, halfPixel.y));
    gl_FragColor = vec4(sum / 8.0, 1.0);
#else
    vec2 pixel = uSamplePixelAndHalfPixelSizes.xy;
    vec3 sum = DualTap(vec2(-pixel.x, 0.0));
    sum += DualTap(vec2(pixel.x, 0.0));
    sum += DualTap(vec2(0.0, -pixel.y));
    sum += DualTap(vec2(0.0, pixel.y));
    sum += DualTap(-halfPixel) * 2.0;
    sum += DualTap(halfPixel) * 2.0;
    sum += DualTap(vec2(halfPixel.x, -halfPixel.y)) * 2.0;
    sum += DualTap(vec2(-halfPixel.x, halfPixel.y)) * 2.0;
    gl_FragColor = vec4(sum / 12.0, 1.0);
#endif
}
