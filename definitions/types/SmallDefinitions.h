// The small definition kinds of the configuration archive, each a short
// opcode table with a few members: flag sets (group 77), sprite references
// (34), item containers (5), parameter declarations (11), compact records
// (31) and mouse cursors (33).
//
// Each class owns its members (the flag array, the value map, the default
// string); nothing else. Bounds: reads go through the bounded ByteBuffer;
// a flag index of 400 or more is ignored, and a compact-record opcode the
// kind does not know fails the decode (it would never decode otherwise).
// Threads: decoded on the loading thread, read-only once published.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "definitions/Definition.h"
#include "definitions/ValueTypeTable.h"

namespace hlx {

class FlagSetDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 64;
  static constexpr uint32_t kFlagCount = 400;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  std::vector<uint8_t> flags;  // empty, or kFlagCount entries of 0 or 1
  bool hasFlags = false;
};

class SpriteRefDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 32;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t spriteId = -1;
  int32_t value2 = 0;  // 24-bit as read
  bool flag3 = false;
  bool flag5 = false;
};

class ItemContainerDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 32;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  // The value of a key; 0 when absent.
  int32_t ValueOf(int32_t key) const;

  int32_t capacity = 0;
  int32_t count = 0;
  std::unordered_map<uint16_t, uint16_t> valueMap;
};

class ParamDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 640;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  const ValueType* valueType = nullptr;  // program-wide, not owned
  int32_t defaultInt = 0;
  String defaultString;
  bool flag4 = true;
};

class CompactRecordDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 32;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t value1 = 0;
  int32_t value4 = 0;
  int32_t value3 = 2048;
  int32_t value2 = 2048;
};

class CursorDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 64;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t image = -1;
  uint8_t hotspotX = 0;
  uint8_t hotspotY = 0;
};

}  // namespace hlx
