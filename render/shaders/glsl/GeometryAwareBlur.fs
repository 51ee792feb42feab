#include"Shared/DepthUtils.inc"
#define KERNEL_RADIUS 3
uniform sampler2D uSSAOTexture;
uniform SAMPLER_2D_AUTO_MULTISAMPLE uDepthTexture;
uniform vec4 uGeometryAwareBlurParams;
in vec2 vTextureUV;
float BlurViewDepth(vec2 uv)
{
    float depth = texture2DMultisample(uDepthTexture, uv, uViewportLookupScale.zw).r;
    return GetViewSpaceDepth(depth, vec4(uGeometryAwareBlurParams.xyz, 0.0));
}
void main()
{
    float centreDepth = texture2DMultisample(uDepthTexture, vTextureUV, uViewportLookupScale.zw).r;
    vec4 centre = texture2DLodCompat(uSSAOTexture, vTextureUV, 0.0);
    if (centreDepth >= 1.0)
    {
        gl_FragColor = vec4(1.0);
        return;
    }
#if defined(BLUR_VERTICAL)
    vec2 step = vec2(0.0, uViewportLookupScale.y);
#else
    vec2 step = vec2(uViewportLookupScale.x, 0.0);
#endif
    float centreView = GetViewSpaceDepth(centreDepth, vec4(uGeometryAwareBlurParams.xyz, 0.0));
    float sigma = 1.5;
    float total = centre.r;
    float weights = 1.0;
    for (int o = -KERNEL_RADIUS; o <= KERNEL_RADIUS; ++o)
    {
        if (o == 0)
            continue;
        float fo = float(o);
        vec2 uv = vTextureUV + fo * step;
        float dz = (BlurViewDepth(uv) - centreView) * uGeometryAwareBlurParams.w;
        float w = exp2(-fo * fo / (2.0 * sigma * sigma) - dz * dz);
        total += texture2DLodCompat(uSSAOTexture, uv, 0.0).r * w;
        weights += w;
    }
    gl_FragColor = vec4(total / weights, centre.gba);
}
