/*
 * Picks an entry from a list of ids by a variable's value and tests values against ranges, for
 * NPCs, locations and map elements. ReadVariantIndex supplies the raw value to the selections and
 * to the condition test, and each of them applies its own rule to values outside the list and to
 * entries of -1. Where a value finds no entry of its own, the last id of the list stands in as the
 * default. Nothing is kept between calls, so the outcome depends only on the arguments and on what
 * the value source returns.
 */
#include "scene/misc/DefinitionVariants.h"

#include "definitions/types/MapElementDefinition.h"

namespace hlx {

namespace {

VariantChoice VariantChosen(int32_t id) { return VariantChoice{VariantChoice::Kind::Chosen, id}; }
VariantChoice VariantNone() { return VariantChoice{VariantChoice::Kind::None, -1}; }
bool VariantInRange(int32_t value, int32_t min, int32_t max) { return value >= min && value <= max; }

}  // namespace

// The value is passed on unchecked and may be negative or past the list, so callers test the range
// themselves. When neither id is set, index keeps what the caller put there.
bool ReadVariantIndex(int32_t varBitId, int32_t variableId, VariantValueSource& values, int32_t& index) {
  if (varBitId != -1) {
    index = values.VarBitValue(varBitId);
    return true;
  }
  if (variableId != -1) {
    index = values.VariableValue(variableId);
    return true;
  }
  return false;
}

// With ids {10, 20, 30}, value 1 gives 20, while 2, 7 and -4 all give the default 30. The flag is
// cleared first, so the early return of Self also reports a visible NPC.
VariantChoice ResolveNpcVariant(const VariantTable* table, VariantValueSource* values, bool& hidden) {
  hidden = false;
  if (table == nullptr || table->ids.empty() || values == nullptr) return VariantChoice{};
  const int32_t count = static_cast<int32_t>(table->ids.size());
  int32_t chosen = table->ids.back();
  int32_t index = 0;
  // The bound is count - 1 because the last entry is the default and is already held in chosen.
  if (ReadVariantIndex(table->varBitId, table->variableId, *values, index) && index >= 0 && index < count - 1) {
    chosen = table->ids[static_cast<size_t>(index)];
  }
  if (chosen == -1) {
    hidden = true;
    return VariantNone();
  }
  return VariantChosen(chosen);
}

// With ids {10, -1, 30, -1}, value 0 gives 10, but value 1 meets a -1 and falls to the scan from
// the back, which gives 30. Without a value source the scan runs at once, whereas the NPC
// selection answers Self there.
VariantChoice ResolveMapElementVariant(const VariantTable* table, VariantValueSource* values) {
  if (table == nullptr || table->ids.empty()) return VariantChoice{};
  const int32_t count = static_cast<int32_t>(table->ids.size());
  int32_t index = 0;
  if (values != nullptr && ReadVariantIndex(table->varBitId, table->variableId, *values, index) && index >= 0 &&
      index < count - 1 && table->ids[static_cast<size_t>(index)] != -1) {
    return VariantChosen(table->ids[static_cast<size_t>(index)]);
  }
  for (int32_t position = count - 1; position >= 0; --position) {
    if (table->ids[static_cast<size_t>(position)] != -1) return VariantChosen(table->ids[static_cast<size_t>(position)]);
  }
  return VariantNone();
}

SceneStatus ResolveLocationVariant(const VariantTable* table, int32_t fixedIndex, VariantValueSource* values,
                                   VariantChoice& out) {
  if (table == nullptr) {
    out = VariantChoice{};
    return SceneStatus::Done;
  }
  return ResolveLocationVariant(table->varBitId, table->variableId, table->ids, fixedIndex, values, out);
}

SceneStatus ResolveLocationVariant(int32_t varBitId, int32_t variableId, std::span<const int32_t> ids,
                                   int32_t fixedIndex, VariantValueSource* values, VariantChoice& out) {
  if (ids.empty()) {
    out = VariantChoice{};
    return SceneStatus::Done;
  }
  const int32_t count = static_cast<int32_t>(ids.size());
  int32_t index = fixedIndex;
  bool useLast = false;
  // A fixed index of zero or more bypasses the variables altogether. A negative value read from
  // them counts as no index.
  if (index < 0) {
    if (values == nullptr || !ReadVariantIndex(varBitId, variableId, *values, index) || index < 0) {
      useLast = true;
    }
  }
  // The last position is a valid direct index here, and a -1 found directly fails at once without
  // trying the default.
  if (!useLast && index <= count - 1) {
    const int32_t id = ids[static_cast<size_t>(index)];
    if (id == -1) {
      out = VariantNone();
      return SceneStatus::Failed;
    }
    out = VariantChosen(id);
    return SceneStatus::Done;
  }
  // Past the end, or no index: the default entry.
  int32_t id = ids.back();
  // With a value source, a default of -1 is the final answer. Without one, the nearest usable id
  // toward the front is taken: {10, -1, -1} then gives 10 instead of Failed.
  if (id == -1) {
    if (values != nullptr) {
      out = VariantNone();
      return SceneStatus::Failed;
    }
    for (int32_t position = count - 2; position >= 0 && id == -1; --position) id = ids[static_cast<size_t>(position)];
    if (id == -1) {
      out = VariantNone();
      return SceneStatus::Failed;
    }
  }
  out = VariantChosen(id);
  return SceneStatus::Done;
}

// Failed means only that a first variable is named but no source can read it. A condition that
// does not hold is Done with met false, so callers must look at both.
SceneStatus EvaluateMapElementCondition(const MapElementCondition& c, const VariantTable* table,
                                        VariantValueSource* values, bool& met) {
  met = false;
  const bool hasFirst = c.firstVarBitId != -1 || c.firstVariableId != -1;
  if (values == nullptr) {
    if (hasFirst) return SceneStatus::Failed;
    met = true;
    return SceneStatus::Done;
  }
  int32_t value = 0;
  if (!ReadVariantIndex(c.firstVarBitId, c.firstVariableId, *values, value)) {
    met = true;
    return SceneStatus::Done;
  }
  bool firstOk = false;
  if (table != nullptr && !table->ids.empty()) {
    const int32_t count = static_cast<int32_t>(table->ids.size());
    // A value that indexes a non-default entry is judged by that entry alone, and the first range
    // is not consulted. Any other value needs a usable default and, when both bounds are set, must
    // also lie within them.
    if (value >= 0 && value < count - 1) {
      firstOk = table->ids[static_cast<size_t>(value)] != -1;
    } else {
      firstOk = table->ids.back() != -1;
      if (firstOk && c.firstMin != -1 && c.firstMax != -1) firstOk = VariantInRange(value, c.firstMin, c.firstMax);
    }
  } else {
    firstOk = VariantInRange(value, c.firstMin, c.firstMax);
  }
  // The second condition is read only after the first holds, and met is still false here.
  if (!firstOk) return SceneStatus::Done;
  int32_t second = 0;
  if (!ReadVariantIndex(c.secondVarBitId, c.secondVariableId, *values, second)) {
    met = true;
    return SceneStatus::Done;
  }
  met = VariantInRange(second, c.secondMin, c.secondMax);
  return SceneStatus::Done;
}

// One satisfied minimum is enough, so the order of the lists does not affect the result. A rule
// with no requirements gives false.
bool RuleAnyMet(const RuleRequirements& rule, VariantValueSource& values) {
  for (const auto& [id, minimum] : rule.variables)
    if (values.VariableValue(id) >= minimum) return true;
  for (const auto& [id, minimum] : rule.varBits)
    if (values.VarBitValue(id) >= minimum) return true;
  return false;
}

SceneStatus EvaluateMapElementDefinitionCondition(const MapElementDefinition& e, VariantValueSource* values,
                                                  bool& met) {
  const VariantTable table{e.condition1VarBit, e.condition1Variable, e.valueSelection};
  // The pointer refers to the local table, which outlives the call below. An empty selection
  // passes null, which leaves the first condition to its range.
  const VariantTable* variants = e.valueSelection.empty() ? nullptr : &table;
  const MapElementCondition condition{e.condition1VarBit,  e.condition1Variable, e.condition1Minimum,
                                      e.condition1Maximum, e.condition2VarBit,   e.condition2Variable,
                                      e.condition2Minimum, e.condition2Maximum};
  return EvaluateMapElementCondition(condition, variants, values, met);
}

}  // namespace hlx
