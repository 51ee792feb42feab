#include"Shared/DepthUtils.inc"
#define GENERATE_NORMALS 0
#define NUM_DIRECTIONS 4
#define NUM_STEPS 4
uniform sampler2D uNormalTexture;
uniform SAMPLER_2D_AUTO_MULTISAMPLE uDepthTexture;
uniform sampler2D uNoiseTexture;
uniform highp mat4 uSceneProjectionMatrix;
uniform highp mat4 uSceneInvProjMatrix;
uniform vec4 uParams;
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
    vec2 pixel = uViewportLookupScale.xy;
    float viewportHeight = 1.0 / max(pixel.y, 0.000001);
    float radiusPixels = viewportHeight * uParams.x / viewZ;
    float stepPixels = radiusPixels / float(NUM_STEPS + 1);
    vec3 noise = texture2DLodCompat(uNoiseTexture, gl_FragCoord.xy / 4.0, 0.0).xyz;
    float sum = 0.0;
    for (int d = 0; d < NUM_DIRECTIONS; ++d)
    {
        float angle = TWOPI / float(NUM_DIRECTIONS) * float(d);
        vec2 direction = vec2(cos(angle), sin(angle));
        direction = vec2(direction.x * noise.x - direction.y * noise.y, direction.x * noise.y + direction.y * noise.x);
        float rayPixels = noise.z * stepPixels + 1.0;
        for (int s = 0; s < NUM_STEPS; ++s)
        {
            vec2 uv = vTextureUV + floor(direction * rayPixels + 0.5) * pixel;
            highp vec3 q = GetViewSpacePos(uDepthTexture, uv, uSceneInvProjMatrix);
            vec3 v = q - p;
            float r2 = dot(v, v);
            float cosine = dot(n, v) * inversesqrt(max(r2, 0.000001));
            sum += clamp(cosine - uParams.z, 0.0, 1.0) * clamp(1.0 + r2 * uParams.y, 0.0, 1.0);
            rayPixels += stepPixels;
        }
    }
    float ao = clamp(1.0 - 2.0 * sum / ((1.0 - uParams.z) * float(NUM_DIRECTIONS * NUM_STEPS)), 0.0, 1.0);
    gl_FragColor = vec4(vec3(pow(ao, uParams.w)), 1.0);
}
