// DefaultRenderStates: the process-wide preset records of the fixed-function
// state (8 depth-stencil, 5 raster and 13 blend presets; the sampler presets
// live with the sampler states, GetSamplerPreset). Preset 0 of each group holds
// exactly the records' defaults and is what every render-state block starts
// with and what each frame starts from.
//
// The table is constant after its thread-safe creation on first use and lives
// to process exit; any thread may read it.
#pragma once

#include <cstdint>

#include "render/gl/GlStateCache.h"

namespace hlx {

struct DefaultRenderStates {
  static constexpr uint32_t kDepthStencilPresets = 8;
  static constexpr uint32_t kRasterPresets = 5;
  static constexpr uint32_t kBlendPresets = 13;

  DepthStencilState depthStencil[kDepthStencilPresets];
  RasterState raster[kRasterPresets];
  BlendState blend[kBlendPresets];

  static const DefaultRenderStates& Get();
};

}  // namespace hlx
