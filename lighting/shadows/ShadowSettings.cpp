#include "lighting/shadows/ShadowSettings.h"

#include <algorithm>
#include <cmath>

#include "render/gl/GpuCapabilities.h"

namespace hlx {

void ApplyShadowQualityPreset(ShadowSettings& settings, int32_t level, const GpuCapabilities& capabilities) {
  settings.cascadeDepthBias = {-0.0035f, -0.0055f, -0.0075f, -0.009f};
  settings.depthOffset = -7250.0f;
  settings.nearDistance = 5.0f;
  settings.splitParameters = {0.55f, 0.55f};
  settings.fade = 1.0f;
  settings.cascadeUpdateSteps = {1, 1, 2, 3};
  settings.cascadeFitMode = {0, 0, 0, 0};
  const int32_t lastFitMode = level > 1 ? 1 : 0;
  switch (level) {
    case 0:
      settings.maxDistance = 10000.0f;
      settings.cascadeCount = 2;
      settings.depthBits = 16;
      settings.regionSize = 1024;
      break;
    case 1:
      settings.maxDistance = 12500.0f;
      settings.cascadeCount = 3;
      settings.depthBits = 16;
      settings.regionSize = 1024;
      break;
    case 2:
      settings.maxDistance = 17500.0f;
      settings.cascadeCount = 4;
      settings.depthBits = 16;
      settings.regionSize = 1024;
      break;
    case 3: {
      settings.maxDistance = 25000.0f;
      settings.cascadeCount = 4;
      const bool deepDepth =
          capabilities.hasDepthTextures || capabilities.hasPackedDepthStencil || capabilities.hasDepthBufferFloat;
      settings.depthBits = deepDepth ? 24 : 16;
      settings.regionSize = 2048;
      break;
    }
    default:
      break;
  }
  settings.cascadeFitMode[3] = lastFitMode;
}

ShadowAtlasSize ShadowAtlasSizeFor(int32_t requestedRegionSize) {
  ShadowAtlasSize size;
  if (requestedRegionSize <= 256) {
    size.regionSize = 256;
  } else if (requestedRegionSize < 8192) {
    size.regionSize = requestedRegionSize;
  } else {
    size.regionSize = 8192;
  }
  size.side = 2 * size.regionSize;
  return size;
}

std::array<float, 4> ComputeCascadeSplits(const ShadowSettings& settings) {
  const int32_t count = std::clamp(settings.cascadeCount, 1, 4);
  const float nearDistance = std::max(settings.nearDistance, 1e-3f);
  const float farDistance = std::max(settings.maxDistance, nearDistance);
  const float blend = std::clamp(settings.splitParameters[0], 0.0f, 1.0f);
  std::array<float, 4> splits{farDistance, farDistance, farDistance, farDistance};
  for (int32_t i = 1; i < count; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(count);
    const float logarithmic = nearDistance * std::pow(farDistance / nearDistance, f);
    const float even = nearDistance + (farDistance - nearDistance) * f;
    splits[static_cast<size_t>(i - 1)] = blend * logarithmic + (1.0f - blend) * even;
  }
  return splits;
}

int32_t SelectCascade(float viewDepth, const std::array<float, 4>& splits, int32_t count) {
  const int32_t n = std::clamp(count, 0, 4);
  for (int32_t i = 0; i < n; ++i) {
    if (viewDepth < splits[static_cast<size_t>(i)]) return i;
  }
  return -1;
}

}  // namespace hlx
