// EmitterDefinitionRecord, EmitterDefinition and EmitterDefinitionTable: the
// particle emitter definitions in archive units as the loader decodes them,
// and the prepared form (seconds, per-second rates, RGBA channel ranges and
// slopes toward a middle key) that emitters read by index.
//
// Ownership: the table owns its prepared records and each record owns its
// three id lists; the decoded records belong to the loader and are only
// read. PrepareDefinitions rebuilds the prepared records in place.
//
// Bounds: a definition count above the decoded records present is cut to
// what is present. A middle-key time of 0 gives no slope (the key counts as
// missing) instead of a division by zero.
//
// Threads: main thread, while no emitter reads the table.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

namespace hlx {

struct EmitterDefinitionRecord {
  float angles[4] = {0, 0, 0, 0};
  int32_t speedRange[2] = {0, 0};
  int32_t speedDampingMode = 0;
  int32_t speedDampingRaw = 0;
  int32_t speedMiddleRaw = -1;
  int32_t speedMiddlePercent = 100;
  int32_t keyedRange[2] = {0, 0};
  int32_t keyedMiddleRaw = -1;
  int32_t keyedMiddlePercent = 100;
  uint32_t colourFirstArgb = 0;
  uint32_t colourSecondArgb = 0;
  uint8_t colourOnGradient = 1;
  int32_t colourMiddleArgb = -1;
  int32_t colourMiddlePercent = 100;
  int32_t alphaMiddlePercent = 100;
  int32_t lifetimeTicks[2] = {0, 0};
  int32_t emissionRateRaw[2] = {0, 0};
  int32_t paramD = -2;
  int32_t paramC = -2;
  int32_t paramA = 0;
  uint8_t flagA = 1;
  float steppedRange[2] = {0, 0};
  int32_t stepCount = 0;
  uint8_t flagB = 1;
  uint8_t flagE = 1;
  uint8_t flagC = 0;
  int32_t paramB = -1;
  float scaledRange[2] = {0, 0};
  std::vector<int32_t> idList1;
  std::vector<int32_t> idList2;
  std::vector<int32_t> idList3;
};

// FLT_MIN marks a missing middle key in the speed, keyed and colour fields.
inline constexpr float kNoMiddleKey = FLT_MIN;

struct EmitterDefinition {
  int32_t index = -1;
  float angles[4] = {0, 0, 0, 0};
  float emissionRateMin = 0, emissionRateMax = 0;
  int32_t paramA = 0;
  float lifetimeMin = 0, lifetimeMax = 0;
  float speedMin = 0, speedMax = 0;
  float speedMiddle = kNoMiddleKey;
  float speedMiddleTime = kNoMiddleKey;
  int32_t speedDampingMode = 0;
  float speedDamping = 0;
  float keyedMin = 0, keyedMax = 0;
  float keyedMiddle = kNoMiddleKey;
  float keyedMiddleTime = kNoMiddleKey;
  uint32_t colourFirst = 0, colourSecond = 0;  // 0xRRGGBBAA
  bool colourOnGradient = true;
  uint32_t colourMiddle = 0;
  float colourMiddleTime = kNoMiddleKey;
  float alphaMiddleTime = kNoMiddleKey;
  int32_t paramB = -1;
  bool flagA = true, flagB = true, flagC = false, flagD = false;
  float scaledMin = 0, scaledMax = 0;
  float steppedMin = 0, steppedMax = 0;
  float stepCount = 0;
  int32_t paramC = -2, paramD = -2;
  bool flagE = true;
  int32_t redLow = 0, redHigh = 0, redDelta = 0;
  int32_t greenLow = 0, greenHigh = 0, greenDelta = 0;
  int32_t blueLow = 0, blueHigh = 0, blueDelta = 0;
  int32_t alphaLow = 0, alphaHigh = 0, alphaDelta = 0;
  float redSlope = kNoMiddleKey, greenSlope = kNoMiddleKey, blueSlope = kNoMiddleKey, alphaSlope = kNoMiddleKey;
  float speedSlope = kNoMiddleKey;
  float keyedSlope = 0;
  std::vector<int32_t> idList1;
  std::vector<int32_t> idList2;
  std::vector<int32_t> idList3;

  // Back to the values of a fresh record (lists emptied).
  void Reset() { *this = EmitterDefinition(); }
};

class EmitterDefinitionTable {
 public:
  // Rebuilds the prepared records from `decoded` (the first
  // `definitionCount` of them).
  void PrepareDefinitions();

  const EmitterDefinition* Find(int32_t index) const {
    return index >= 0 && static_cast<uint32_t>(index) < runtimeCount ? &runtimeRecords[index] : nullptr;
  }

  // Filled by the loader.
  const std::vector<EmitterDefinitionRecord>* decoded = nullptr;
  uint32_t definitionCount = 0;

  uint64_t runtimeCapacity = 0;
  std::vector<EmitterDefinition> runtimeRecords;
  uint32_t runtimeCount = 0;
};

// Converts one decoded record into its prepared form (`out` at reset values).
void PrepareEmitterDefinition(const EmitterDefinitionRecord& d, int32_t index, EmitterDefinition& out);

}  // namespace hlx
