// RequestLocationModel: the model of a placed location for one shape,
// rotation and mirror, built on the asset worker pool at build level 3 and
// priority 8192 into the caller's ModelHandle. The handle is the only record
// of the build: the caller asks every frame until Done or Failed.
//
// LocationModelShape maps a placement shape to the model list it uses
// (4-8 and 24 to 4, 11 to 10, 23 to 2); LocationModelPlacement turns the
// definition's offset and scale by the rotation (1 and 3 swap x and z).
// Main thread only; the recipe, handle and sources belong to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene/node/SingleModelRequest.h"

namespace hlx {

// What a location definition gives its model build.
struct LocationModelRecipe {
  std::vector<uint8_t> shapes;                // one shape per model list
  std::vector<std::vector<int32_t>> models;   // in the order of `shapes`
  std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
  std::array<float, 3> offset{0.0f, 0.0f, 0.0f};
  uint8_t mirrored = 0;
  std::vector<uint16_t> recolourFrom, recolourTo;
  std::vector<uint8_t> recolourBytes;
  std::vector<uint16_t> retextureFrom, retextureTo;
  std::array<uint8_t, 3> colourAdjustment{255, 255, 255};
  uint8_t colourAdjustmentWeight = 0;
  int16_t lightness = 0;
  uint8_t meshFlag = 0;
};

// A placed location's replacements (empty lists: the definition's).
struct LocationModelOverride {
  std::vector<int32_t> models;
  std::vector<uint16_t> recolourTo;
  std::vector<uint16_t> retextureTo;
};

inline constexpr int32_t kLocationModelPriority = 8192;

uint8_t LocationModelShape(uint32_t shape);
void LocationModelPlacement(int32_t rotation, const std::array<float, 3>& offset, const std::array<float, 3>& scale,
                            std::array<float, 3>& outOffset, std::array<float, 3>& outScale);

ModelRequestStatus RequestLocationModel(const LocationModelRecipe& recipe, ModelContext* context, bool buildAllowed,
                                        AssetWorkerPool& pool, ModelFileSource& files, ModelHandle& handle,
                                        uint32_t shape, int32_t rotation, int32_t mirror,
                                        const LocationModelOverride* override);

}  // namespace hlx
