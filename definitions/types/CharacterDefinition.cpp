/*
 * Decodes a character definition opcode by opcode, then settles the values that depend on the
 * whole record. The constructor supplies the sixth option text, and the opcodes fill the other
 * five. PostDecode has to run after the last opcode, because it searches the finished option texts
 * and fills in the game flag only if no opcode set it. ReadTransform is a free function that works
 * only on the buffer and the outputs passed to it.
 */
#include "definitions/types/CharacterDefinition.h"

#include <cstring>

namespace hlx {

namespace {
constexpr float kScaleUnit = 0.0078125f;  // 1/128
int32_t NoneIf65535(uint32_t v) { return v == 65535 ? -1 : static_cast<int32_t>(v); }
// A smart-1: a smart value minus one in 16 bits, sign-extended.
int32_t ReadSmartMinusOne(ByteBuffer& buffer) {
  // A stored 0 becomes 65535 in 16 bits and -1 once sign-extended, so 0 in the data means none.
  return static_cast<int16_t>(static_cast<uint16_t>(buffer.ReadSmart() - 1));
}
void SetText(String& text, ByteBuffer& buffer) { buffer.ReadGameString(text); }
}  // namespace

void ReadTransform(ByteBuffer& buffer, bool withLast, bool wideIds, int32_t& varBitId, int32_t& variableId,
                   std::vector<int32_t>& list) {
  varBitId = NoneIf65535(buffer.ReadUInt16());
  variableId = NoneIf65535(buffer.ReadUInt16());
  int32_t last = -1;
  if (withLast) last = wideIds ? buffer.ReadSmart32() : NoneIf65535(buffer.ReadUInt16());
  const uint32_t n = buffer.ReadSmart();
  // The check asks for two bytes per id before the list is allocated, in 64 bits so that a large n
  // cannot wrap. When it fails the list stays as it was, though both variable ids have already
  // been replaced.
  if (!HasBytes(buffer, (uint64_t{n} + 1) * 2)) return;
  // For n = 2 the list has four entries: ids at 0 to 2 and the last entry at 3, which is -1 when
  // the opcode carries none.
  list.assign(uint64_t{n} + 2, -1);
  for (uint32_t i = 0; i <= n; ++i) list[i] = wideIds ? buffer.ReadSmart32() : NoneIf65535(buffer.ReadUInt16());
  list[uint64_t{n} + 1] = last;
}

CharacterDefinition::CharacterDefinition(DefinitionProvider* provider, int32_t id) : Definition(provider, id) {
  // No opcode writes index 5, since both text ranges, 30 to 34 and 150 to 154, stop at index 4.
  optionTexts[5] = ExamineTextOf(provider);
}

const AssetStatus& CharacterDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: ReadSmart32List(buffer, modelIds); break;
    case 2: SetText(name, buffer); break;
    case 12: value12 = buffer.ReadUInt8(); break;
    case 30: case 31: case 32: case 33: case 34: SetText(optionTexts[opcode - 30], buffer); break;
    // The byte is signed, so the result runs from -640 to 635 in steps of 5.
    case 39: case 101: value39 = static_cast<int16_t>(static_cast<int8_t>(buffer.ReadUInt8()) * 5); break;
    case 40: ReadU16Pairs(buffer, recolourSource, recolourDestination); break;
    case 41: ReadU16Pairs(buffer, retextureSource, retextureDestination); break;
    case 42: ReadByteList(buffer, byteList42); break;
    case 44: DecodeSlotMap(buffer.ReadUInt16(), int32_t{-1}, slotMapA); break;
    case 45: DecodeSlotMap(buffer.ReadUInt16(), int32_t{-1}, slotMapB); break;
    case 60: ReadSmart32List(buffer, secondModelIds); break;
    case 93: flag93 = false; break;
    case 95: value95 = buffer.ReadUInt16(); break;
    // One operand sets both horizontal axes: 128 gives 1.0 and 64 gives 0.5. Opcode 98 sets the Y
    // scale on its own.
    case 97: scaleX = scaleZ = static_cast<float>(buffer.ReadUInt16()) * kScaleUnit; break;
    case 98: scaleY = static_cast<float>(buffer.ReadUInt16()) * kScaleUnit; break;
    case 99: flag99 = true; break;
    // The signed byte is an offset from the default of 64, so 0 keeps the default and the range is
    // -64 to 191.
    case 100: lightness = static_cast<int16_t>(static_cast<int8_t>(buffer.ReadUInt8()) + 64); break;
    case 102: {
      const uint32_t mask = buffer.ReadUInt8();
      iconIds.clear();
      iconSubIds.clear();
      // This exit is needed because __builtin_clz is undefined for 0; both lists are then left
      // empty.
      if (mask == 0) break;
      // The length is the position of the highest set bit plus one. Mask 0x05 gives 3: entries 0
      // and 2 are read, and entry 1 has no operands and stays -1 in both lists.
      const int length = 32 - __builtin_clz(mask);
      iconIds.assign(static_cast<size_t>(length), -1);
      iconSubIds.assign(static_cast<size_t>(length), -1);
      for (int i = 0; i < length; ++i) {
        if (!(mask & (1u << i))) continue;
        iconIds[static_cast<size_t>(i)] = buffer.ReadSmart32();
        iconSubIds[static_cast<size_t>(i)] = ReadSmartMinusOne(buffer);
      }
      break;
    }
    case 103: value103 = buffer.ReadUInt16(); break;
    case 106: ReadTransform(buffer, false, false, transformVarBitId, transformVariableId, transformList); break;
    case 107: flag107 = false; break;
    case 109: flag109 = false; break;
    case 111: flag111 = false; break;
    case 113: buffer.ReadUInt32(); break;
    case 114: buffer.ReadUInt16(); break;
    case 118: ReadTransform(buffer, true, false, transformVarBitId, transformVariableId, transformList); break;
    case 119: value119 = buffer.ReadUInt8(); break;
    case 121: {
      const uint32_t n = buffer.ReadUInt8();
      if (!HasBytes(buffer, uint64_t{n} * 4)) break;
      // The offsets are sized by the body models decoded so far, so opcode 1 must come first for
      // an offset to find its slot. Models without an offset of their own get zeros.
      modelOffsets.resize(modelIds.size(), {0.0f, 0.0f, 0.0f});
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t index = buffer.ReadUInt8();
        const float x = static_cast<int8_t>(buffer.ReadUInt8());
        const float y = static_cast<int8_t>(buffer.ReadUInt8());
        const float z = static_cast<int8_t>(buffer.ReadUInt8());
        // The index and its three bytes are consumed before this test, so an ignored entry does
        // not shift the ones after it.
        if (index < modelOffsets.size()) modelOffsets[index] = {x, y, z};
      }
      break;
    }
    case 123: value123 = buffer.ReadUInt16(); break;
    case 125: value125 = static_cast<float>(static_cast<int8_t>(buffer.ReadUInt8())); break;
    case 127: value127 = buffer.ReadUInt16(); break;
    case 128: {
      const uint32_t token = buffer.ReadUInt8();
      if (token <= 3) token128 = static_cast<int8_t>(token);
      else if (token == 255) token128 = -1;
      break;
    }
    case 134: {
      for (int32_t& v : values134) v = NoneIf65535(buffer.ReadUInt16());
      value134e = buffer.ReadUInt8();
      // The flag is set as soon as one of the four ids is present; the byte read after them has no
      // part in it.
      iconFlag = values134[0] != -1 || values134[1] != -1 || values134[2] != -1 || values134[3] != -1;
      break;
    }
    case 137:
      value137 = buffer.ReadUInt16();
      // Opcodes 137 and 170 to 175 share this list, and whichever comes first creates its six
      // entries. Opcodes 137 and 171 both write index 1, so the later one decides the entry, while
      // value137 changes only here.
      if (values170.empty()) values170.assign(6, -1);
      values170[1] = value137;
      break;
    case 138: value138 = buffer.ReadSmart32(); break;
    case 139: value139 = buffer.ReadSmart32(); break;
    case 140: value140 = buffer.ReadUInt8(); break;
    case 141: flag141 = true; break;
    case 142: value142 = buffer.ReadUInt16(); break;
    case 143: flag143 = true; break;
    case 150: case 151: case 152: case 153: case 154: {
      String& text = optionTexts[opcode - 150];
      SetText(text, buffer);
      // The text is read before the flag is tested, because its bytes must be consumed either way.
      // When it is not allowed, the slot is emptied, including a text set earlier by opcodes 30 to
      // 34.
      if (!ContentAllowed(Provider())) text = String();
      break;
    }
    case 155: for (uint8_t& b : tint) b = buffer.ReadUInt8(); break;
    case 158: gameFlag = 1; break;
    case 159: gameFlag = 0; break;
    case 160: ReadU16List(buffer, valueList160); break;
    case 163: value163 = buffer.ReadUInt8(); break;
    case 164: for (int32_t& v : values164) v = buffer.ReadUInt16(); break;
    case 165: value165 = buffer.ReadUInt8(); break;
    case 168: value168 = buffer.ReadUInt8(); break;
    case 169: flag169 = false; break;
    case 170: case 171: case 172: case 173: case 174: case 175:
      if (values170.empty()) values170.assign(6, -1);
      values170[opcode - 170] = buffer.ReadUInt16();
      break;
    case 178: flag178 = false; break;
    case 179: boundingBox = std::make_unique<BoundingBox>(ReadBoundingBox(buffer)); break;
    case 180: value180 = static_cast<int32_t>(static_cast<float>(buffer.ReadUInt8()) * 20.0f); break;
    case 181:
      value181a = buffer.ReadUInt16();
      value181b = buffer.ReadUInt8();
      break;
    case 182: flag182 = true; break;
    case 184: value184 = buffer.ReadUInt8(); break;
    case 249: DecodeParams(buffer); break;
    default: break;
  }
  return kAssetDone;
}

void CharacterDefinition::PostDecode() {
  const ContentFlagHolder* settings = ContentSettingsOf(Provider());
  const int32_t language = settings != nullptr ? settings->Language() : 0;
  // The value -1 means that neither opcode 158 nor 159 was present. The flag then follows the
  // provider's game, and counts as 1 when there are no settings.
  if (gameFlag == -1) gameFlag = settings == nullptr || settings->FirstGame() ? 1 : 0;
  const char* attack = AttackText(language);
  const char* examine = ExamineText(language);
  // The value 6 means not found, as the indices run from 0 to 5. Each test requires its result to
  // be still 6, so the first match wins, and an option taken as attack or examine is not also
  // taken as the first other one. Texts "Talk", empty, then the attack text give firstOtherOption
  // 0 and attackOption 2.
  for (int32_t i = 0; i < 6; ++i) {
    const String& text = optionTexts[static_cast<size_t>(i)];
    if (attackOption == 6 && text.View() == attack) {
      attackOption = i;
    } else if (examineOption == 6 && text.View() == examine) {
      examineOption = i;
    } else if (firstOtherOption == 6 && !text.IsEmpty()) {
      firstOtherOption = i;
    }
  }
}

}  // namespace hlx
