/*
 * Copies an environment definition's 33 values into a volume's definition part, in another order.
 * Both public queries end in Lookup, which asks the manager and hands a found definition to
 * FillDefinitionPart. The output array is written only when a definition is found, so after any
 * other answer the caller's array is as it was.
 */
#include "world/mapsquare/MapVolumeDefinitions.h"

#include <array>
#include <cstring>

#include "definitions/DefinitionManager.h"
#include "definitions/types/EnvironmentDefinition.h"

namespace hlx {
namespace {

template <typename T>
uint32_t Bits(T value) {
  static_assert(sizeof(T) == sizeof(uint32_t));
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The definition's 33 values in their stored order (numbered 1 to 33).
std::array<uint32_t, 33> StoredValues(const EnvironmentDefinition& d) {
  return {Bits(d.value1),     Bits(d.value29),    Bits(d.scale2),     Bits(d.value3),  Bits(d.value30),
          Bits(d.scale4),     Bits(d.value21),    Bits(d.value22),    Bits(d.scale23), Bits(d.scale24),
          Bits(d.value9),     Bits(d.scale10),    Bits(d.scale5),     Bits(d.scale18), Bits(d.scale19),
          Bits(d.scale20),    Bits(d.colour6),    Bits(d.value7a),    Bits(d.value7b), Bits(d.value8),
          Bits(d.value16),    Bits(d.value11),    Bits(d.value13),    Bits(d.value17), Bits(d.word12),
          Bits(d.value14),    Bits(d.word15),     Bits(d.value28),    Bits(d.scale25), Bits(d.vector26[0]),
          Bits(d.vector26[1]), Bits(d.vector26[2]), Bits(d.value27)};
}

// For each record value (1 to 33) the definition value (1 to 33) it takes.
constexpr std::array<uint8_t, 33> kRecordFromDefinition = {
    25,                   // 1
    20, 21,               // 2, 3
    13, 14, 15, 16,       // 4 to 7
    22, 23, 24,           // 8 to 10
    26, 27,               // 11, 12
    18, 19, 17,           // 13 to 15
    28,                   // 16
    1,  2,  3,  4, 5, 6, 7,  // 17 to 23
    11, 12,               // 24, 25
    8,  9,  10,           // 26 to 28
    29, 30, 31, 32, 33};  // 29 to 33

}  // namespace

void MapVolumeDefinitions::FillDefinitionPart(const EnvironmentDefinition& definition, uint32_t definitionPart[33]) {
  const std::array<uint32_t, 33> values = StoredValues(definition);
  for (size_t i = 0; i < kRecordFromDefinition.size(); ++i) {
    // The table counts from 1 and the array from 0. For i = 0 the table holds 25, so the record's
    // first value is values[24], which is word12.
    definitionPart[i] = values[kRecordFromDefinition[i] - 1u];
  }
}

VolumeDefinitionLookup MapVolumeDefinitions::Lookup(int32_t id, uint32_t definitionPart[33]) {
  if (definitions_ == nullptr) return VolumeDefinitionLookup::kAbsent;
  if (!definitions_->Ready()) return VolumeDefinitionLookup::kPending;
  // Points at a real status from the start, so the read after a miss is valid even if the lookup
  // leaves the pointer alone.
  const AssetStatus* status = &kAssetPending;
  const DefinitionRef<EnvironmentDefinition> definition = definitions_->LookupKind76(id, &status);
  if (definition) {
    FillDefinitionPart(*definition, definitionPart);
    return VolumeDefinitionLookup::kFound;
  }
  return IsPending(*status) ? VolumeDefinitionLookup::kPending : VolumeDefinitionLookup::kAbsent;
}

VolumeDefinitionLookup MapVolumeDefinitions::VolumeDefinition(uint16_t id, uint32_t definitionPart[33]) {
  return Lookup(id, definitionPart);
}

// Pending and absent both come out as false here, so a caller cannot tell "not yet" from "never".
bool MapVolumeDefinitions::DefaultVolumeDefinition(uint32_t definitionPart[33]) {
  std::array<int32_t, DefinitionManager::kGraphicsDefaultCount> ids{};
  if (definitions_ == nullptr || !definitions_->GraphicsDefaults(ids)) return false;
  const int32_t id = ids[kDefaultVolumeIdIndex];
  // A negative id names no definition, so it ends the query before the manager is asked.
  if (id < 0) return false;
  return Lookup(id, definitionPart) == VolumeDefinitionLookup::kFound;
}

}  // namespace hlx
