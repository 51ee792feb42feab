uniform sampler2D sSourceTex;
uniform sampler2D sDepthTex;
uniform vec4 uBilateralBlurDirectionAndDepthFalloff;
in vec2 vTexCoord;
void main()
{
    // Seven taps; the side taps lose weight as their depth departs from the centre's.
    float weights[7];
    weights[0] = 0.1;
    weights[1] = 0.4;
    weights[2] = 0.8;
    weights[3] = 1.0;
    weights[4] = 0.8;
    weights[5] = 0.4;
    weights[6] = 0.1;
    vec2 stepSize = uBilateralBlurDirectionAndDepthFalloff.xy;
    float falloff = uBilateralBlurDirectionAndDepthFalloff.z;
    float centreDepth = texture2DLodCompat(sDepthTex, vTexCoord, 0.0).r;
    vec4 sum = vec4(0.0);
    float weightSum = 0.0;
    for (int i = 0; i < 7; ++i)
    {
        vec2 uv = vTexCoord + stepSize * float(i - 3);
        float w = weights[i];
        if (i != 3)
        {
            float d = abs(texture2DLodCompat(sDepthTex, uv, 0.0).r - centreDepth) * falloff;
            w *= exp(-(d * d));
        }
        sum += texture2DLodCompat(sSourceTex, uv, 0.0) * w;
        weightSum += w;
    }
    gl_FragColor = sum / weightSum;
}
