// The fragment texts of the volumetric light-scattering feature. All four
// draw on the shared full-screen vertex text: the march through the sun's
// shadow maps, the depth downsample of its half-resolution mode, the
// bilateral blur and the upsample back to the screen. Built on the main
// thread (they read the embedded-file store).
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

struct VolumetricTextOptions {
  int32_t level = 0;  // 0 low .. 3 ultra; any other value is low
  bool msaa = false;
  bool outputScatteringOnly = true;  // the march writes the scattering alone (never multisampled)
  int32_t ditherSize = 4;
};

std::string VolumetricMarchFragmentText(const VolumetricTextOptions& options);
std::string VolumetricDepthDownsampleFragmentText(bool msaa);
std::string VolumetricBlurFragmentText();
std::string VolumetricUpsampleFragmentText(bool msaa);

}  // namespace hlx
