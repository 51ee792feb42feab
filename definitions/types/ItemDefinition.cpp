/*
 * Turns the opcode stream of one item into members, then lets a provider finish the item from
 * linked templates. The constructor fills the option texts before any opcode runs, so a text the
 * stream leaves out keeps the provider's default. DecodeOpcode handles one opcode per call and
 * PostDecode settles what depends on the whole stream. ApplyTemplate and StripRestrictedParams
 * change the item afterwards and belong before publication, while GetCountVariant only reads.
 * Lists that hold a slot per opcode stay empty until their first opcode arrives, so an empty list
 * means that none was present.
 */
#include "definitions/types/ItemDefinition.h"

#include <algorithm>

#include "definitions/types/ContentProviders.h"
#include "definitions/types/ModelDecoding.h"

namespace hlx {

namespace {
constexpr float kScaleUnit = 0.0078125f;  // 1/128
// Reads an unsigned 16-bit value as two's complement: 32767 stays 32767, 32768 becomes -32768 and
// 65535 becomes -1.
int32_t SignedOffset(uint32_t v) { return v >= 32768 ? static_cast<int32_t>(v) - 65536 : static_cast<int32_t>(v); }
// The first write gives the list its full size with -1 in each slot. Stored ids come from 16-bit
// reads (0 to 65535), so -1 can't be mistaken for an id. The index must be below size, as nothing
// here checks it.
void SetEntry(std::vector<int32_t>& list, size_t size, size_t index, int32_t value) {
  if (list.empty()) list.assign(size, -1);
  list[index] = value;
}
}  // namespace

ItemDefinition::ItemDefinition(DefinitionProvider* provider, int32_t id) : Definition(provider, id) {
  ResetOptionTexts();
}

void ItemDefinition::ResetOptionTexts() {
  // The cast gives null when the provider is not an item provider, and the texts then become empty
  // instead of defaults.
  const auto* items = dynamic_cast<const ItemDefinitionProvider*>(Provider());
  for (size_t i = 0; i < optionTexts.size(); ++i) {
    optionTexts[i] = items != nullptr ? String(items->DefaultOptionText(static_cast<int32_t>(i))) : String();
  }
}

const AssetStatus& ItemDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: modelReference = buffer.ReadSmart32(); break;
    case 2: buffer.ReadGameString(name); break;
    case 3: buffer.ReadGameString(secondName); break;
    case 4: iconZoom = buffer.ReadUInt16(); break;
    case 5: iconAngle1 = buffer.ReadUInt16(); break;
    case 6: iconAngle2 = buffer.ReadUInt16(); break;
    case 7: iconOffset1 = SignedOffset(buffer.ReadUInt16()); break;
    case 8: iconOffset2 = SignedOffset(buffer.ReadUInt16()); break;
    case 11: modeByte = 1; break;
    case 12: value = static_cast<int32_t>(buffer.ReadUInt32()); break;
    case 13: byteValue13 = buffer.ReadUInt8(); break;
    case 14: byteValue14 = buffer.ReadUInt8(); break;
    case 15: flag642 = 0; break;
    case 16: restricted = 1; break;
    case 23: appearanceA[0] = buffer.ReadSmart32(); break;
    case 24: appearanceA[1] = buffer.ReadSmart32(); break;
    case 25: appearanceB[0] = buffer.ReadSmart32(); break;
    case 26: appearanceB[1] = buffer.ReadSmart32(); break;
    case 27: byteValue27 = buffer.ReadUInt8(); break;
    case 30: case 31: case 32: case 33: case 34: buffer.ReadGameString(optionTexts[opcode - 30]); break;
    // Slot 5 is skipped: opcodes 30 to 34 fill slots 0 to 4, and 35 to 39 fill 6 to 10 (35 - 29 =
    // 6). No opcode writes slot 5, so it holds the provider's default after decoding.
    case 35: case 36: case 37: case 38: case 39: buffer.ReadGameString(optionTexts[opcode - 29]); break;
    case 40: ReadU16Pairs(buffer, replaceFind1, replaceWith1); break;
    case 41: ReadU16Pairs(buffer, replaceFind2, replaceWith2); break;
    case 42: ReadByteList(buffer, byteList); break;
    case 43:
      value43 = buffer.ReadUInt32();
      // Records that the opcode was present, since a value43 of 0 can also be its starting value.
      flag645 = 1;
      break;
    case 44: DecodeSlotMap(buffer.ReadUInt16(), uint8_t{0xFF}, slotMapA); break;
    case 45: DecodeSlotMap(buffer.ReadUInt16(), uint8_t{0xFF}, slotMapB); break;
    case 65: flag641 = 1; break;
    case 78: appearanceA[2] = buffer.ReadSmart32(); break;
    case 90: appearanceA[3] = buffer.ReadSmart32(); break;
    case 92: appearanceA[4] = buffer.ReadSmart32(); break;
    case 79: appearanceB[2] = buffer.ReadSmart32(); break;
    case 91: appearanceB[3] = buffer.ReadSmart32(); break;
    case 93: appearanceB[4] = buffer.ReadSmart32(); break;
    // The cast brings back the sign: a stored 65535 becomes -1, which is also the member's
    // starting value.
    case 94: value94 = static_cast<int16_t>(buffer.ReadUInt16()); break;
    case 95: iconAngle3 = buffer.ReadUInt16(); break;
    case 96: byteValue96 = buffer.ReadUInt8(); break;
    case 97: link1 = buffer.ReadUInt16(); break;
    case 98: base1 = buffer.ReadUInt16(); break;
    case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107: case 108: case 109: {
      const int32_t variant = buffer.ReadUInt16();
      const int32_t count = buffer.ReadUInt16();
      // Both lists are made together, so slot i of one always belongs to slot i of the other.
      // Slots without an opcode keep a count of 0, which GetCountVariant skips.
      if (countVariantIds.empty()) {
        countVariantIds.assign(10, 0);
        countVariantCounts.assign(10, 0);
      }
      countVariantIds[opcode - 100] = variant;
      countVariantCounts[opcode - 100] = count;
      break;
    }
    case 110: case 111: case 112: {
      // The members start at 0, so the first scale opcode sets all three axes to 1 and an axis the
      // stream leaves out stays neutral. With opcode 111 alone and a raw 256, the scales end as
      // 1.0, 2.0 and 1.0. scalePresent keeps a later scale opcode from resetting an axis already
      // read.
      if (scalePresent == 0) {
        scaleX = scaleY = scaleZ = 1.0f;
        scalePresent = 1;
      }
      const float scale = static_cast<float>(buffer.ReadUInt16()) * kScaleUnit;
      (opcode == 110 ? scaleX : opcode == 111 ? scaleY : scaleZ) = scale;
      break;
    }
    case 113: value113 = static_cast<int8_t>(buffer.ReadUInt8()); break;
    // The byte is signed before it is multiplied, so the result runs from -640 to 635 and fits 16
    // bits.
    case 114: value114 = static_cast<int16_t>(static_cast<int8_t>(buffer.ReadUInt8()) * 5); break;
    case 115: byteValue115 = buffer.ReadUInt8(); break;
    case 121: link2 = buffer.ReadUInt16(); break;
    case 122: base2 = buffer.ReadUInt16(); break;
    case 125: case 126: {
      std::array<float, 3>& offset = opcode == 125 ? appearanceOffsetA : appearanceOffsetB;
      // Each component is a signed byte in steps of 4: a raw 255 is -1 and gives -4.0.
      for (float& v : offset) v = static_cast<float>(static_cast<int8_t>(buffer.ReadUInt8()) * 4);
      break;
    }
    case 131: buffer.ReadGameString(thirdText); break;
    case 132: {
      const uint32_t n = buffer.ReadUInt8();
      // The length is checked before the list is sized, so a count the buffer can't back leaves
      // valueList as it was.
      if (!HasBytes(buffer, uint64_t{n} * 2)) break;
      valueList.assign(n, 0);
      for (uint32_t i = 0; i < n; ++i) valueList[i] = buffer.ReadUInt16();
      break;
    }
    case 134: byteValue134 = buffer.ReadUInt8(); break;
    case 139: link3 = buffer.ReadUInt16(); break;
    case 140: base3 = buffer.ReadUInt16(); break;
    // Opcodes 142 to 146 reach slots 0 to 4; the sixth slot keeps -1.
    case 142: case 143: case 144: case 145: case 146: SetEntry(idListA, 6, opcode - 142u, buffer.ReadUInt16()); break;
    case 150: case 151: case 152: case 153: case 154: SetEntry(idListB, 5, opcode - 150u, buffer.ReadUInt16()); break;
    case 156: flag585 = 0; break;
    case 157: flag586 = 1; break;
    case 161: link4 = buffer.ReadUInt16(); break;
    case 162: base4 = buffer.ReadUInt16(); break;
    case 163: divisor = buffer.ReadUInt16(); break;
    case 164: buffer.ReadGameString(fourthText); break;
    case 165: modeByte = 2; break;
    case 167: flag644 = 1; break;
    case 168: flag654 = 0; break;
    case 249: DecodeParams(buffer); break;
    default: break;
  }
  return kAssetDone;
}

void ItemDefinition::PostDecode() {
  if (byteValue96 != 0) flag642 = 0;
}

// The model and icon members come from templ, while name and restricted come from source; mode
// then picks where the rest comes from. source may be this very item, hence the address tests
// before strings and lists are copied. Members that a mode doesn't mention keep their decoded
// values.
void ItemDefinition::ApplyTemplate(int32_t mode, const ItemDefinition& templ, const ItemDefinition& source,
                                   const char* text) {
  modelReference = templ.modelReference;
  iconZoom = templ.iconZoom;
  iconAngle1 = templ.iconAngle1;
  iconAngle2 = templ.iconAngle2;
  iconAngle3 = templ.iconAngle3;
  iconOffset1 = templ.iconOffset1;
  iconOffset2 = templ.iconOffset2;
  extraIconValue = templ.extraIconValue;
  if (&source != this) name = source.name;
  restricted = source.restricted;
  // Mode 0 takes the replacement lists from the template, every other mode from the source.
  const ItemDefinition& lists = mode == 0 ? templ : source;
  if (&lists != this) {
    replaceFind1 = lists.replaceFind1;
    replaceWith1 = lists.replaceWith1;
    replaceFind2 = lists.replaceFind2;
    replaceWith2 = lists.replaceWith2;
    byteList = lists.byteList;
  }
  // A null text becomes an empty string, so the modes below can store it without a test.
  const String given(text != nullptr ? text : "");
  switch (mode) {
    case 0:
      value = source.value;
      modeByte = 1;
      // A set flag644 on the source forces the flag to 0, whatever the source's own flag642 says.
      flag642 = source.flag644 != 0 ? 0 : source.flag642;
      break;
    // The name copied from source above is replaced by this item's own fourthText. The value is
    // the source's value over its divisor, rounded toward zero: 1000 with divisor 50 gives 20, and
    // 100 with divisor 3 gives 33. A divisor that counts as none negates the value, 1000 to -1000.
    case 3: {
      name = fourthText;
      modeByte = 1;
      flag641 = source.flag641;
      flag642 = source.flag642;
      // A divisor of 0 would divide by zero: it counts as none (0xFFFF, -1).
      const int32_t d = source.divisor == 0xFFFF || source.divisor == 0 ? -1 : source.divisor;
      // -2^31 / -1 overflows: the quotient is computed in 64 bits and kept to 32.
      value = static_cast<int32_t>(static_cast<int64_t>(source.value) / d);
      value94 = templ.value94;
      idListA = templ.idListA;
      idListB = templ.idListB;
      // Slots 6 to 10 are emptied first, so 7, 8 and 9 end empty and only 6 and 10 get a new text.
      // Slots 0 to 5 are left alone.
      for (size_t i = 6; i < 11; ++i) optionTexts[i] = String();
      const auto* items = dynamic_cast<const ItemDefinitionProvider*>(Provider());
      optionTexts[6] = String(items != nullptr ? items->CombineText() : "");
      optionTexts[10] = given;
      break;
    }
    default: {  // modes 1 and 2
      value = 0;
      flag642 = 0;
      modeByte = source.modeByte;
      byteValue13 = source.byteValue13;
      byteValue14 = source.byteValue14;
      byteValue27 = source.byteValue27;
      appearanceA = source.appearanceA;
      appearanceOffsetA = source.appearanceOffsetA;
      appearanceB = source.appearanceB;
      appearanceOffsetB = source.appearanceOffsetB;
      value94 = source.value94;
      byteValue115 = source.byteValue115;
      if (&source != this) optionTexts = source.optionTexts;
      // This has to follow the copy of the whole array, which would otherwise overwrite slot 10
      // with the source's text.
      optionTexts[10] = given;
      if (&source != this) SetParams(source.Params());
      flag654 = 0;
      break;
    }
  }
}

// The scan doesn't stop at the first match, so the last slot reached wins, not the largest count.
// With counts 2 and 5 and ids 100 and 101, a stack of 7 gives 101, a stack of 3 gives 100 and a
// stack of 1 gives this item. The counts therefore need to stand in rising order for the closest
// one to win.
DefinitionRef<ItemDefinition> ItemDefinition::GetCountVariant(int32_t count) const {
  int32_t variant = -1;
  const size_t n = std::min(countVariantIds.size(), countVariantCounts.size());
  for (size_t i = 0; i < n; ++i) {
    if (countVariantCounts[i] != 0 && count >= countVariantCounts[i]) variant = countVariantIds[i];
  }
  // Hands out a shared reference to this object, so the caller can hold the result the same way in
  // both cases.
  if (variant == -1) return StaticRefCast<ItemDefinition>(SharedThis());
  auto* items = dynamic_cast<ItemDefinitionProvider*>(Provider());
  return items != nullptr ? items->Lookup(variant) : DefinitionRef<ItemDefinition>();
}

// Works in two passes, so a map with nothing to remove is kept and no copy is made. The predicate
// can be asked about the same key in both passes and must answer alike each time. Inside this
// method its name hides the member called restricted.
void ItemDefinition::StripRestrictedParams(const std::function<bool(int32_t key)>& restricted) {
  const SharedRef<ParamMap>& params = Params();
  if (!params || params->Size() == 0) return;
  bool any = false;
  // The short circuit stops calling the predicate after the first hit.
  for (const ParamMap::Entry& entry : params->Entries()) any = any || restricted(entry.key);
  if (!any) return;
  // The map may be shared with the template it came from: the kept entries
  // go into a new one.
  SharedRef<ParamMap> kept = MakeShared<ParamMap>();
  if (!kept) return;
  for (const ParamMap::Entry& entry : params->Entries()) {
    if (!restricted(entry.key)) kept->Insert(entry.key, TypedValue(entry.value));
  }
  SetParams(kept);
}

}  // namespace hlx
