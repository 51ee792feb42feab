#include "definitions/types/OverheadDefinitions.h"

namespace hlx {

const AssetStatus& OverheadMarkDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: font = buffer.ReadSmart32(); break;
    case 2:
      textColour = ReadUInt24(buffer);
      hasTextColour = 1;
      break;
    case 3: sprite3 = buffer.ReadSmart32(); break;
    case 4: sprite4 = buffer.ReadSmart32(); break;
    case 5: sprite5 = buffer.ReadSmart32(); break;
    case 6: sprite6 = buffer.ReadSmart32(); break;
    case 7: offset7 = ReadInt16(buffer); break;
    case 8: buffer.ReadString(textFormat, true); break;
    case 9: duration = buffer.ReadUInt16(); break;
    case 10: offset10 = ReadInt16(buffer); break;
    case 11: timing = 0; break;
    case 12: replaceMode = buffer.ReadUInt8(); break;
    case 13: offset13 = ReadInt16(buffer); break;
    case 14: timing = buffer.ReadUInt16(); break;
    case 16:
      offset16a = ReadInt16(buffer);
      offset16b = ReadInt16(buffer);
      break;
    case 17:
    case 18: ReadIdSelection(buffer, opcode == 18, transformSelectorA, transformSelectorB, transforms); break;
    case 19: value19 = ReadInt16(buffer); break;
    case 20: value20 = ReadInt16(buffer); break;
    default: break;
  }
  return kAssetDone;
}

const AssetStatus& OverheadBarDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1:
    case 6: buffer.ReadUInt16(); break;
    case 2: sortKey = buffer.ReadUInt8(); break;
    case 3: option3 = buffer.ReadUInt8(); break;
    case 4: timing = 0; break;
    case 5: duration = buffer.ReadUInt16(); break;
    case 7: sprite7 = buffer.ReadSmart32(); break;
    case 8: sprite8 = buffer.ReadSmart32(); break;
    case 9: sprite9 = buffer.ReadSmart32(); break;
    case 10: sprite10 = buffer.ReadSmart32(); break;
    case 11: timing = buffer.ReadUInt16(); break;
    case 12: sprite12 = buffer.ReadSmart32(); break;
    case 13: sprite13 = buffer.ReadSmart32(); break;
    default: break;
  }
  return kAssetDone;
}

}  // namespace hlx
