/*
 * Decodes an environment record one opcode at a time, each overwriting the default of its own
 * members. Wire integers are stored as they are or scaled to floats on reading, so users of the
 * record need no further conversion. Opcodes do not depend on each other, and a repeated one keeps
 * its last value.
 */
#include "definitions/types/EnvironmentDefinition.h"

namespace hlx {

namespace {
constexpr float kFraction = 0.00390625f;  // 1/256
// A stored 384 gives 1.5; the largest, 65535, gives just under 256.
float Fraction(ByteBuffer& buffer) { return static_cast<float>(buffer.ReadUInt16()) * kFraction; }
}  // namespace

const AssetStatus& EnvironmentDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: value1 = buffer.ReadUInt16(); break;
    case 2: scale2 = Fraction(buffer); break;
    case 3: value3 = buffer.ReadUInt16(); break;
    case 4: scale4 = Fraction(buffer); break;
    case 5: scale5 = Fraction(buffer); break;
    case 6: colour6 = ReadUInt24(buffer); break;
    case 7:
      value7a = buffer.ReadUInt16();
      value7b = buffer.ReadUInt16();
      break;
    case 8: value8 = buffer.ReadUInt16(); break;
    case 9: value9 = buffer.ReadUInt16(); break;
    case 10: scale10 = Fraction(buffer); break;
    case 11: value11 = buffer.ReadUInt16(); break;
    case 12: word12 = buffer.ReadUInt32(); break;
    case 13: value13 = buffer.ReadUInt16(); break;
    case 14: value14 = buffer.ReadUInt16(); break;
    case 15: word15 = buffer.ReadUInt32(); break;
    case 16: value16 = buffer.ReadUInt16(); break;
    case 17: value17 = buffer.ReadUInt16(); break;
    // Steps of 1/32: a byte of 32 gives 1.0 and 255 gives 7.96875.
    case 18: scale18 = static_cast<float>(buffer.ReadUInt8()) * 0.03125f; break;
    case 19: scale19 = static_cast<float>(buffer.ReadUInt8()) * 0.03125f; break;
    case 20: scale20 = Fraction(buffer); break;
    case 21: value21 = buffer.ReadUInt16(); break;
    case 22: value22 = buffer.ReadUInt16(); break;
    case 23: scale23 = static_cast<float>(buffer.ReadUInt8()); break;
    // Hundredths: a byte of 70 gives about 0.7.
    case 24: scale24 = static_cast<float>(buffer.ReadUInt8()) * 0.01f; break;
    case 25: scale25 = Fraction(buffer); break;
    case 26:
      for (float& v : vector26) v = Fraction(buffer);
      break;
    case 27: value27 = buffer.ReadUInt16(); break;
    // The cast makes this value signed, so 0xFFFF reads as -1. The other 16-bit members stay
    // within 0 to 65535, which keeps a default of -1 distinct from anything read.
    case 28: value28 = static_cast<int16_t>(buffer.ReadUInt16()); break;
    case 29: value29 = buffer.ReadUInt16(); break;
    case 30: value30 = buffer.ReadUInt16(); break;
    default: break;
  }
  return kAssetDone;
}

}  // namespace hlx
