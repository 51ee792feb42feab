// GraphicEffectDefinition: a model played with an animation at an entity or
// a place (kind 13, archive 21, 256 ids per group): model and animation ids,
// recolour and retexture pairs, horizontal and vertical scale, rotation,
// shade, the restart-on-repeat flag and an effect mode with its value.
// Files that leave the model or the mode value unset get -1 and 0.
// Made by its provider, decoded once, then read-only on any thread.
//
// GraphicEffectProvider keeps, in its front cache, the built models of its
// definitions by definition id, at most kEffectModels (GetEffectModel in
// the model layer builds them). The model cache is the main thread's.
#pragma once

#include <cstdint>
#include <vector>

#include "definitions/Definition.h"
#include "definitions/providers/ProviderFrontCache.h"

namespace hlx {

class RenderModel;

class GraphicEffectDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 256;

  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t model = -1;
  int32_t animation = -1;
  std::vector<uint16_t> recolourFrom;
  std::vector<uint16_t> recolourTo;
  std::vector<uint16_t> retextureFrom;
  std::vector<uint16_t> retextureTo;
  float scaleHorizontal = 1.0f;
  float scaleVertical = 1.0f;
  float rotation = 0.0f;
  uint8_t restartOnRepeat = 0;
  int32_t effectMode = 0;
  int32_t effectModeValue = 0;
  uint8_t enabled = 1;
  int16_t shade = 64;
};

inline constexpr int32_t kEffectModels = 64;
using GraphicEffectProvider = FrontCachedDefinitionProvider<GraphicEffectDefinition, kEffectModels, RenderModel>;
using EffectModelCache = GraphicEffectProvider::Cache;

}  // namespace hlx
