/*
 * Decodes one body kit opcode by opcode into plain fields and lists. Colour and texture
 * replacements share one pair reader, and their slot maps share one mask decoder.
 */
#include "definitions/types/BodyKitDefinition.h"

#include "definitions/types/ModelDecoding.h"

namespace hlx {

namespace {

void ReadPairs(ByteBuffer& buffer, std::vector<uint16_t>& from, std::vector<uint16_t>& to) {
  const uint32_t n = buffer.ReadUInt8();
  // Both lists are sized together before reading, so from[k] and to[k] stay a pair even when the
  // buffer fails midway; the unread pairs are then 0.
  from.assign(n, 0);
  to.assign(n, 0);
  for (uint32_t k = 0; k < n && !buffer.Failed(); ++k) {
    from[k] = buffer.ReadUInt16();
    to[k] = buffer.ReadUInt16();
  }
}

}  // namespace

std::vector<int32_t> SlotMapOfMask(uint16_t mask) {
  std::vector<int32_t> slots;
  DecodeSlotMap(mask, int32_t{-1}, slots);
  return slots;
}

const AssetStatus& BodyKitDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: bodyPart = buffer.ReadUInt8(); break;
    case 2: {
      const uint32_t n = buffer.ReadUInt8();
      models.assign(n, 0);
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) models[i] = buffer.ReadSmart32();
      break;
    }
    case 3: flagged = 1; break;
    case 40: ReadPairs(buffer, recolourFrom, recolourTo); break;
    case 41: ReadPairs(buffer, retextureFrom, retextureTo); break;
    case 44: recolourSlots = SlotMapOfMask(buffer.ReadUInt16()); break;
    case 45: retextureSlots = SlotMapOfMask(buffer.ReadUInt16()); break;
    case 60:
    case 61:
    case 62:
    case 63:
    // The opcode itself selects the slot: 60 fills index 0 and 64 fills index 4, the last of the
    // five.
    case 64: headModels[opcode - 60] = buffer.ReadSmart32(); break;
    default: break;
  }
  return kAssetDone;
}

}  // namespace hlx
