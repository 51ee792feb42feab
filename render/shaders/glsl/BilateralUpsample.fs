#define VOLUMETRIC_SCATTERING
#include"Shared/DepthUtils.inc"
#include"Shared/NoiseUtils.inc"
uniform SAMPLER_2D_AUTO_MULTISAMPLE sSourceTex;
uniform SAMPLER_2D_AUTO_MULTISAMPLE sDepthTex;
uniform sampler2D sHalfResSourceTex;
uniform sampler2D sHalfResDepthTex;
uniform highp vec4 uZBufferParams;
uniform vec3 uVolumetricLitFogColour;
uniform vec3 uVolumetricUnlitFogColour;
in vec2 vTexCoord;
#include"Shared/VolumetricScattering/ApplyVolumetrics.inc"
void main()
{
    vec4 colour = texture2DMultisample(sSourceTex, vTexCoord, uViewportLookupScale.zw);
    highp float fullDepth = texture2DMultisample(sDepthTex, vTexCoord, uViewportLookupScale.zw).x;
    // The four half-resolution texels around the pixel, in gather order.
    highp vec2 halfTexel = 2.0 * uViewportLookupScale.xy;
    highp vec2 base = (floor(vTexCoord / halfTexel - 0.5) + 0.5) * halfTexel;
    highp vec2 offsets[4];
    offsets[0] = vec2(0.0, 1.0);
    offsets[1] = vec2(1.0, 1.0);
    offsets[2] = vec2(1.0, 0.0);
    offsets[3] = vec2(0.0, 0.0);
    bool allNear = true;
    int nearest = 0;
    highp float nearestDifference = 1.0e30;
    highp float nearestDepth = fullDepth;
    for (int i = 0; i < 4; ++i)
    {
        highp float d = texture2DLodCompat(sHalfResDepthTex, base + offsets[i] * halfTexel, 0.0).x;
        highp float difference = abs(d - fullDepth);
        if (difference > 0.002)
            allNear = false;
        if (difference < nearestDifference)
        {
            nearestDifference = difference;
            nearest = i;
            nearestDepth = d;
        }
    }
    vec4 scattering;
    if (allNear)
    {
        scattering = texture2DLodCompat(sHalfResSourceTex, vTexCoord, 0.0);
    }
    else
    {
        highp vec2 uv = base;
        for (int i = 0; i < 4; ++i)
        {
            if (i == nearest)
                uv = base + offsets[i] * halfTexel;
        }
        scattering = texture2DLodCompat(sHalfResSourceTex, uv, 0.0);
        if (nearestDifference > 0.002)
        {
            highp float halfView = GetViewSpaceDepth(nearestDepth, uZBufferParams);
            highp float fullView = GetViewSpaceDepth(fullDepth, uZBufferParams);
            float ratio = halfView != 0.0 ? fullView / halfView : 1.0;
            vec4 correction = abs(scattering * ratio - scattering);
            correction.xz *= exp(-correction.y);
            scattering += correction;
        }
    }
    scattering *= 1.0 + GetInterleavedGradientNoise(gl_FragCoord.xy) * 0.0625;
    gl_FragColor = ApplyVolumetricScattering(colour, scattering);
}
