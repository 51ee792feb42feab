// Item container queries: slots, counts, free room, parameter sums, slot
// variables and container definitions. None of them fails: a missing
// container or an index outside it answers the row's neutral value. Sums
// are 32-bit and wrap, computed in unsigned arithmetic.
#include <cstdint>

#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }

// The slot when the container exists and the slot lies inside it.
bool FindSlot(ScriptContext& context, int32_t id, int32_t flag, int32_t slot, ScriptItemSlot& out) {
  if (context.itemContainers == nullptr || slot < 0) return false;
  const int32_t count = context.itemContainers->SlotCount(id, flag);
  if (count < 0 || slot >= count) return false;
  out = context.itemContainers->Slot(id, flag, slot);
  return true;
}

template <int32_t Flag>
ScriptStatus GetContainerSlotCount(ScriptContext& context, ScriptState& state) {
  const int32_t slot = state.PopInt();
  const int32_t container = state.PopInt();
  ScriptItemSlot found;
  state.PushInt(FindSlot(context, container, Flag, slot, found) ? found.count : 0);
  return ScriptStatus::Continue;
}

template <int32_t Flag>
ScriptStatus GetContainerSlotItem(ScriptContext& context, ScriptState& state) {
  const int32_t slot = state.PopInt();
  const int32_t container = state.PopInt();
  ScriptItemSlot found;
  state.PushInt(FindSlot(context, container, Flag, slot, found) ? found.item : -1);
  return ScriptStatus::Continue;
}

template <int32_t Flag>
ScriptStatus CountItemInContainer(ScriptContext& context, ScriptState& state) {
  const int32_t item = state.PopInt();
  const int32_t container = state.PopInt();
  uint32_t total = 0;
  ScriptItemContainers* store = context.itemContainers;
  const int32_t count = store != nullptr && item != -1 ? store->SlotCount(container, Flag) : -1;
  // Every slot is looked up (a container may hold thousands).
  if (count > 0 && !state.ChargeLookups(static_cast<uint64_t>(count))) return ScriptStatus::LimitExceeded;
  for (int32_t i = 0; i < count; ++i) {
    const ScriptItemSlot slot = store->Slot(container, Flag, i);
    if (slot.item == item) total += static_cast<uint32_t>(slot.count);
  }
  state.PushInt(Wrap(total));
  return ScriptStatus::Continue;
}

ScriptStatus GetContainerFreeSlots(ScriptContext& context, ScriptState& state) {
  const int32_t container = state.PopInt();
  ScriptItemContainers* store = context.itemContainers;
  if (store == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  const uint32_t size = static_cast<uint32_t>(store->DefinitionSize(container));
  const int32_t count = store->SlotCount(container, 0);
  if (count < 0) {
    state.PushInt(Wrap(size));
    return ScriptStatus::Continue;
  }
  if (!state.ChargeLookups(static_cast<uint64_t>(count))) return ScriptStatus::LimitExceeded;
  uint32_t empty = 0;
  for (int32_t i = 0; i < count; ++i) empty += store->Slot(container, 0, i).item == -1 ? 1u : 0u;
  state.PushInt(Wrap(empty + size - static_cast<uint32_t>(count)));
  return ScriptStatus::Continue;
}

ScriptStatus CountItemGroupInContainer(ScriptContext& context, ScriptState& state) {
  const int32_t group = state.PopInt();
  const int32_t container = state.PopInt();
  ScriptItemContainers* store = context.itemContainers;
  const int32_t count = store != nullptr ? store->SlotCount(container, 0) : -1;
  if (count < 0) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  // Each slot and its item's definition are looked up.
  if (!state.ChargeLookups(2 * static_cast<uint64_t>(count))) return ScriptStatus::LimitExceeded;
  uint32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ScriptItemSlot slot = store->Slot(container, 0, i);
    if (slot.item != -1 && store->ItemGroup(slot.item) == group) total += static_cast<uint32_t>(slot.count);
  }
  state.PushInt(Wrap(total));
  return ScriptStatus::Continue;
}

// Sums the parameter over the occupied slots: times the count, or once per
// slot holding at least one.
template <bool TimesCount>
ScriptStatus SumItemParam(ScriptContext& context, ScriptState& state) {
  const int32_t param = state.PopInt();
  const int32_t container = state.PopInt();
  ScriptItemContainers* store = context.itemContainers;
  const int32_t count = store != nullptr ? store->SlotCount(container, 0) : -1;
  if (count < 0) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  const int32_t fallback = store->ParamDefault(param);
  // Each slot and its item's parameter are looked up.
  if (!state.ChargeLookups(2 * static_cast<uint64_t>(count))) return ScriptStatus::LimitExceeded;
  uint32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ScriptItemSlot slot = store->Slot(container, 0, i);
    if (slot.item == -1) continue;
    if (!TimesCount && slot.count <= 0) continue;
    int32_t value = fallback;
    if (!store->ItemParam(slot.item, param, value)) value = fallback;
    total += TimesCount ? static_cast<uint32_t>(value) * static_cast<uint32_t>(slot.count) : static_cast<uint32_t>(value);
  }
  state.PushInt(Wrap(total));
  return ScriptStatus::Continue;
}

template <int32_t Flag>
ScriptStatus GetContainerSlotVariable(ScriptContext& context, ScriptState& state) {
  const int32_t variable = state.PopInt();
  const int32_t slot = state.PopInt();
  const int32_t container = state.PopInt();
  ScriptItemSlot found;
  state.PushInt(FindSlot(context, container, Flag, slot, found)
                    ? context.itemContainers->SlotVariable(container, Flag, slot, variable)
                    : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetContainerDefinitionSize(ScriptContext& context, ScriptState& state) {
  const int32_t container = state.PopInt();
  state.PushInt(context.itemContainers != nullptr ? context.itemContainers->DefinitionSize(container) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetContainerDefinitionEntry(ScriptContext& context, ScriptState& state) {
  const int32_t key = state.PopInt();
  const int32_t container = state.PopInt();
  int32_t value = 0;
  if (context.itemContainers == nullptr || !context.itemContainers->DefinitionEntry(container, key, value)) value = 0;
  state.PushInt(value);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterItemContainerOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::GetContainerSlotCount, &GetContainerSlotCount<0>);
  table.Register(Op::GetContainerSlotCountAt781, &GetContainerSlotCount<1>);
  table.Register(Op::GetContainerSlotItem, &GetContainerSlotItem<0>);
  table.Register(Op::GetContainerSlotItemAt1402, &GetContainerSlotItem<1>);
  table.Register(Op::CountItemInContainer, &CountItemInContainer<0>);
  table.Register(Op::CountItemInContainerAt418, &CountItemInContainer<1>);
  table.Register(Op::GetContainerFreeSlots, &GetContainerFreeSlots);
  table.Register(Op::CountItemGroupInContainer, &CountItemGroupInContainer);
  table.Register(Op::SumItemParamInContainer, &SumItemParam<true>);
  table.Register(Op::SumItemParamOfOccupiedSlots, &SumItemParam<false>);
  table.Register(Op::GetContainerSlotVariable, &GetContainerSlotVariable<0>);
  table.Register(Op::GetContainerSlotVariableAt1009, &GetContainerSlotVariable<1>);
  table.Register(Op::GetContainerDefinitionSize, &GetContainerDefinitionSize);
  table.Register(Op::GetContainerDefinitionEntry, &GetContainerDefinitionEntry);
}

}  // namespace hlx
