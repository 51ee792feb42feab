/*
 * Opcode decoders for six small definition kinds, each storing what it reads straight into its
 * members. A repeated opcode overwrites the earlier value, except that item container pairs add to
 * the map already there. Unknown opcodes are skipped without consuming bytes, save in compact
 * records, where they fail the decode.
 */
#include "definitions/types/SmallDefinitions.h"

namespace hlx {

const AssetStatus& FlagSetDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  if (opcode == 2) {
    const uint32_t n = buffer.ReadSmart();
    // Starts from 400 cleared flags, so a repeated opcode replaces the earlier set rather than
    // adding to it.
    flags.assign(kFlagCount, 0);
    for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
      const uint32_t index = buffer.ReadSmart();
      if (index < kFlagCount) flags[index] = 1;  // a larger index has no flag
    }
    hasFlags = n != 0;
  } else if (opcode == 3) {
    // Nothing from this opcode is kept; the reads only move the buffer past its payload to the
    // next opcode.
    buffer.ReadUInt8();
    const uint32_t n = buffer.ReadSmart();
    for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
      buffer.ReadSmart();
      buffer.ReadUInt8();
    }
  }
  return kAssetDone;
}

const AssetStatus& SpriteRefDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: spriteId = buffer.ReadSmart32(); break;
    case 2: value2 = ReadUInt24(buffer); break;
    case 3: flag3 = true; break;
    case 4: spriteId = -1; break;
    case 5: flag5 = true; break;
    default: break;
  }
  return kAssetDone;
}

const AssetStatus& ItemContainerDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  if (opcode == 2) {
    capacity = buffer.ReadUInt16();
  } else if (opcode == 4) {
    count = buffer.ReadUInt8();
    for (int32_t i = 0; i < count && !buffer.Failed(); ++i) {
      const uint16_t key = buffer.ReadUInt16();
      const uint16_t value = buffer.ReadUInt16();
      // The pair is stored only if both reads succeeded, so a truncated file adds no made-up
      // entry. A repeated key keeps its last value, which can leave the map smaller than count.
      if (!buffer.Failed()) valueMap[key] = value;
    }
  }
  return kAssetDone;
}

int32_t ItemContainerDefinition::ValueOf(int32_t key) const {
  // Checked before narrowing to 16 bits: without it, key 65536 would wrap to 0 and answer with the
  // value of key 0.
  if (key < 0 || key > 0xFFFF) return 0;
  auto it = valueMap.find(static_cast<uint16_t>(key));
  return it != valueMap.end() ? it->second : 0;
}

const AssetStatus& ParamDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: valueType = ValueTypeByCode(buffer.ReadUInt8()); break;
    case 2: defaultInt = static_cast<int32_t>(buffer.ReadUInt32()); break;
    case 4: flag4 = false; break;
    case 5: buffer.ReadGameString(defaultString); break;
    // Sets the same member as opcode 1, but looks the type up by id instead of by code.
    case 101: valueType = ValueTypeById(buffer.ReadSmart()); break;
    default: break;
  }
  return kAssetDone;
}

const AssetStatus& CompactRecordDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: value1 = buffer.ReadUInt8(); break;
    case 2: value2 = buffer.ReadUInt16(); break;
    case 3: value3 = buffer.ReadUInt16(); break;
    case 4: value4 = ReadInt16(buffer); break;
    // The kind has no other opcode: the file is malformed, for good.
    default: return kAssetFailed;
  }
  return kAssetDone;
}

const AssetStatus& CursorDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  if (opcode == 1) {
    image = buffer.ReadSmart32();
  } else if (opcode == 2) {
    hotspotX = buffer.ReadUInt8();
    hotspotY = buffer.ReadUInt8();
  }
  return kAssetDone;
}

}  // namespace hlx
