// The generated GLSL that samples the sun's shadow maps: the SHADOW_SAMPLER
// choice with the SunlightShadows block and samplers, the tap and filter
// library followed by "Shared/DirLightShadowMapping.inc" (which picks the
// filters by quality), and the decoding of the cascade-selection image.
//
// The texts depend on the GPU: hardware depth comparison, depth textures
// (without them a depth is packed into RGBA8), the largest texel offset a
// lookup takes, the vendor and the shading-language version. They are read
// from the render device unless the caller passes its own. Texel-offset
// lookups exist only from GLSL 1.30 on; older dialects always take the
// offset-function form of a tap.
//
// Pure text builders: no state, any thread (the embedded file comes from the
// file store, which the main thread alone uses).
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

struct ShadowSamplingCapabilities {
  bool hardwareComparison = false;  // depth textures and depth-comparison samplers
  bool depthTextures = false;
  int32_t maxProgramTexelOffset = 0;
  int32_t vendor = -1;
  int32_t glslMajor = 1;
  int32_t glslMinor = 10;

  static ShadowSamplingCapabilities FromDevice();
  bool Legacy() const { return glslMajor == 1 && glslMinor <= 20; }
};

std::string GetSunlightShadowsSource();
std::string GetSunlightShadowsSource(const ShadowSamplingCapabilities& caps);
std::string GetShadowMappingSource();
std::string GetShadowMappingSource(const ShadowSamplingCapabilities& caps);
std::string GetShadowCascadeIndexSource();

std::string WriteShadowDepthTap(int32_t x, int32_t y, const ShadowSamplingCapabilities& caps);
std::string WriteShadowDepthOffsetTap(int32_t x, int32_t y, float fx, float fy, const ShadowSamplingCapabilities& caps);
std::string WriteShadowTranslucencyTap(int32_t x, int32_t y, float fx, float fy);

}  // namespace hlx
