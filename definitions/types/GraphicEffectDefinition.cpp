/*
 * Fills a graphic effect from its opcode stream, one opcode per call. Fields without an opcode
 * keep their defaults, and an unknown opcode reads nothing and still answers Done.
 */
#include "definitions/types/GraphicEffectDefinition.h"

#include "definitions/types/ModelDecoding.h"

namespace hlx {

namespace {
constexpr float kScaleUnit = 0.0078125f;       // 1/128, exact
constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace

const AssetStatus& GraphicEffectDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: model = buffer.ReadSmart32(); break;
    case 2: animation = buffer.ReadSmart32(); break;
    case 4: scaleHorizontal = static_cast<float>(buffer.ReadUInt16()) * kScaleUnit; break;
    case 5: scaleVertical = static_cast<float>(buffer.ReadUInt16()) * kScaleUnit; break;
    case 6: rotation = static_cast<float>(buffer.ReadUInt16()) * kDegreesToRadians; break;
    // The byte is signed and centred on the default of 64: 0xF0 is -16 and gives 48, so the range
    // is -64 to 191.
    case 7: shade = static_cast<int16_t>(static_cast<int8_t>(buffer.ReadUInt8()) + 64); break;
    // The operand is read and dropped so that the next opcode starts at the right byte; 44 and 45
    // do the same with two bytes.
    case 8: buffer.ReadUInt8(); break;
    case 9:
      effectMode = 3;
      effectModeValue = 0x2020;
      break;
    case 10: restartOnRepeat = 1; break;
    case 15:
      effectMode = 3;
      effectModeValue = buffer.ReadUInt16();
      break;
    case 16:
      effectMode = 3;
      effectModeValue = static_cast<int32_t>(buffer.ReadUInt32());
      break;
    case 40: ReadU16Pairs(buffer, recolourFrom, recolourTo); break;
    case 41: ReadU16Pairs(buffer, retextureFrom, retextureTo); break;
    case 44: case 45: buffer.ReadUInt16(); break;
    case 46: enabled = 0; break;
    default: break;
  }
  return kAssetDone;
}

}  // namespace hlx
