// GraphicEffectDefinition: a model played with an animation at an entity or
// a place (kind 13, archive 21, 256 ids per group): model and animation ids,
// recolour and retexture pairs, horizontal and vertical scale, rotation,
// shade, the restart-on-repeat flag and an effect mode with its value.
// Files that leave the model or the mode value unset get -1 and 0.
// Made by its provider, decoded once, then read-only on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "definitions/Definition.h"

namespace hlx {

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

}  // namespace hlx
