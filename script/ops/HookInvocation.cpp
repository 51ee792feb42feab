/*
 * Captures hook arguments from the script stacks into a list that owns them, and grows trigger
 * lists. Both containers pick their storage by testing the heap pointer, so it must stay null
 * while the inline values are in use.
 */
#include "script/ops/HookInvocation.h"

#include <algorithm>

#include "script/vm/ScriptState.h"

namespace hlx {

void HookArgumentList::Resize(int32_t n) {
  if (n < 0) n = 0;
  heap_.reset();
  for (TypedValue& value : inline_) value.Reset();
  if (n > kInlineCount) heap_ = std::make_unique<TypedValue[]>(static_cast<size_t>(n));
  size_ = n;
}

// Resize drops the old values first, so other must be a different list; the assignment operator
// checks that.
void HookArgumentList::CopyFrom(const HookArgumentList& other) {
  Resize(other.size_);
  for (int32_t i = 0; i < size_; ++i) Data()[i].CopyFrom(other.Data()[i]);
}

HookInvocation BuildHookInvocation(const StringBase& signature, ScriptState& state) {
  HookInvocation invocation;
  // A signature longer than the three stacks together cannot be satisfied:
  // it is a stack fault without sizing anything for it.
  if (signature.Length() > 3 * static_cast<uint64_t>(ScriptState::kStackSize)) {
    state.stackFault = true;
    return invocation;
  }
  const int32_t count = static_cast<int32_t>(signature.Length());
  invocation.arguments.Resize(count);
  // The last argument lies on top: for "isl" the long is popped first, then the string, then the
  // int.
  for (int32_t i = count - 1; i >= 0; --i) {
    TypedValue& argument = invocation.arguments[i];
    switch (signature.Data()[i]) {
      case 's': argument.CopyFrom(state.PopValue()); break;
      case 'l': argument.SetInt64(state.PopLong()); break;
      default: argument.SetInt(state.PopInt()); break;
    }
  }
  invocation.scriptId = state.PopInt();
  if (invocation.scriptId == -1) {
    invocation.scriptId = HookInvocation::kNoHook;
    invocation.arguments.Resize(0);
  }
  return invocation;
}

bool ExtendTriggerList(TriggerList& list, int32_t n) {
  // Subtracting from the limit keeps the test itself from overflowing, as size_ + n could.
  if (n < 0 || n > TriggerList::kMaxTriggers - list.size_) return false;
  const int32_t needed = list.size_ + n;
  if (needed > list.capacity_) {
    // A full list of 4 grows to 8 for one more value, but to 14 for ten more.
    const int32_t capacity = std::max({2 * list.size_, needed, 1});
    auto storage = std::make_unique<int32_t[]>(static_cast<size_t>(capacity));
    std::copy(list.Data(), list.Data() + list.size_, storage.get());
    list.heap_ = std::move(storage);  // releases the old heap block only
    list.capacity_ = capacity;
  }
  std::fill(list.Data() + list.size_, list.Data() + needed, 1);
  list.size_ = needed;
  return true;
}

}  // namespace hlx
