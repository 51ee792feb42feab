// TaskDefinition: one task of kind 35 (group 35 of the configuration
// archive): two texts, thresholds over script variables and variable bit
// fields that tell whether the task is complete, its points, stat
// requirements, coordinates, value lists and two lists of text records.
// IsComplete tests the thresholds against a variable store, reaching the
// variable and bit-field definitions through the manager of its provider.
//
// Owns its arrays and texts; array opcodes replace their arrays. Bounds:
// reads go through the bounded ByteBuffer. Threads: decoded on the loading
// thread, read-only after; IsComplete runs where the store lives (main).
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/SmallContainers.h"
#include "definitions/Definition.h"

namespace hlx {

class VariableDomainReader;

class TaskDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 320;

  struct Threshold {
    int32_t id;
    int32_t b;
    int32_t c;  // reached when the value is at least c
  };
  struct StatRequirement {
    int32_t stat;
    int32_t minimum;
  };
  struct Record {
    int32_t a;
    int32_t b;
    int32_t c;
    String text;
  };

  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  // Text 2 defaults to text 1.
  void PostDecode() override;
  // True as soon as one threshold is reached (variables of domain 0 first,
  // then bit fields); false without a manager or without thresholds.
  bool IsComplete(VariableDomainReader& store) const;

  String text1;
  String text2;
  std::vector<Threshold> variableThresholds;
  std::vector<Threshold> varBitThresholds;
  int32_t value5 = -1;
  int32_t value6 = 0;
  int32_t value7 = 0;
  bool flag8 = false;
  int32_t points = 0;
  std::vector<Coord::Unpacked> coordinates;
  Coord::Unpacked coordinate{-1, 0, 0};
  std::vector<uint16_t> valueList13;
  std::vector<StatRequirement> statRequirements;
  int32_t value15 = 0;
  std::vector<Record> records18;
  std::vector<Record> records19;
  int32_t value17 = -1;
};

}  // namespace hlx
