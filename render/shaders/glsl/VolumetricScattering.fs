#define SUNLIGHT_SHADOWS
#define VOLUMETRIC_SCATTERING
#include"Shared/DepthUtils.inc"
uniform sampler2D sSourceTex;
uniform SAMPLER_2D_AUTO_MULTISAMPLE sDepthTex;
uniform sampler2D sDitherTex;
uniform highp mat4 uViewMatrix;
uniform highp mat4 uInvViewProjMatrix;
uniform highp vec3 uCameraPosition;
uniform highp vec4 uZBufferParams;
uniform int uSampleCount;
uniform vec4 uMieGSky;
in vec2 vTexCoord;
#include"Shared/VolumetricScattering/VolumetricFunctions.inc"
#include"Shared/VolumetricScattering/ApplyVolumetrics.inc"
void main()
{
    highp float depth = texture2DMultisample(sDepthTex, vTexCoord, uViewportLookupScale.zw).x;
    highp vec4 world = uInvViewProjMatrix * vec4(vTexCoord * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    world.xyz /= world.w;
    // w runs from 0 at the camera to 1 at the far plane; the sky counts as 1.
    float w = 1.0;
    if (depth < 1.0)
        w = clamp(GetViewSpaceDepth(depth, uZBufferParams) * uZBufferParams.w, 0.0, 1.0);
    highp vec3 ray = world.xyz - uCameraPosition;
    highp float rayLength = length(ray);
    highp vec3 rayDirection = rayLength > 0.0 ? ray / rayLength : vec3(0.0, 0.0, 1.0);
    vec2 ditherCoord = (mod(floor(gl_FragCoord.xy), DITHER_SIZE) + 0.5) * INV_DITHER_SIZE;
    float dither = texture2DLodCompat(sDitherTex, ditherCoord, 0.0).r;
    vec4 phaseConstants = mix(uMieG, uMieGSky, w);
    vec4 scattering = GetScatteredInRay(uSampleCount, rayDirection, rayLength, dither, phaseConstants);
    scattering.xz *= mix(1.0, uVolumetricScatteringParameters.z, w);
#if defined(OUTPUT_SCATTERING_ONLY)
    gl_FragColor = scattering;
#else
    gl_FragColor = ApplyVolumetricScattering(texture2DLodCompat(sSourceTex, vTexCoord, 0.0), scattering);
#endif
}
