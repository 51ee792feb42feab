// ModelCompositionRecipe, CompositionResult, ModelCompositionJob and the
// edits of a composition: a definition's model made of several model files,
// composed on an asset worker.
//
// The job decodes every part into a working RenderModel, applies the part's
// scale, rotation and offsets, its colour and texture pairs, the mirror, the
// model-wide scale, recolour and retexture, the ten colour and texture
// slots, the HSL tint and the lightness, and appends the result to the
// recipe's target model; then it joins the parts, resolves the materials,
// sorts the meshes when asked, applies the final offset and the draw stamp,
// and hands back a CompositionResult that refers to the target.
//
// Ownership: the recipe (made by the requester) owns the parts' bytes and
// shares the target with the requester and the result. The job holds the
// recipe's mutex for its whole run; a cancel on the main thread only tries
// it. Results come from a fixed pool of 2048 (GetCompositionResultPool).
//
// Bounds: parts are read through bounded ByteBuffers; a part that does not
// decode fails the job (no result) and the target keeps the parts appended
// before it. Per-part lists apply only to the parts they have entries for.
// Threads: Run on one asset worker; the edits touch only the model given.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "core/memory/FixedPool.h"
#include "model/RenderModel.h"
#include "model/build/MaterialTable.h"
#include "model/build/ModelBuildSettings.h"

namespace hlx {



struct CompositionSlots {
  std::vector<uint8_t> selectors;                       // one per slot; empty: no slot edits
  std::array<std::vector<uint16_t>, 10> sources;         // per slot, the source values
  std::array<std::vector<std::vector<uint16_t>>, 10> variants;  // per slot and source, the variants
};

class ModelCompositionRecipe final : public AssetObject {
 public:
  BatchContext* sortContext = nullptr;
  const MaterialTable* materialTable = nullptr;
  std::mutex mutex;  // held by the job's run; the request's cancel only tries it
  std::vector<std::vector<uint8_t>> parts;
  std::vector<float> partScales;
  std::vector<std::array<float, 3>> partRotations;
  std::vector<std::array<float, 3>> partOffsets;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> partColourPairs;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> partTexturePairs;
  std::array<float, 3> finalOffset = {0.0f, 0.0f, 0.0f};
  std::vector<std::array<float, 3>> partLateOffsets;
  uint8_t mirror = 0;
  std::array<float, 3> scale = {1.0f, 1.0f, 1.0f};
  uint8_t forceRecolour = 0;
  std::vector<uint16_t> recolourFind, recolourReplace;
  std::vector<uint8_t> recolourIndexBytes;
  std::vector<uint16_t> retextureFind, retextureReplace;
  CompositionSlots colourSlots;
  CompositionSlots textureSlots;
  int16_t lightness = 0;
  int8_t tintHue = -1, tintSaturation = -1, tintLightness = -1;
  uint8_t tintAmount = 0;
  uint8_t sortMeshes = 0;
  uint8_t meshByte = 0;
  uint8_t modelByteA = 0, modelByteB = 0;
  int32_t stamp = -1;
  uint8_t buildLevel = 0;
  std::shared_ptr<RenderModel> target;
};

class CompositionResult final : public AssetObject {
 public:
  std::shared_ptr<RenderModel> model;
};
FixedPoolCore& GetCompositionResultPool();
SharedRef<CompositionResult> AcquireCompositionResult();

class ModelCompositionJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobModelBuild; }
  const AssetStatus& Run(void* context) override;
};

// The edits, on one model.
void ReplaceModelColour(RenderModel& model, uint16_t source, uint16_t replacement);
void ReplaceModelTexture(RenderModel& model, int32_t source, int32_t replacement);
void ApplyColourPairs(RenderModel& model, const std::vector<std::pair<int32_t, int32_t>>& pairs);
void ApplyTexturePairs(RenderModel& model, const std::vector<std::pair<int32_t, int32_t>>& pairs);
void MirrorModel(RenderModel& model);
void ApplyColourSlots(RenderModel& model, const CompositionSlots& slots);
void ApplyTextureSlots(RenderModel& model, const CompositionSlots& slots);
uint16_t TintColour(uint16_t colour, int8_t hue, int8_t saturation, int8_t lightness, uint8_t amount);
void ApplyTint(RenderModel& model, int8_t hue, int8_t saturation, int8_t lightness, uint8_t amount);

}  // namespace hlx
