#include "script/vm/ScriptState.h"

#include <climits>
#include <utility>

#include "script/vm/DispatchPlan.h"

namespace hlx {
namespace {

void SortRange(int32_t* keys, int32_t* values, int32_t first, int32_t last) {
  auto exchange = [keys, values](int32_t a, int32_t b) {
    std::swap(keys[a], keys[b]);
    std::swap(values[a], values[b]);
  };
  while (first < last) {
    const int32_t middle = first + (last - first) / 2;
    const int32_t pivot = keys[middle];
    exchange(middle, last);
    int32_t i = first;
    for (int32_t j = first; j < last; ++j) {
      // Adding (j AND 1) sends keys equal to the pivot alternately left.
      const int64_t bound = int64_t{pivot} + (pivot == INT_MAX ? 0 : (j & 1));
      if (keys[j] < bound) exchange(j, i++);
    }
    exchange(last, i);
    SortRange(keys, values, first, i - 1);
    first = i + 1;
  }
}

}  // namespace

bool SortLocalArrayPair(ScriptLocalArray& keys, ScriptLocalArray& values, int32_t first, int32_t last) {
  if (&keys == &values || first < 0) return false;
  if (last >= keys.size || last >= values.size) return false;
  if (first < last) SortRange(keys.elements.data(), values.elements.data(), first, last);
  return true;
}

void ScriptState::Reset() {
  eventEntity.reset();
  eventLocation.reset();
  eventObject.reset();
  boundVariables.reset();
  boundList.reset();
  pendingValueSet.reset();
  if (componentSelection != nullptr) componentSelection->Clear();
  SetCurrentScript(nullptr);
  domainBindings.Clear();
  secondaryDomainBindings.Clear();
}

void ScriptState::SetCurrentScript(std::shared_ptr<const Script> next) {
  script = std::move(next);
  RefreshCurrentScript();
}

const uint8_t* ScriptState::SingleStepPlan() {
  singleStepPlan_ = BuildDispatchPlan(*script, false);
  return singleStepPlan_.data();
}

void ScriptState::ResetStringLocals() {
  stringLocals.resize(static_cast<size_t>(script->stringLocalCount));
  for (TypedValue& value : stringLocals) value.SetString(String());
}

}  // namespace hlx
