// DefinitionVariants: which of several definitions an NPC, location or
// map-element definition stands for, chosen by the player's variables, and
// the variable conditions of map elements and rules.
//
// The selections work on ids: the caller holds the definition's variant
// table and looks the chosen id up in its own provider (Pending while that
// definition is not loaded yet). Variable values come through
// VariantValueSource, which the client implements over its variable domain
// (a variable-bit id is read first; a variable id only when the bit id is
// -1). No owned state; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "scene/node/SceneOwner.h"

namespace hlx {

class VariantValueSource {
 public:
  virtual ~VariantValueSource() = default;
  virtual int32_t VariableValue(int32_t variableId) = 0;
  virtual int32_t VarBitValue(int32_t varBitId) = 0;
};

struct VariantTable {
  int32_t varBitId = -1;
  int32_t variableId = -1;
  // The variants; the last one is the default, -1 shows nothing.
  std::vector<int32_t> ids;
};

// How a selection came out: the definition itself, another id, or nothing.
struct VariantChoice {
  enum class Kind : uint8_t { Self, Chosen, None };
  Kind kind = Kind::Self;
  int32_t id = -1;
};

// The index the variables give (bit id first); false when neither is set.
bool ReadVariantIndex(int32_t varBitId, int32_t variableId, VariantValueSource& values, int32_t& index);

// NPC: hidden when the chosen entry is -1 (the result is then None).
VariantChoice ResolveNpcVariant(const VariantTable* table, VariantValueSource* values, bool& hidden);
// Map element: from the default entry, -1 entries are skipped toward the front.
VariantChoice ResolveMapElementVariant(const VariantTable* table, VariantValueSource* values);
// Location: Failed with None where the choice shows nothing; fixedIndex -1
// takes the index from the variables.
SceneStatus ResolveLocationVariant(const VariantTable* table, int32_t fixedIndex, VariantValueSource* values,
                                   VariantChoice& out);
// The same on a table held elsewhere (a definition's own list, not copied).
SceneStatus ResolveLocationVariant(int32_t varBitId, int32_t variableId, std::span<const int32_t> ids,
                                   int32_t fixedIndex, VariantValueSource* values, VariantChoice& out);

struct MapElementCondition {
  int32_t firstVarBitId = -1, firstVariableId = -1, firstMin = -1, firstMax = -1;
  int32_t secondVarBitId = -1, secondVariableId = -1, secondMin = -1, secondMax = -1;
};

// Whether a map element definition's display condition holds for the
// player's values: its two variable ranges, and the variant table that
// shares the first condition's variable ids.
class MapElementDefinition;
SceneStatus EvaluateMapElementDefinitionCondition(const MapElementDefinition& element, VariantValueSource* values,
                                                  bool& met);

SceneStatus EvaluateMapElementCondition(const MapElementCondition& condition, const VariantTable* table,
                                        VariantValueSource* values, bool& met);

struct RuleRequirements {
  std::vector<std::pair<int32_t, int32_t>> variables;  // (variable id, minimum)
  std::vector<std::pair<int32_t, int32_t>> varBits;    // (variable-bit id, minimum)
};

bool RuleAnyMet(const RuleRequirements& rule, VariantValueSource& values);

}  // namespace hlx
