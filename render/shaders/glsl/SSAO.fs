#include"Shared/DepthUtils.inc"
#define SSAO_MAX_SAMPLES 32
uniform sampler2D uNormalTexture;
uniform SAMPLER_2D_AUTO_MULTISAMPLE uDepthTexture;
uniform sampler2D uNoiseTexture;
uniform vec2 uInverseNoiseTexSize;
uniform highp mat4 uSceneInvProjMatrix;
uniform vec4 uParams;
uniform float uZFar;
uniform float uMinSamples;
uniform float uBaseSamples;
in vec2 vTextureUV;
void main()
{
    vec4 normalTexel = texture2DMultisample(uNormalTexture, vTextureUV, uViewportLookupScale.zw);
    if (dot(normalTexel.xyz, normalTexel.xyz) == 0.0)
    {
        gl_FragColor = vec4(1.0);
        return;
    }
    vec3 n = normalize(normalTexel.xyz * 2.0 - 1.0);
    highp vec3 p = GetViewSpacePos(uDepthTexture, vTextureUV, uSceneInvProjMatrix);
    float viewZ = max(abs(p.z), 0.0001);
    float t = max(uBaseSamples * uZFar / (uZFar + uBaseSamples * viewZ), uMinSamples);
    float taps = min(uBaseSamples, t);
    float sum = 0.0;
    for (int i = 0; i < SSAO_MAX_SAMPLES; ++i)
    {
        float fi = float(i);
        if (fi >= taps)
            break;
        vec2 noiseCoord = vec2(fi * uInverseNoiseTexSize.x, fi * uInverseNoiseTexSize.x * uInverseNoiseTexSize.y);
        vec2 direction = texture2DLodCompat(uNoiseTexture, noiseCoord, 0.0).xy * 2.0 - 1.0;
        vec2 uv = vTextureUV + direction * (uParams.w / viewZ);
        highp vec3 q = GetViewSpacePos(uDepthTexture, uv, uSceneInvProjMatrix);
        vec3 d = q - p;
        sum += max(0.0, dot(d, n) - uParams.z) / (dot(d, d) + 0.00001);
    }
    gl_FragColor = vec4(vec3(max(0.0, 1.0 - 2.0 * uParams.y / t * sum)), 1.0);
}
