// ShadowSettings: the sun-shadow settings (cascade count, atlas region size,
// depth bits, split and fade distances, per-cascade biases, update steps and
// fit modes) and the four shadow quality presets that the graphics setting
// chooses between.
//
// A plain value. The sun-shadow feature block owns one and hands a copy to
// the shadow-map atlas whenever the quality changes; the cascade passes read
// the fit modes, the frame's shadow set-up reads the distances.
#pragma once

#include <array>
#include <cstdint>

namespace hlx {

struct GpuCapabilities;

struct ShadowSettings {
  int32_t depthBits = 16;
  int32_t regionSize = 1024;
  int32_t cascadeCount = 4;
  std::array<int32_t, 4> cascadeUpdateSteps{1, 1, 1, 1};
  std::array<float, 2> splitParameters{0.65f, 0.65f};
  float nearDistance = 0.1f;
  float maxDistance = 150.0f;
  float lowQualityDepthFraction = 0.7f;
  float fadeStartFraction = 0.8f;
  float depthOffset = -150.0f;
  std::array<float, 4> cascadeDepthBias{-0.0001f, -0.0001f, -0.0001f, -0.0001f};
  float scale = 1.1f;
  float value = 4.0f;
  std::array<int32_t, 4> cascadeFitMode{0, 0, 0, 0};
  int32_t reserved0 = 64;
  int32_t reserved1 = 0;
  float fade = 1.0f;
  bool flagA = false;
  int32_t reserved2 = 1;
  bool flagB = false;
  // Added to the near bound of a cascade's light-space box before its
  // projection is built (casters just in front of the slice still cast).
  float nearBoundExtension = 0.0f;
  // 0: the cascade projections map depth to 0 .. 1; otherwise to -1 .. 1.
  int32_t depthRangeFlag = 0;
};

// Writes the preset of a quality level (0 lowest .. 3 highest) into the
// settings. Levels outside 0 .. 3 keep distance, count, depth bits and
// region size and only get the shared values.
void ApplyShadowQualityPreset(ShadowSettings& settings, int32_t level, const GpuCapabilities& capabilities);

// The atlas geometry for a requested region size: the region size kept
// within 256 .. 8192 and the atlas side, twice the region.
struct ShadowAtlasSize {
  int32_t regionSize = 0;
  int32_t side = 0;
};
ShadowAtlasSize ShadowAtlasSizeFor(int32_t requestedRegionSize);

// The far view depth of each used cascade: a blend, by the first split
// parameter, of the logarithmic and the even split of nearDistance ..
// maxDistance into cascadeCount slices (count kept within 1 .. 4; unused
// entries repeat maxDistance). The near depth of cascade i is split i - 1,
// 0 for the first.
std::array<float, 4> ComputeCascadeSplits(const ShadowSettings& settings);
// The cascade that shades a point at a view depth: the first of the `count`
// cascades whose split lies beyond the depth; -1 beyond the last (unshadowed).
int32_t SelectCascade(float viewDepth, const std::array<float, 4>& splits, int32_t count);

}  // namespace hlx
