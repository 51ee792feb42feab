// CharacterDefinition: how a world character looks and what the player may
// do with it (kind 9, archive 18, 128 ids per group): name, six option texts
// (the sixth the display language's "Examine"), body and second model lists
// with their offsets, recolour and retexture lists, scale, lightness, a
// bounding box, many small values and a transform that stands in another
// character definition chosen by a player variable.
//
// Decoding reads the provider's content flag (option texts 150-154 are kept
// only while it is set) and display language (ContentFlagHolder); without
// such a provider the flag counts as set and the language as 0.
//
// Bounds: counts are checked against the bytes left; an offset index past
// the model list is ignored; a token byte that names no token keeps the
// token as it was. Made by its provider, decoded once, then read-only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "definitions/Definition.h"
#include "definitions/types/ModelDecoding.h"

namespace hlx {

class CharacterDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = -1;  // block allocator

  CharacterDefinition(DefinitionProvider* provider, int32_t id);
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  void PostDecode() override;

  std::array<String, 6> optionTexts;
  String name;
  std::vector<int32_t> values170;  // six entries once present
  int32_t value137 = -1;
  std::vector<int32_t> valueList160;
  std::vector<int32_t> iconIds;
  std::vector<int32_t> iconSubIds;
  int32_t value139 = -1;
  int32_t value138 = -1;
  int32_t value123 = -1;
  int32_t gameFlag = -1;
  int32_t value95 = -1;
  bool flag178 = true;
  int32_t value181a = -1;
  int32_t value181b = 0;
  int32_t firstOtherOption = 6;
  int32_t attackOption = 6;
  int32_t examineOption = 6;
  std::vector<int32_t> modelIds;
  std::vector<int32_t> secondModelIds;
  std::vector<std::array<float, 3>> modelOffsets;
  std::vector<uint16_t> recolourSource;
  std::vector<uint16_t> recolourDestination;
  std::vector<uint8_t> byteList42;
  std::vector<int32_t> slotMapA;
  std::vector<uint16_t> retextureSource;
  std::vector<uint16_t> retextureDestination;
  std::vector<int32_t> slotMapB;
  std::array<uint8_t, 4> tint{0, 0, 0, 0};
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float scaleZ = 1.0f;
  int16_t lightness = 64;
  int16_t value39 = 0;
  bool flag169 = true;
  int32_t value180 = 0;
  int32_t value165 = 0;
  std::unique_ptr<BoundingBox> boundingBox;
  int32_t value163 = -1;
  bool flag182 = false;
  int32_t value184 = 9;
  int32_t value127 = -1;
  int32_t value12 = 1;
  bool flag99 = false;
  bool flag143 = false;
  bool flag141 = false;
  int32_t value103 = 32;
  bool flag107 = true;
  bool flag109 = true;
  bool flag111 = true;
  int32_t value119 = 0;
  float value125 = 3.1415927f;
  int8_t token128 = 1;  // one of -1, 0, 1, 2, 3
  bool flag93 = true;
  int32_t value142 = -1;
  std::vector<int32_t> transformList;
  int32_t transformVariableId = -1;
  int32_t transformVarBitId = -1;
  bool iconFlag = false;
  std::array<int32_t, 4> values134{-1, -1, -1, -1};
  int32_t value134e = 0;
  int32_t value168 = 0;
  int32_t value140 = 255;
  std::array<int32_t, 2> values164{256, 256};
};

// Reads the transform operands of opcodes 106 and 118 of characters and 77
// and 92 of locations: u16 bit-field id, u16 variable id (65535 is -1), an
// optional last entry, smart n and n + 1 ids; the list ends with `last`.
// `wideIds` reads ids (and the last entry) as smart32 instead of u16.
void ReadTransform(ByteBuffer& buffer, bool withLast, bool wideIds, int32_t& varBitId, int32_t& variableId,
                   std::vector<int32_t>& list);

}  // namespace hlx
