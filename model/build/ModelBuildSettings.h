// ModelBuildSettings, BatchAtlasLayout and BatchContext: the few values the
// model build reads from the graphics settings and the GPU batch builder.
//
// ModelBuildSettings is one process-wide record: the graphics settings and
// the render device write it on the main thread before models are built,
// builders on any thread only read it (its fields are atomics). The batch
// builder above this folder implements BatchContext; the model code only asks
// it for an atlas layout and a full fit test.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/mesh/DrawRecord.h"

namespace hlx {

struct ModelBuildSettings {
  std::atomic<int32_t> graphicsModelSwitch{1};  // on at start; the sort asks whether it is 2
  std::atomic<int32_t> batchLimits[2] = {65535, 65535};
  std::atomic<uint8_t> modeBytes[2] = {0, 0};
  std::atomic<uint8_t> atlasPaddingFlag{0};  // the fourth byte from the first mode byte
  std::atomic<int32_t> limitField{0};
  std::atomic<int32_t> renderLevel{0};

  static ModelBuildSettings& Get();
};

// The layout of one batch texture atlas, as the batch builder computes it.
struct BatchAtlasLayout {
  uint32_t scale = 1;         // s
  uint32_t size = 2048;       // N
  uint32_t padding0 = 0;      // P0
  uint32_t padding1 = 0;      // P1
  uint32_t minimumFactor = 4;
  uint8_t modeFlag = 0;
};

class BatchContext {
 public:
  virtual ~BatchContext() = default;
  virtual BatchAtlasLayout GetLayout(int32_t limitValue, bool modeFlag) = 0;
  // Whether every texture of the bindings fits one atlas page.
  virtual bool Fits(const BatchAtlasLayout& layout, const std::vector<MeshTextureBinding>& bindings) = 0;
};

// The quick estimate that spares the full atlas placement when the textures
// obviously fit.
bool EstimateAtlasFit(const BatchAtlasLayout& layout, const std::vector<MeshTextureBinding>& bindings);

}  // namespace hlx
