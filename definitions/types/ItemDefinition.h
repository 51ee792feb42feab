// ItemDefinition: an item of the game (kind 10, archive 19, 256 ids per
// group): names, eleven option texts (starting as the item provider's
// defaults), model and icon members, recolour and retexture lists, slot
// maps, count variants, two appearance sets, id lists and four template
// links that the item provider resolves after decoding (ApplyTemplate).
//
// Decode answers Done for every opcode; an opcode it does not know reads
// nothing. Counts are checked against the bytes left.
//
// Completion (ItemDefinitionProvider::AcceptLoaded) copies members from the
// linked templates before the definition is published; after that it is
// read-only. A parameter map taken from a template is shared, never
// changed in place: stripping makes a new map.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "definitions/Definition.h"

namespace hlx {

class ItemDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = -1;  // block allocator
  static constexpr uint16_t kNoLink = 0xFFFF;

  ItemDefinition(DefinitionProvider* provider, int32_t id);
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  void PostDecode() override;

  // Copies members of a template and a source item (mode 0 to 3, see the
  // item provider); `text` is a localised text or null.
  void ApplyTemplate(int32_t mode, const ItemDefinition& templ, const ItemDefinition& source, const char* text);
  // Removes every parameter whose key the predicate calls restricted.
  void StripRestrictedParams(const std::function<bool(int32_t key)>& restricted);
  // The definition to show for a stack of `count`: the id of the last
  // count variant whose count (not 0) the stack reaches, looked up in the
  // item store; this definition when none is reached; empty while the
  // variant is not available.
  DefinitionRef<ItemDefinition> GetCountVariant(int32_t count) const;
  // Back to the provider's default option texts (or empty ones without an
  // item provider).
  void ResetOptionTexts();

  std::array<String, 11> optionTexts;  // texts 1-6, then 7-11
  String name;
  String secondName;
  String thirdText;
  String fourthText;
  uint8_t restricted = 0;
  std::vector<int32_t> idListA;  // six entries once present
  std::vector<int32_t> idListB;  // five entries once present
  std::vector<uint32_t> valueList;
  uint8_t modeByte = 0;
  uint8_t flag585 = 1;
  uint8_t flag586 = 0;
  int32_t value = 1;
  std::vector<int32_t> countVariantIds;     // ten entries once present
  std::vector<int32_t> countVariantCounts;  // ten entries once present
  uint8_t byteValue115 = 0;
  uint8_t flag641 = 0;
  uint8_t flag642 = 0;
  uint8_t byteValue96 = 0;
  uint8_t flag644 = 0;
  uint8_t flag645 = 0;
  uint32_t value43 = 0;
  int16_t value94 = -1;
  uint8_t flag654 = 1;
  int32_t modelReference = -1;
  std::vector<uint16_t> replaceFind1;
  std::vector<uint16_t> replaceWith1;
  std::vector<uint8_t> byteList;
  std::vector<uint8_t> slotMapA;
  std::vector<uint16_t> replaceFind2;
  std::vector<uint16_t> replaceWith2;
  std::vector<uint8_t> slotMapB;
  int16_t value113 = 0;
  int16_t value114 = 0;
  uint8_t byteValue134 = 0;
  float scaleX = 0.0f;
  float scaleY = 0.0f;
  float scaleZ = 0.0f;
  uint8_t scalePresent = 0;
  uint16_t iconZoom = 2000;
  uint16_t iconAngle1 = 0;
  uint16_t iconAngle2 = 0;
  uint16_t iconAngle3 = 0;
  int32_t iconOffset1 = 0;
  int32_t iconOffset2 = 0;
  int32_t extraIconValue = 0;
  uint8_t byteValue13 = 0xFF;
  uint8_t byteValue14 = 0xFF;
  uint8_t byteValue27 = 0xFF;
  std::array<int32_t, 5> appearanceA{-1, -1, -1, -1, -1};  // references 23, 24, 78, 90, 92
  std::array<float, 3> appearanceOffsetA{0.0f, 0.0f, 0.0f};
  std::array<int32_t, 5> appearanceB{-1, -1, -1, -1, -1};  // references 25, 26, 79, 91, 93
  std::array<float, 3> appearanceOffsetB{0.0f, 0.0f, 0.0f};
  uint16_t link1 = kNoLink;
  uint16_t base1 = kNoLink;
  uint16_t link2 = kNoLink;
  uint16_t base2 = kNoLink;
  uint16_t link3 = kNoLink;
  uint16_t base3 = kNoLink;
  uint16_t link4 = kNoLink;
  uint16_t base4 = kNoLink;
  uint16_t divisor = 0;
};

}  // namespace hlx
