// BodyKitDefinition: one part of a character's appearance (group 3 of the
// configuration archive): the body part it dresses, its models, the five
// head models and the colour and texture replacements with their slot maps.
//
// Owns its arrays; every array opcode replaces its array. Bounds: reads go
// through the bounded ByteBuffer. Threads: decoded on the loading thread,
// read-only once published.
#pragma once

#include <cstdint>
#include <vector>

#include "definitions/Definition.h"

namespace hlx {

// The slot map of a 16-bit mask: for bits 0 to the highest set bit, the
// number of set bits below a set bit, -1 for a clear bit; empty for mask 0.
// 0x0016 gives -1, 0, 1, -1, 2.
std::vector<int32_t> SlotMapOfMask(uint16_t mask);

class BodyKitDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 32;
  static constexpr int32_t kHeadModels = 5;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t bodyPart = -1;
  std::vector<int32_t> models;
  std::vector<int32_t> headModels = std::vector<int32_t>(kHeadModels, -1);
  std::vector<uint16_t> recolourFrom;
  std::vector<uint16_t> recolourTo;
  std::vector<int32_t> recolourSlots;
  std::vector<uint16_t> retextureFrom;
  std::vector<uint16_t> retextureTo;
  std::vector<int32_t> retextureSlots;
  uint8_t flagged = 0;
};

}  // namespace hlx
