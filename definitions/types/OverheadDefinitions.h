// What is drawn above entities (groups 46 and 72 of the configuration
// archive): OverheadMarkDefinition, a timed mark of sprites and a formatted
// text that variable state may redirect to another mark, and
// OverheadBarDefinition, a timed bar of sprites ordered by its sort key.
//
// A mark owns its transform list and text. Bounds: reads go through the
// bounded ByteBuffer. Threads: decoded on the loading thread, read-only once
// published.
#pragma once

#include <cstdint>
#include <vector>

#include "definitions/Definition.h"

namespace hlx {

class OverheadMarkDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 32;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  uint8_t hasTextColour = 0;
  int32_t font = -1;
  int32_t textColour = 0xFFFFFF;
  int32_t duration = 70;
  int32_t sprite3 = -1;
  int32_t sprite5 = -1;
  int32_t sprite4 = -1;
  int32_t sprite6 = -1;
  int32_t offset7 = 0;
  int32_t offset10 = 0;
  int32_t timing = -1;
  String textFormat;
  int32_t replaceMode = -1;
  int32_t offset13 = 0;
  int32_t offset16a = 0;
  int32_t offset16b = 0;
  std::vector<int32_t> transforms;  // n + 1 ids, then the default
  int32_t transformSelectorB = -1;
  int32_t transformSelectorA = -1;
  int32_t value19 = 1;
  int32_t value20 = 1;
};

class OverheadBarDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 32;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t sortKey = 255;
  int32_t option3 = 255;
  int32_t timing = -1;
  int32_t flagOne = 1;
  int32_t duration = 70;
  int32_t sprite7 = -1;
  int32_t sprite8 = -1;
  int32_t sprite9 = -1;
  int32_t sprite10 = -1;
  int32_t sprite12 = -1;
  int32_t sprite13 = -1;
};

}  // namespace hlx
