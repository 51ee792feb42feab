#include "script/vm/ScriptState.h"

#include <climits>
#include <utility>

#include "script/vm/DispatchPlan.h"

namespace hlx {
namespace {

// The sort of SortLocalArrayPair; `budget` is what its partitions may still
// visit. False when a partition did not fit in it.
bool SortRange(int32_t* keys, int32_t* values, int32_t first, int32_t last, uint64_t& budget) {
  auto exchange = [keys, values](int32_t a, int32_t b) {
    std::swap(keys[a], keys[b]);
    std::swap(values[a], values[b]);
  };
  while (first < last) {
    const uint64_t visits = static_cast<uint64_t>(last - first) + 1;
    if (visits > budget) return false;
    budget -= visits;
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
    if (!SortRange(keys, values, first, i - 1, budget)) return false;
    first = i + 1;
  }
  return true;
}

}  // namespace

PairSort SortLocalArrayPair(ScriptLocalArray& keys, ScriptLocalArray& values, int32_t first, int32_t last,
                            uint64_t maxSteps, uint64_t& steps) {
  if (&keys == &values || first < 0) return PairSort::Invalid;
  if (last >= keys.size || last >= values.size) return PairSort::Invalid;
  if (first >= last) return PairSort::Sorted;
  uint64_t budget = maxSteps;
  const bool sorted = SortRange(keys.elements.data(), values.elements.data(), first, last, budget);
  steps += maxSteps - budget;
  return sorted ? PairSort::Sorted : PairSort::OverBudget;
}

void ScriptState::ReleaseHeld() {
  // What the runs counted is an upper bound that only grows (every text
  // pushed adds its bytes, also into storage a slot already had): the state
  // measures what it holds, and keeps it unless that is more than it may.
  // A state running the same small hooks all the time would otherwise give
  // back its storage, and take it again, every time the count passed it.
  if (heldBytes > kRetainedBytes) heldBytes = MeasureHeld();
  if (heldBytes > kRetainedBytes) ReleaseStorage();
  // Most runs (every hook without an event) hold none of these.
  if (eventEntity != nullptr || eventLocation != nullptr || eventObject != nullptr || boundVariables != nullptr ||
      boundList != nullptr || pendingValueSet != nullptr) {
    eventEntity.reset();
    eventLocation.reset();
    eventObject.reset();
    boundVariables.reset();
    boundList.reset();
    pendingValueSet.reset();
  }
  if (componentSelection != nullptr) componentSelection->Clear();
}

const uint8_t* ScriptState::SingleStepPlan() {
  singleStepPlan_ = BuildDispatchPlan(*script, false);
  return singleStepPlan_.data();
}

namespace {

uint64_t TextBytes(const TypedValue& value) {
  const String* text = value.GetString();
  return text != nullptr ? text->Capacity() : 0;
}

uint64_t LocalsBytes(const std::vector<TypedValue>& strings, const std::vector<int64_t>& longs) {
  uint64_t total = strings.capacity() * sizeof(TypedValue) + longs.capacity() * sizeof(int64_t);
  for (const TypedValue& value : strings) total += TextBytes(value);
  return total;
}

template <class T>
void FreeVector(std::vector<T>& values) {
  std::vector<T>().swap(values);
}

}  // namespace

uint64_t ScriptState::MeasureHeld() const {
  uint64_t total = 0;
  for (const TypedValue& value : stringStack) total += TextBytes(value);
  for (const String& text : spareTexts_) total += text.Capacity();
  total += intLocalStack.capacity() * sizeof(int32_t);
  total += LocalsBytes(stringLocals, longLocals);
  for (const ScriptCallFrame& frame : callFrames) total += LocalsBytes(frame.stringLocals, frame.longLocals);
  for (const ScriptLocalArray& array : localArrays) total += array.elements.capacity() * sizeof(int32_t);
  return total;
}

bool ScriptState::HoldAfterMeasuring(uint64_t bytes) {
  // The measure visits every stack slot and every text local; it is charged
  // like clearing that many locals, so a run kept near the budget cannot
  // make it often for free.
  uint64_t visited = kStackSize + stringLocals.size();
  for (const ScriptCallFrame& frame : callFrames) visited += frame.stringLocals.size();
  Charge(visited / kElementsPerCharge);
  heldBytes = MeasureHeld() + bytes;
  return heldBytes <= kMemoryBudget;
}

void ScriptState::ReleaseStorage() {
  for (TypedValue& value : stringStack) {
    if (!value.IsEmpty()) value.Reset();
  }
  textRoom_.Free();
  std::vector<String>().swap(spareTexts_);
  FreeVector(intLocalStack);
  intLocalRoom_ = 0;
  intLocalBase = 0;
  intLocals.Point(nullptr, 0);
  for (ScriptCallFrame& frame : callFrames) frame.intLocalBase = frame.intLocalCount = 0;
  FreeVector(stringLocals);
  FreeVector(longLocals);
  for (ScriptCallFrame& frame : callFrames) {
    FreeVector(frame.stringLocals);
    FreeVector(frame.longLocals);
  }
  for (ScriptLocalArray& array : localArrays) {
    array.size = 0;
    FreeVector(array.elements);
  }
  heldBytes = 0;
}

void ScriptState::GrowIntLocalStack(size_t end) {
  // Doubling keeps a run that calls ever deeper to a few moves; the first
  // room is enough for a few small frames.
  intLocalStack.resize(std::max({end, intLocalStack.size() * 2, kFirstIntLocals}));
  intLocalRoom_ = intLocalStack.size();
  intLocals.Point(intLocalStack.data() + intLocalBase, intLocals.size());
}

void ScriptState::ReserveFirstRoom() {
  if (intLocalStack.size() < kFirstIntLocals) GrowIntLocalStack(kFirstIntLocals);
  stringLocals.reserve(kFirstTextAndLongLocals);
  longLocals.reserve(kFirstTextAndLongLocals);
}

uint32_t ScriptState::ResizeLocals() {
  const Script& current = *script;
  const uint64_t before = LocalsCapacity();
  StartIntLocals(current.intLocalCount, nullptr, 0);
  if (current.longLocalCount != 0 || !longLocals.empty()) {
    longLocals.assign(static_cast<size_t>(current.longLocalCount), 0);
  }
  if (current.stringLocalCount != 0 || !stringLocals.empty()) ResetStringLocals();
  HoldLocalsGrowth(before);
  return static_cast<uint32_t>(current.intLocalCount) + static_cast<uint32_t>(current.longLocalCount) +
         static_cast<uint32_t>(current.stringLocalCount);
}

void ScriptState::ResetStringLocals() {
  const size_t count = static_cast<size_t>(script->stringLocalCount);
  while (stringLocals.size() > count) {
    String* text = stringLocals.back().GetMutableString();
    if (WritesInPlace(text, 0) && text->Capacity() > 0 && spareTexts_.size() < kSpareTextLocals) {
      if (spareTexts_.capacity() < kSpareTextLocals) spareTexts_.reserve(kSpareTextLocals);
      spareTexts_.emplace_back();
      spareTexts_.back().Swap(*text);
    }
    stringLocals.pop_back();
  }
  while (stringLocals.size() < count) {
    stringLocals.emplace_back();
    if (spareTexts_.empty()) continue;
    String room;
    room.Swap(spareTexts_.back());
    spareTexts_.pop_back();
    stringLocals.back().TakeString(room);
  }
  // Empty texts; a short one keeps its storage for the texts of this run.
  for (TypedValue& value : stringLocals) {
    String* text = value.GetMutableString();
    if (WritesInPlace(text, 0)) {
      text->Clear();
    } else {
      value.SetString(String());
    }
  }
}

bool PushTypedValue(ScriptState& state, ScriptValueType type, const TypedValue& value) {
  switch (type) {
    case ScriptValueType::Int: state.PushInt(TypedValueAsInt(value)); return true;
    case ScriptValueType::Long: {
      const int64_t* v = value.Get<int64_t>();
      state.PushLong(v != nullptr ? *v : 0);
      return true;
    }
    case ScriptValueType::String: {
      const String* text = value.GetString();
      if (text != nullptr) {
        state.PushString(*text);
      } else {
        state.PushString(String());
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace hlx
