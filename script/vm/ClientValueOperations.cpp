// Slot table, stats, event character and client values: small pieces of
// client state read by scripts, the two-array sort, a few process-wide
// settings and the loading-screen configuration.
//
// Indexes outside the slot table or the stat records, an element outside
// the character's arrays, and a bound entity that is not a character end
// the script with an error instead of reading outside the records.
#include <cstdint>

#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Gives scripts access to client state: slot and stat records, the character an event is bound to,
// fonts, the clipboard, settings and the loading screen. A handler pops its arguments from the
// script state, asks the context's provider and pushes the answer. Without a clientValues
// provider, the slot and stat readers raise an error, simple getters push a default and setters do
// nothing. PushSlotValue, PushStatValue and PushNpcValue do the lookup and its checks once and
// take a small field reader as template argument, which the registration at the end picks for each
// opcode.
constexpr int32_t kNpcPairSize = 6;
// The number of ints ConfigureLoadingScreen pops and the length of the array it passes on; the two
// must stay equal to what scripts push.
constexpr int32_t kLoadingScreenValues = 11;

template <int32_t (*Read)(const ScriptSlotRecord&)>
ScriptStatus PushSlotValue(ScriptContext& context, ScriptState& state) {
  // Arguments come off in reverse, so the script pushes the slot first and the row second.
  const int32_t row = state.PopInt();
  const int32_t slot = state.PopInt();
  ScriptSlotRecord record;
  // The null test must come first, as the lookup goes through the pointer. On either failure
  // nothing is pushed, and both arguments are already gone from the stack.
  if (context.clientValues == nullptr || !context.clientValues->Slot(row, slot, record)) return RaiseScriptError();
  state.PushInt(Read(record));
  return ScriptStatus::Continue;
}

template <int32_t State>
int32_t IsState(const ScriptSlotRecord& record) { return record.state == State ? 1 : 0; }
int32_t SlotFlag(const ScriptSlotRecord& record) { return record.flag; }
int32_t SlotId(const ScriptSlotRecord& record) { return record.id; }
// Index is fixed at compile time and is used without a check. The registrations use 0 to 3 for
// GetSlotValue3 to GetSlotValue6, so the opcode's number is the index plus 3.
template <int32_t Index>
int32_t SlotValue(const ScriptSlotRecord& record) { return record.values[Index]; }

template <int32_t (*Read)(const ScriptStatRecord&, bool)>
ScriptStatus PushStatValue(ScriptContext& context, ScriptState& state) {
  const int32_t stat = state.PopInt();
  ScriptStatRecord record;
  if (context.clientValues == nullptr || !context.clientValues->Stat(stat, record)) return RaiseScriptError();
  // The world kind is passed to every reader so that one signature serves all; just the two
  // limited readers use it.
  state.PushInt(Read(record, context.clientValues->MembersWorld()));
  return ScriptStatus::Continue;
}

int32_t StatA(const ScriptStatRecord& record, bool) { return record.a; }
int32_t StatB(const ScriptStatRecord& record, bool) { return record.b; }
int32_t StatC(const ScriptStatRecord& record, bool) { return record.c; }

// On a world without members content a capped stat reads at most its cap.
bool Capped(const ScriptStatRecord& record, bool membersWorld) {
  // The detail fields count only when hasDetail is set. A detailCap1 of -1 means no cap, and this
  // also lifts the cap from StatBLimited, although that one compares with detailCap2.
  return !membersWorld && record.hasDetail && record.detailFlag != 0 && record.detailCap1 != -1;
}

int32_t StatALimited(const ScriptStatRecord& record, bool membersWorld) {
  if (!Capped(record, membersWorld)) return record.a;
  // With flag 0 the cap is held in tenths: detailCap1 of 200 gives 20, so a value of 35 reads as
  // 20. With another flag the cap is 200 and 35 is returned as it is.
  const int32_t cap = record.flag == 0 ? record.detailCap1 / 10 : record.detailCap1;
  return record.a < cap ? record.a : cap;
}

int32_t StatBLimited(const ScriptStatRecord& record, bool membersWorld) {
  if (!Capped(record, membersWorld)) return record.b;
  // Unlike detailCap1, this cap is never divided: b of 70 with detailCap2 of 50 reads as 50.
  return record.b < record.detailCap2 ? record.b : record.detailCap2;
}

// The fields of the bound character; false (after which the instruction
// fails) when no character is bound.
bool EventNpc(ScriptState& state, ScriptNpcFields& fields) {
  // The tests run left to right: the entity must exist and be of kind 1 before its fields are
  // asked for. Callers may use the fields only when this returns true.
  return state.eventEntity != nullptr && state.eventEntity->Kind() == 1 && state.eventEntity->NpcFields(fields);
}

// The values come from the entity bound to the script state, not from clientValues, so these
// instructions work without a provider.
template <int32_t (*Read)(const ScriptNpcFields&)>
ScriptStatus PushNpcValue(ScriptContext&, ScriptState& state) {
  ScriptNpcFields fields;
  if (!EventNpc(state, fields)) return RaiseScriptError();
  state.PushInt(Read(fields));
  return ScriptStatus::Continue;
}

int32_t Npc3864(const ScriptNpcFields& fields) { return fields.value3864; }
int32_t Npc4096(const ScriptNpcFields& fields) { return fields.value4096; }
int32_t NpcHasDefinition(const ScriptNpcFields& fields) { return fields.hasDefinition ? 1 : 0; }
int32_t NpcDefinitionByte(const ScriptNpcFields& fields) { return fields.definitionByte; }

ScriptStatus GetEventNpcPair(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  ScriptNpcFields fields;
  // Both arrays are read with the same index, so it must be 0 to 5 before either is touched.
  if (!EventNpc(state, fields) || index < 0 || index >= kNpcPairSize) return RaiseScriptError();
  state.PushInt(fields.first[index]);
  // The value from second ends on top of the stack, above the one from first.
  state.PushInt(fields.second[index]);
  return ScriptStatus::Continue;
}

ScriptStatus GetEventNpcName(ScriptContext&, ScriptState& state) {
  ScriptNpcFields fields;
  if (!EventNpc(state, fields)) return RaiseScriptError();
  state.PushString(fields.name);
  return ScriptStatus::Continue;
}

ScriptStatus GetLocalPlayerIndex(ScriptContext& context, ScriptState& state) {
  // -1 stands for having no provider, so it can't be confused with index 0.
  state.PushInt(context.clientValues != nullptr ? context.clientValues->LocalPlayerIndex() : -1);
  return ScriptStatus::Continue;
}

ScriptStatus GetFontMetrics(ScriptContext& context, ScriptState& state) {
  const int32_t fontId = state.PopInt();
  const ScriptFont* font = nullptr;
  const FontLookup lookup = context.fonts != nullptr ? context.fonts->GetFont(fontId, font) : FontLookup::Missing;
  if (lookup == FontLookup::Pending) {
    // The id goes back before the script is suspended, leaving the int stack as the instruction
    // found it, so a repeated run pops the same id.
    state.PushInt(fontId);
    return ScriptStatus::Suspend;
  }
  ScriptFontMetrics metrics;
  // A missing font leaves the metrics as constructed. Five ints are pushed all the same, so the
  // script's stack keeps the depth it expects.
  if (lookup == FontLookup::Ready && font != nullptr) metrics = font->Metrics();
  state.PushInt(metrics.metric);
  // The bytes are pushed in the order 2, 3, 0, 1, which leaves bytes[1] on top; scripts pop by
  // position, so the order must not change.
  state.PushInt(metrics.bytes[2]);
  state.PushInt(metrics.bytes[3]);
  state.PushInt(metrics.bytes[0]);
  state.PushInt(metrics.bytes[1]);
  return ScriptStatus::Continue;
}

ScriptStatus GetClipboardText(ScriptContext& context, ScriptState& state) {
  String text;
  // Without a provider the text stays empty and an empty string is pushed.
  if (context.clientValues != nullptr) context.clientValues->ClipboardText(text);
  // The clipboard is outside text: it obeys the same length cap.
  if (!state.StringFits(text.Length())) return RaiseScriptError();
  state.PushString(text);
  return ScriptStatus::Continue;
}

ScriptStatus SortArrayPairInstruction(ScriptContext&, ScriptState& state) {
  const int32_t valuesSlot = state.PopInt();
  const int32_t keysSlot = state.PopInt();
  const int32_t count = state.PopInt();
  // The two slots must be different arrays, and both must be in range before localArrays is
  // indexed with them.
  if (valuesSlot == keysSlot || valuesSlot < 0 || valuesSlot >= ScriptState::kLocalArrayCount || keysSlot < 0 ||
      keysSlot >= ScriptState::kLocalArrayCount) {
    return RaiseScriptError();
  }
  ScriptLocalArray& keys = state.localArrays[keysSlot];
  ScriptLocalArray& values = state.localArrays[valuesSlot];
  // The count may be smaller than either array; then just the first elements are sorted, so 5 of 8
  // sorts indexes 0 to 4. A zero or negative count passes this test and ends at the next one with
  // nothing changed.
  if (count > keys.size || count > values.size) return RaiseScriptError();
  if (count <= 1) return ScriptStatus::Continue;
  // Charged by the elements its partitions visit, which keys chosen against
  // the pivot make quadratic; a sort the run cannot pay for is stopped
  // before the partition that would pass the budget.
  uint64_t steps = 0;
  const PairSort sorted = SortLocalArrayPair(keys, values, 0, count - 1, state.AffordableElements(), steps);
  // The steps are charged whether or not the sort finished, because the work up to that point was
  // done.
  state.ChargeElements(steps);
  if (sorted == PairSort::OverBudget) {
    // Asks for one element more than the run can still afford, so the budget is passed and not
    // merely close to its end.
    state.ChargeElements(state.AffordableElements() + 1);
    return ScriptStatus::LimitExceeded;
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetMenuOptionSetting(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.clientValues != nullptr ? context.clientValues->MenuOptionSetting() : 0);
  return ScriptStatus::Continue;
}

ScriptStatus SetMenuOptionSetting(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  // A negative value is refused before the provider is looked at, so the script fails in the same
  // way with or without one.
  if (value < 0) return RaiseScriptError();
  if (context.clientValues != nullptr) context.clientValues->SetMenuOptionSetting(value);
  return ScriptStatus::Continue;
}

ScriptStatus SetInputSetting(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  // The value is widened with its sign, so -1 stays -1; unlike the menu option, negative values
  // are accepted here.
  if (context.clientValues != nullptr) context.clientValues->SetInputSetting(int64_t{value});
  return ScriptStatus::Continue;
}

ScriptStatus GetLoginBlockValue(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.clientValues != nullptr ? context.clientValues->LoginBlockValue() : 0);
  return ScriptStatus::Continue;
}

ScriptStatus ClearClientFlagA(ScriptContext& context, ScriptState&) {
  if (context.clientValues != nullptr) context.clientValues->ClearClientFlagA();
  return ScriptStatus::Continue;
}

ScriptStatus ConfigureLoadingScreenList(ScriptContext& context, ScriptState& state) {
  // The script pushes selection, steps and flag in that order, so flag comes off first.
  const int32_t flag = state.PopInt();
  const int32_t steps = state.PopInt();
  const int32_t selection = state.PopInt();
  if (context.clientValues != nullptr) {
    // Only a flag of exactly 1 counts as true; 2 gives false. A step count of zero or less becomes
    // 1, so -3 is passed on as 1.
    context.clientValues->ConfigureLoadingScreenList(selection, flag == 1, steps <= 0 ? 1 : steps);
  }
  return ScriptStatus::Continue;
}

ScriptStatus ConfigureLoadingScreen(ScriptContext& context, ScriptState& state) {
  // In the order the script pushed them.
  int32_t values[kLoadingScreenValues];
  // The last value pushed comes off first and goes to values[10]; the first one pushed ends in
  // values[0].
  for (int32_t i = kLoadingScreenValues - 1; i >= 0; --i) values[i] = state.PopInt();
  // After a stack fault the popped values can't be relied on, so the loading screen is left
  // untouched and the fault flag stays set.
  if (state.stackFault) return ScriptStatus::Continue;
  if (context.clientValues != nullptr) context.clientValues->ConfigureLoadingScreen(values);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterClientValueOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  // Each template argument yields its own function, so the table can hold plain pointers although
  // the four state tests share one body. IsSlotEmpty is the test for state 0.
  table.Register(Op::IsSlotState1, &PushSlotValue<&IsState<1>>);
  table.Register(Op::IsSlotState5, &PushSlotValue<&IsState<5>>);
  table.Register(Op::IsSlotState2, &PushSlotValue<&IsState<2>>);
  table.Register(Op::IsSlotEmpty, &PushSlotValue<&IsState<0>>);
  table.Register(Op::GetSlotFlag, &PushSlotValue<&SlotFlag>);
  table.Register(Op::GetSlotId, &PushSlotValue<&SlotId>);
  table.Register(Op::GetSlotValue3, &PushSlotValue<&SlotValue<0>>);
  table.Register(Op::GetSlotValue4, &PushSlotValue<&SlotValue<1>>);
  table.Register(Op::GetSlotValue5, &PushSlotValue<&SlotValue<2>>);
  table.Register(Op::GetSlotValue6, &PushSlotValue<&SlotValue<3>>);
  table.Register(Op::GetStatValueA, &PushStatValue<&StatA>);
  table.Register(Op::GetStatValueB, &PushStatValue<&StatB>);
  table.Register(Op::GetStatValueC, &PushStatValue<&StatC>);
  table.Register(Op::GetStatValueALimited, &PushStatValue<&StatALimited>);
  table.Register(Op::GetStatValueBLimited, &PushStatValue<&StatBLimited>);
  table.Register(Op::GetEventNpcValue3864, &PushNpcValue<&Npc3864>);
  table.Register(Op::GetEventNpcValue4096, &PushNpcValue<&Npc4096>);
  table.Register(Op::HasEventNpcDefinition, &PushNpcValue<&NpcHasDefinition>);
  table.Register(Op::GetEventNpcDefinitionByte, &PushNpcValue<&NpcDefinitionByte>);
  table.Register(Op::GetEventNpcPair, &GetEventNpcPair);
  table.Register(Op::GetEventNpcName, &GetEventNpcName);
  table.Register(Op::GetLocalPlayerIndex, &GetLocalPlayerIndex);
  table.Register(Op::GetFontMetrics, &GetFontMetrics);
  table.Register(Op::GetClipboardText, &GetClipboardText);
  table.Register(Op::SortArrayPairInstruction, &SortArrayPairInstruction);
  table.Register(Op::GetMenuOptionSetting, &GetMenuOptionSetting);
  table.Register(Op::SetMenuOptionSetting, &SetMenuOptionSetting);
  table.Register(Op::SetInputSetting, &SetInputSetting);
  table.Register(Op::GetLoginBlockValue, &GetLoginBlockValue);
  table.Register(Op::ClearClientFlagA, &ClearClientFlagA);
  table.Register(Op::ConfigureLoadingScreenList, &ConfigureLoadingScreenList);
  table.Register(Op::ConfigureLoadingScreen, &ConfigureLoadingScreen);
}

}  // namespace hlx
