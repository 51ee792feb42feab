// LocationDefinition: a thing the map squares place in the world (kind 6,
// archive 16, 256 ids per group): models grouped by model type, their
// recolour, retexture, scale, offset and lighting, name and option texts
// (the sixth the display language's "Examine"), flags and small values, a
// transform to another location chosen by a player variable, a bounding box,
// weighted ids and an optional shared LocationAttachment of further values.
//
// Decoding reads the provider's content flag and display language
// (ContentFlagHolder); without such a provider the flag counts as set and
// the language as 0.
//
// Bounds: counts are checked against the bytes left. The weights of opcode
// 106 are scaled to 65535 by their sum; when the sum is 0 they stay as read.
// Attachments come from a pool of 512 (the heap beyond) and go back with
// their last reference, on any thread. Made by its provider, decoded once,
// then read-only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "definitions/Definition.h"
#include "definitions/types/ModelDecoding.h"

namespace hlx {

struct LocationAttachment {
  static constexpr int32_t kPoolSlots = 512;

  int32_t value78 = -1;
  int32_t value7879Byte = 0;
  int32_t value178 = 0;
  int32_t value104 = 255;
  bool flag179 = false;
  std::array<int32_t, 2> values173{256, 256};
  int32_t value250 = 0;
  bool flag251 = false;
  std::array<float, 3> values252{3000.0f, 0.0f, 1.0f};
  std::array<int32_t, 2> values79{0, 0};
  std::vector<int32_t> list79;
  int32_t value253 = 0;
  bool flag254 = false;
  std::array<float, 3> values255{3000.0f, 0.0f, 1.0f};
};

class LocationDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = -1;  // block allocator

  struct WeightedId {
    int32_t id;
    uint32_t weight;
  };

  LocationDefinition(DefinitionProvider* provider, int32_t id);
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  // The members the world map reads, by their role there.
  int32_t MapElementId() const { return value107; }
  int32_t MapSceneId() const { return value102; }
  int32_t Interaction() const { return value19; }  // 1: interactive (a door's wall line is red)
  void PostDecode() override;

  std::array<String, 6> optionTexts;
  String name;
  bool flag91 = false;
  bool flag198 = false;
  std::vector<int32_t> values190;  // six entries once present
  std::vector<int32_t> valueList160;
  std::vector<uint8_t> modelTypes;
  std::vector<std::vector<int32_t>> modelIds;  // one list per model type
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float scaleZ = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float offsetZ = 0.0f;
  std::array<float, 3> values164{0.0f, 0.0f, 0.0f};
  bool flag62 = false;
  std::vector<uint16_t> recolourSource;
  std::vector<uint16_t> recolourDestination;
  std::vector<uint8_t> byteList42;
  std::vector<int32_t> slotMapA;
  std::vector<uint16_t> retextureSource;
  std::vector<uint16_t> retextureDestination;
  std::vector<int32_t> slotMapB;
  std::array<uint8_t, 4> tint{0, 0, 0, 0};
  bool flag189 = false;
  bool flag98 = false;
  int32_t mode = 0;
  int32_t modeValue = 0;
  int16_t lightness = 64;
  int16_t value39 = 0;
  bool flag82 = false;
  bool flag88 = true;
  bool flag199 = true;
  bool flag22 = false;
  uint8_t value196 = 5;
  uint8_t value197 = 0;
  std::unique_ptr<BoundingBox> boundingBox;
  int32_t value202 = 9;
  std::vector<WeightedId> weightedIds;
  bool flag89 = true;
  bool flag200 = false;
  int32_t value14 = 1;
  int32_t value15 = 1;
  int32_t value17 = 2;
  bool flag18 = true;
  bool flag73 = false;
  int32_t value19 = -1;
  uint16_t value28 = 64;
  bool flag69 = false;
  bool flag74 = false;
  int32_t value75 = -1;
  int32_t value167 = 0;
  bool flag188 = false;
  bool examineOnly = false;
  int32_t value186 = 1;
  int32_t value107 = -1;
  int32_t value102 = -1;
  bool flag97 = false;
  uint8_t value101 = 0;
  bool flag105 = false;
  std::vector<int32_t> transformList;
  int32_t transformVariableId = -1;
  int32_t transformVarBitId = -1;
  SharedRef<LocationAttachment> attachment;

 private:
  LocationAttachment& Attachment();
};

}  // namespace hlx
