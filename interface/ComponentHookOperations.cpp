// The hook instructions: a hook's script id and arguments (and, for the
// change-log slots, its trigger list) taken from the stacks and stored in
// the component's hook set.
#include <memory>
#include <string>
#include <utility>

#include "interface/ComponentHooks.h"
#include "interface/ComponentOperationAdapter.h"
#include "script/ops/HookInvocation.h"
#include "script/vm/ScriptOpcodeTable.h"

namespace hlx {

namespace {

constexpr int32_t kFirstTriggerSlot = 18;
// Slots 18 to 23 use triggerLists 0 to 5, so this span must stay as long as kTriggerListCount.
constexpr int32_t kLastTriggerSlot = 23;

// Makes the hook set on first use; until then the component carries a null pointer. The reference
// is good only until ClearComponentHooks drops the set.
ComponentHooks& HooksOf(Component& c) {
  if (c.hooks == nullptr) c.hooks = std::make_unique<ComponentHooks>();
  return *c.hooks;
}

// The text is copied, so the hook does not lean on the script value's lifetime. A value of none of
// the three types becomes an Empty argument, which keeps its place so that later arguments do not
// shift.
HookArgument ToHookArgument(const TypedValue& value) {
  if (const String* text = value.GetString()) return HookArgument::Text(std::string(text->View()));
  if (const int64_t* wide = value.Get<int64_t>()) return HookArgument::Long(*wide);
  if (const int32_t* narrow = value.Get<int32_t>()) return HookArgument::Int(*narrow);
  return HookArgument{};
}

// Operands are taken in a fixed order: the signature, then for a trailing 'Y' the trigger count
// and its ids, then what BuildHookInvocation takes for the remaining signature. Slot is a template
// parameter, so each slot has a function of its own to register.
template <int32_t Slot>
ScriptStatus SetComponentHook(ComponentCall& call) {
  ScriptState& state = call.state;
  ComponentHooks& hooks = HooksOf(call.component);
  std::string signature(state.PopString().View());
  // One argument (or trigger id) taken for each character of the signature.
  state.ChargeElements(signature.size());
  if (Slot >= kFirstTriggerSlot && Slot <= kLastTriggerSlot && !signature.empty() && signature.back() == 'Y') {
    // The marker goes before BuildHookInvocation sees the signature. In slots outside 18 to 23 a
    // 'Y' stays part of it.
    signature.pop_back();
    const int32_t count = state.PopInt();
    if (count >= 1) {
      // The ids must be on the stack: a count beyond it is a bad operand,
      // not a reason to size a list for it.
      if (count > state.intStackSize) return RaiseScriptError();
      state.ChargeElements(static_cast<uint64_t>(count));
      std::vector<int32_t>& list = hooks.triggerLists[Slot - kFirstTriggerSlot];
      list.resize(count);
      // The last id is on top, so the list is filled from its end: ids pushed as 7, 8, 9 are
      // popped as 9, 8, 7 and stored as 7, 8, 9.
      for (int32_t i = count - 1; i >= 0; --i) list[i] = state.PopInt();
    }
  }
  const HookInvocation invocation = BuildHookInvocation(String(std::string_view(signature)), state);
  // Tested after the pops and before Set, so a hook built from a faulted stack is not stored.
  if (state.stackFault) return RaiseScriptError();
  ComponentHook hook;
  hook.kind = static_cast<uint8_t>(Slot);
  hook.scriptId = invocation.scriptId;
  for (int32_t i = 0; i < invocation.arguments.Size(); ++i)
    hook.arguments.push_back(ToHookArgument(invocation.arguments[i]));
  hooks.Set(std::move(hook));
  return ScriptStatus::Continue;
}

// Drops the trigger lists and last-seen counters together with the hooks; the next
// SetComponentHook starts from a fresh set.
ScriptStatus ClearComponentHooks(ComponentCall& call) {
  call.component.hooks.reset();
  return ScriptStatus::Continue;
}

// n is pasted into the ScriptOp names as well as used as the template argument, so it must be a
// plain number.
#define HLX_HOOK(n)                                                                 \
  table.Register(ScriptOp::SetComponentHook##n, &ActiveForm<&SetComponentHook<n>>); \
  table.Register(ScriptOp::SetComponentHook##n##ByUid, &UidForm<&SetComponentHook<n>>)

}  // namespace

void RegisterComponentHookOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::ClearComponentHooks, &ActiveForm<&ClearComponentHooks>);
  table.Register(ScriptOp::ClearComponentHooksByUid, &UidForm<&ClearComponentHooks>);
  HLX_HOOK(0);
  HLX_HOOK(1);
  HLX_HOOK(2);
  HLX_HOOK(3);
  HLX_HOOK(4);
  HLX_HOOK(5);
  HLX_HOOK(6);
  HLX_HOOK(7);
  HLX_HOOK(8);
  HLX_HOOK(9);
  HLX_HOOK(10);
  HLX_HOOK(11);
  HLX_HOOK(12);
  HLX_HOOK(13);
  HLX_HOOK(14);
  HLX_HOOK(15);
  HLX_HOOK(16);
  // 17 is passed over, as are 29, 35 and 36 below: no setter is registered here for those slots.
  HLX_HOOK(18);
  HLX_HOOK(19);
  HLX_HOOK(20);
  HLX_HOOK(21);
  HLX_HOOK(22);
  HLX_HOOK(23);
  HLX_HOOK(24);
  HLX_HOOK(25);
  HLX_HOOK(26);
  HLX_HOOK(27);
  HLX_HOOK(28);
  HLX_HOOK(30);
  HLX_HOOK(31);
  HLX_HOOK(32);
  HLX_HOOK(33);
  HLX_HOOK(34);
  HLX_HOOK(37);
  HLX_HOOK(38);
  HLX_HOOK(39);
  HLX_HOOK(40);
  HLX_HOOK(41);
  HLX_HOOK(42);
  HLX_HOOK(43);
  HLX_HOOK(44);
  HLX_HOOK(45);
  HLX_HOOK(46);
  HLX_HOOK(47);
  HLX_HOOK(48);
  HLX_HOOK(49);
}

#undef HLX_HOOK

}  // namespace hlx
