/*
 * Decodes one animation set opcode by opcode and picks the next idle animation from it. Opcodes
 * that hold a single animation id go through a lookup from opcode to field, and the rest are
 * handled by a switch. Opcode 52 fills the parallel idle lists and their weight total, which the
 * picker then reads without changing them.
 */
#include "definitions/types/AnimationSetDefinition.h"

#include "core/random/Random30.h"

namespace hlx {

int32_t* AnimationSetDefinition::AnimationField(uint8_t opcode) {
  switch (opcode) {
    case 2: return &animation2;
    case 3: return &animation3;
    case 4: return &animation4;
    case 5: return &animation5;
    case 6: return &animation6;
    case 7: return &animation7;
    case 8: return &animation8;
    case 9: return &animation9;
    case 38: return &animation38;
    case 39: return &animation39;
    case 40: return &animation40;
    case 41: return &animation41;
    case 42: return &animation42;
    case 43: return &animation43;
    case 44: return &animation44;
    case 46: return &animation46;
    case 47: return &animation47;
    case 48: return &animation48;
    case 49: return &animation49;
    case 50: return &animation50;
    case 51: return &animation51;
    default: return nullptr;
  }
}

const AssetStatus& AnimationSetDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  // The lookup answers null for an opcode that is not a plain animation id, and the switch below
  // then handles it.
  if (int32_t* field = AnimationField(opcode)) {
    *field = buffer.ReadSmart32();
    return kAssetDone;
  }
  switch (opcode) {
    case 1:
      animation1 = buffer.ReadSmart32();
      animation1b = buffer.ReadSmart32();
      break;
    case 26:
      // A stored byte counts in steps of four, so 25 becomes 100 and the largest value is 1020.
      scaled26a = buffer.ReadUInt8() * 4;
      scaled26b = buffer.ReadUInt8() * 4;
      break;
    case 27: {
      const uint32_t n = buffer.ReadUInt8();
      // These bytes are read and dropped, because the next opcode is found only once its
      // predecessor's operands are consumed.
      for (uint32_t i = 0; i < 2 * n && !buffer.Failed(); ++i) buffer.ReadUInt8();
      break;
    }
    case 28: {
      const uint32_t n = buffer.ReadUInt8();
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) buffer.ReadUInt8();
      break;
    }
    case 29:
    case 31:
    case 34:
    case 37: buffer.ReadUInt8(); break;
    case 30:
    case 32:
    case 33:
    case 35:
    case 36: buffer.ReadUInt16(); break;
    case 45: value45 = buffer.ReadUInt16(); break;
    case 52: {
      const uint32_t n = buffer.ReadUInt8();
      // The three lists get the same length before any entry is read, so one index is valid in all
      // of them; after a failed read the remaining entries keep id -1, weight 0 and no successors.
      idleAnimations.assign(n, -1);
      idleWeights.assign(n, 0);
      idleExtras.assign(n, {});
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
        idleAnimations[i] = buffer.ReadSmart32();
        idleWeights[i] = buffer.ReadUInt8();
        idleWeightTotal += idleWeights[i];
        const uint32_t c = buffer.ReadUInt8();
        idleExtras[i].assign(c, 0);
        for (uint32_t k = 0; k < c && !buffer.Failed(); ++k) idleExtras[i][k] = buffer.ReadUInt8();
      }
      break;
    }
    case 53: enabled = 0; break;
    case 54:
      scaled54a = buffer.ReadUInt8() * 4;
      scaled54b = buffer.ReadUInt8() * 4;
      break;
    case 55:
      for (int i = 0; i < 3; ++i) buffer.ReadUInt8();
      break;
    case 56:
      for (int i = 0; i < 7; ++i) buffer.ReadUInt8();
      break;
    default: break;
  }
  return kAssetDone;
}

int32_t AnimationSetDefinition::PickNext(int32_t current) const {
  const size_t n = idleAnimations.size();
  if (n == 0) return -1;
  if (current != -1) {
    for (size_t i = 0; i < n; ++i) {
      if (idleAnimations[i] != current) continue;
      const std::vector<int32_t>& successors = idleExtras[i];
      // An entry without successors puts no limit on what follows, so the choice falls through to
      // the draw over the whole list, as it does for an animation not in the list.
      if (successors.empty()) break;
      if (successors.size() == 1) {
        const size_t only = static_cast<size_t>(successors[0]);
        return only < n ? idleAnimations[only] : -1;
      }
      int32_t sum = 0;
      for (int32_t s : successors) {
        // The cast turns a negative index into a huge one, so this one comparison rejects both
        // ends. The draw below skips the same indices, which keeps the sum and the walk in step.
        if (static_cast<size_t>(s) < n) sum += idleWeights[s];
      }
      if (sum <= 0) return -1;
      int32_t r = NextRandom30(sum);
      for (int32_t s : successors) {
        if (static_cast<size_t>(s) >= n) continue;  // names no entry
        // With weights 3, 5, 2 and successors 0 and 2 the sum is 5; a draw of 4 passes entry 0,
        // leaving 1, and picks entry 2.
        if (idleWeights[s] > r) return idleAnimations[s];
        r -= idleWeights[s];
      }
      return -1;
    }
  }
  if (idleWeightTotal <= 0) return -1;
  int32_t r = NextRandom30(idleWeightTotal);
  size_t i = 0;
  // With weights 3, 5, 2 a draw of 6 leaves 3 after entry 0 and stops at entry 1, since 3 is below
  // 5.
  while (i + 1 < n && r >= idleWeights[i]) {
    r -= idleWeights[i];
    ++i;
  }
  return idleAnimations[i];
}

}  // namespace hlx

