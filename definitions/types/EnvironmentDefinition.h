// EnvironmentDefinition: a fixed record of 33 numeric settings of an area's
// surroundings (16-bit values, fractions of 256, byte scales, a 24-bit colour
// and two 32-bit words), copied whole by the world's users into their
// environment records. Each opcode 1 to 30 sets its members; every other
// opcode reads nothing. Read-only once published; any thread may read it.
#pragma once

#include <cstdint>

#include "definitions/Definition.h"

namespace hlx {

class EnvironmentDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 16;

  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t value1 = -1;
  int32_t value29 = -1;
  float scale2 = 1.0f;
  int32_t value3 = -1;
  int32_t value30 = -1;
  float scale4 = 1.0f;
  int32_t value21 = 0;
  int32_t value22 = -1;
  float scale23 = 1.0f;
  float scale24 = 0.0f;
  int32_t value9 = -1;
  float scale10 = 1.0f;
  float scale5 = 0.7f;
  float scale18 = 0.9f;
  float scale19 = 0.9f;
  float scale20 = 0.17f;
  int32_t colour6 = 0xFFFFFF;  // 0xRRGGBB, no alpha
  int32_t value7a = 0;
  int32_t value7b = 0;
  int32_t value8 = 0;
  int32_t value16 = 1;
  int32_t value11 = 0;
  int32_t value13 = 128;
  int32_t value17 = 256;
  uint32_t word12 = 0x5168CCDDu;
  int32_t value14 = 32;
  uint32_t word15 = 0xFFFFFF03u;
  int32_t value28 = 0;
  float scale25 = 0.5f;
  float vector26[3] = {0.0f, 0.0f, 0.0f};
  int32_t value27 = 800;
};

}  // namespace hlx
