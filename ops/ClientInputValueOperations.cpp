// Single values over records other subsystems keep current: the pointer and
// input state, the values the login replies left, launch values, the
// current world's properties, the display language, the GPU vendor, the map
// cell grid and a few client values. A missing record reads as 0.
#include <cmath>
#include <cstdint>

#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Fills a fresh record at each call, so a handler sees the state of that moment and nothing is
// cached between operations. Without a source the record keeps its default values.
ClientInputValues ReadClientInputValues() {
  ClientInputValues values;
  if (ClientInputSource* source = BoundClientStateHosts().input) source->Read(values);
  return values;
}

// Toward zero; a pointer outside the int range (or not a number) reads 0.
int32_t TruncatePointer(float v) {
  // The cast below is undefined for values an int cannot hold, so they must be caught first. The
  // bound is 2147483648 because a float cannot represent 2147483647. Examples: 12.9 gives 12, -3.7
  // gives -3, and infinity gives 0. The lower bound itself also reads 0.
  if (!std::isfinite(v) || v >= 2147483648.0f || v <= -2147483648.0f) return 0;
  return static_cast<int32_t>(v);
}

// Makes one handler out of a field reader. The reader is a template argument, so each use is a
// plain function that the table can register without any stored state. These handlers do not ask
// for a local player.
template <int32_t (*Field)(const ClientInputValues&)>
ScriptStatus PushClientInputValue(ScriptContext&, ScriptState& state) {
  state.PushInt(Field(ReadClientInputValues()));
  return ScriptStatus::Continue;
}

// The login rows read 0 without a local player.
template <int32_t (*Field)(const ClientInputValues&)>
ScriptStatus PushLoginValue(ScriptContext&, ScriptState& state) {
  // One read serves both the test and the field, so the two come from the same record.
  const ClientInputValues values = ReadClientInputValues();
  state.PushInt(values.hasLocalPlayer ? Field(values) : 0);
  return ScriptStatus::Continue;
}

// The readers from here on each turn one part of the record into the int a script gets. They take
// no operands and touch no state; the Push templates wrap them.
int32_t PointerX(const ClientInputValues& v) { return TruncatePointer(v.pointerX); }
int32_t PointerY(const ClientInputValues& v) { return TruncatePointer(v.pointerY); }
int32_t FlagBit0(const ClientInputValues& v) { return static_cast<int32_t>(v.flagWord & 1u); }
// The shift binds tighter than the mask, so this is bit 1 of the word. A flagWord of 6 reads as 0,
// 1 and 1 for bits 0, 1 and 2.
int32_t FlagBit1(const ClientInputValues& v) { return static_cast<int32_t>(v.flagWord >> 1 & 1u); }
int32_t FlagBit2(const ClientInputValues& v) { return static_cast<int32_t>(v.flagWord >> 2 & 1u); }
int32_t StatusValue(const ClientInputValues& v) { return v.statusValue; }
int32_t StatusByte(const ClientInputValues& v) { return v.statusByte; }
int32_t ServerVariables(const ClientInputValues& v) { return v.hasServerVariables ? 1 : 0; }
int32_t ReplyByte0(const ClientInputValues& v) { return v.replyByte0; }
int32_t ReplyByte1(const ClientInputValues& v) { return v.replyByte1; }
// Both ends count: 5 and 9 give 1, 4 and 10 give 0.
int32_t ReplyByte1InFiveToNine(const ClientInputValues& v) { return v.replyByte1 >= 5 && v.replyByte1 <= 9 ? 1 : 0; }
int32_t ReplySignedValue(const ClientInputValues& v) { return v.replySignedValue; }
// Depends on two fields, unlike the next two readers: the answer is 1 only when headFlag is set
// and flagA is clear, so it is not a plain copy of flagA.
int32_t ReplyFlagA(const ClientInputValues& v) { return v.headFlag && !v.flagA ? 1 : 0; }
int32_t ReplyFlagB(const ClientInputValues& v) { return v.flagB ? 1 : 0; }
int32_t ReplyFlagC(const ClientInputValues& v) { return v.flagC ? 1 : 0; }
int32_t ReplyWordA(const ClientInputValues& v) { return v.wordA; }
int32_t ReplyWordB(const ClientInputValues& v) { return v.wordB; }
int32_t ReplyWordC(const ClientInputValues& v) { return v.wordC; }
int32_t ReplyWordD(const ClientInputValues& v) { return v.wordD; }
int32_t ReplyWordE(const ClientInputValues& v) { return v.wordE; }
int32_t ReplyByteC(const ClientInputValues& v) { return v.byteC; }
int32_t ReplyByteD(const ClientInputValues& v) { return v.byteD; }
int32_t ReplyValueA(const ClientInputValues& v) { return v.valueA; }
int32_t ReplyValueB(const ClientInputValues& v) { return v.valueB; }
int32_t ReplyValueC(const ClientInputValues& v) { return v.valueC; }
int32_t LaunchValueB(const ClientInputValues& v) { return v.launchValueB; }
// Compares instead of returning the value, so a script learns only whether launchValueA is the
// number in question. At most one of the registered variants answers 1 for a given record.
template <int32_t Value>
int32_t LaunchValueAIs(const ClientInputValues& v) {
  return v.launchValueA == Value ? 1 : 0;
}
int32_t WorldPropertyByte(const ClientInputValues& v) { return v.worldPropertyByte; }
int32_t MembersWorld(const ClientInputValues& v) { return v.membersWorld; }
int32_t WorldPropertyFlags(const ClientInputValues& v) { return v.worldPropertyFlags; }
int32_t CurrentWorldId(const ClientInputValues& v) { return v.currentWorldId; }
int32_t DisplayLanguageId(const ClientInputValues& v) { return v.displayLanguageId; }
int32_t GpuVendorCode(const ClientInputValues& v) { return v.gpuVendorCode; }
int32_t ClientValueA(const ClientInputValues& v) { return v.clientValueA; }
int32_t ClientValueB(const ClientInputValues& v) { return v.clientValueB; }
int32_t ClientFlagB(const ClientInputValues& v) { return v.clientFlagB; }

// Pushes one int per entry in array order, so the last button ends on top. The number of results
// follows the size of the array; changing that size changes what scripts find on their stack.
ScriptStatus GetPointerButtons(ScriptContext&, ScriptState& state) {
  const ClientInputValues values = ReadClientInputValues();
  for (uint8_t button : values.buttons) state.PushInt(button);
  return ScriptStatus::Continue;
}

// A script int has 32 bits, so the 64-bit value goes out as two: the high half first, the low half
// on top. 4294967298 gives 1 and then 2. The member pointer chooses the field at compile time.
template <int64_t ClientInputValues::*Value>
ScriptStatus PushLoginValueHalves(ScriptContext&, ScriptState& state) {
  const ClientInputValues values = ReadClientInputValues();
  // Made unsigned before it is split, so the shift brings in zeros and not sign bits. Without a
  // local player both halves are 0.
  const uint64_t value = values.hasLocalPlayer ? static_cast<uint64_t>(values.*Value) : 0;
  state.PushInt(static_cast<int32_t>(value >> 32));
  state.PushInt(static_cast<int32_t>(value & 0xFFFFFFFFu));
  return ScriptStatus::Continue;
}

// Any positive value sets the flag; 0 and negative values clear it. The operand is popped even
// without a source, so the stack stays balanced.
ScriptStatus SetMapCellGridFlag(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  if (ClientInputSource* source = BoundClientStateHosts().input) source->SetGridFlag(value > 0);
  return ScriptStatus::Continue;
}

// A missing source and a cleared flag both read 0.
ScriptStatus GetMapCellGridFlag(ScriptContext&, ScriptState& state) {
  ClientInputSource* source = BoundClientStateHosts().input;
  state.PushInt(source != nullptr && source->GridFlag() ? 1 : 0);
  return ScriptStatus::Continue;
}

// Tells mode 1 from everything else; any other mode, or no source, answers 0.
ScriptStatus IsMapCellGridModeOne(ScriptContext&, ScriptState& state) {
  ClientInputSource* source = BoundClientStateHosts().input;
  state.PushInt(source != nullptr && source->GridMode() == 1 ? 1 : 0);
  return ScriptStatus::Continue;
}

// The operand is a yes or no, not the mode number: 1 and above choose mode 1, 0 and below choose
// mode 2. Passing 2 therefore chooses mode 1.
ScriptStatus SetMapCellGridMode(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  if (ClientInputSource* source = BoundClientStateHosts().input) source->SetGridMode(value < 1 ? 2 : 1);
  return ScriptStatus::Continue;
}

// Asks the source directly instead of reading the record, as the other grid operations do. Without
// a source the grid counts as not ready.
ScriptStatus IsCurrentGridReady(ScriptContext&, ScriptState& state) {
  ClientInputSource* source = BoundClientStateHosts().input;
  state.PushInt(source != nullptr && source->CurrentGridReady() ? 1 : 0);
  return ScriptStatus::Continue;
}

}  // namespace

// The wrapper named in a row decides how the value behaves: PushLoginValue answers 0 without a
// local player, PushClientInputValue does not check. A new login value needs the first one.
void RegisterClientInputValueOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetPointerX, PushClientInputValue<PointerX>);
  table.Register(ScriptOp::GetPointerY, PushClientInputValue<PointerY>);
  table.Register(ScriptOp::GetPointerButtons, GetPointerButtons);
  table.Register(ScriptOp::GetInputFlagBit0, PushClientInputValue<FlagBit0>);
  table.Register(ScriptOp::GetInputFlagBit1, PushClientInputValue<FlagBit1>);
  table.Register(ScriptOp::GetInputFlagBit2, PushClientInputValue<FlagBit2>);
  table.Register(ScriptOp::GetClientStatusValue, PushClientInputValue<StatusValue>);
  table.Register(ScriptOp::GetClientStatusByte, PushClientInputValue<StatusByte>);
  table.Register(ScriptOp::HasServerVariableStore, PushClientInputValue<ServerVariables>);
  table.Register(ScriptOp::GetLoginReplyByte0, PushLoginValue<ReplyByte0>);
  table.Register(ScriptOp::GetLoginReplyByte1, PushLoginValue<ReplyByte1>);
  table.Register(ScriptOp::IsLoginReplyByte1InFiveToNine, PushLoginValue<ReplyByte1InFiveToNine>);
  table.Register(ScriptOp::GetLoginReplySignedValue, PushLoginValue<ReplySignedValue>);
  table.Register(ScriptOp::GetLoginReplyFlagA, PushLoginValue<ReplyFlagA>);
  table.Register(ScriptOp::GetLoginReplyFlagB, PushLoginValue<ReplyFlagB>);
  table.Register(ScriptOp::GetLoginReplyFlagC, PushLoginValue<ReplyFlagC>);
  table.Register(ScriptOp::GetLoginReplyWordA, PushLoginValue<ReplyWordA>);
  table.Register(ScriptOp::GetLoginReplyWordB, PushLoginValue<ReplyWordB>);
  table.Register(ScriptOp::GetLoginReplyWordC, PushLoginValue<ReplyWordC>);
  table.Register(ScriptOp::GetLoginReplyWordD, PushLoginValue<ReplyWordD>);
  table.Register(ScriptOp::GetLoginReplyWordE, PushLoginValue<ReplyWordE>);
  table.Register(ScriptOp::GetLoginReplyByteC, PushLoginValue<ReplyByteC>);
  table.Register(ScriptOp::GetLoginReplyByteD, PushLoginValue<ReplyByteD>);
  table.Register(ScriptOp::GetLoginReplyValueA, PushLoginValue<ReplyValueA>);
  table.Register(ScriptOp::GetLoginReplyValueB, PushLoginValue<ReplyValueB>);
  table.Register(ScriptOp::GetLoginReplyValueC, PushLoginValue<ReplyValueC>);
  table.Register(ScriptOp::GetLaunchValueB, PushClientInputValue<LaunchValueB>);
  // These five rows test launchValueA for 1, 2, 3, 5 and 6. A value of 4 has no row, so all five
  // then answer 0.
  table.Register(ScriptOp::Opcode850, PushClientInputValue<LaunchValueAIs<1>>);
  table.Register(ScriptOp::Opcode1473, PushClientInputValue<LaunchValueAIs<2>>);
  table.Register(ScriptOp::Opcode346, PushClientInputValue<LaunchValueAIs<3>>);
  table.Register(ScriptOp::Opcode393, PushClientInputValue<LaunchValueAIs<5>>);
  table.Register(ScriptOp::Opcode618, PushClientInputValue<LaunchValueAIs<6>>);
  table.Register(ScriptOp::GetWorldPropertyByte, PushClientInputValue<WorldPropertyByte>);
  table.Register(ScriptOp::IsMembersWorld, PushClientInputValue<MembersWorld>);
  table.Register(ScriptOp::GetWorldPropertyFlags, PushClientInputValue<WorldPropertyFlags>);
  table.Register(ScriptOp::GetCurrentWorldId, PushClientInputValue<CurrentWorldId>);
  table.Register(ScriptOp::GetDisplayLanguageId, PushClientInputValue<DisplayLanguageId>);
  table.Register(ScriptOp::GetGpuVendorCode, PushClientInputValue<GpuVendorCode>);
  table.Register(ScriptOp::SetMapCellGridFlag, SetMapCellGridFlag);
  table.Register(ScriptOp::GetMapCellGridFlag, GetMapCellGridFlag);
  table.Register(ScriptOp::IsMapCellGridModeOne, IsMapCellGridModeOne);
  table.Register(ScriptOp::SetMapCellGridMode, SetMapCellGridMode);
  table.Register(ScriptOp::IsCurrentGridReady, IsCurrentGridReady);
  table.Register(ScriptOp::GetClientValueA, PushClientInputValue<ClientValueA>);
  table.Register(ScriptOp::GetClientValueB, PushClientInputValue<ClientValueB>);
  table.Register(ScriptOp::GetClientFlagB, PushClientInputValue<ClientFlagB>);
  // These two rows leave two ints on the stack where the other value rows leave one, so a script
  // must take both.
  table.Register(ScriptOp::GetLoginValueA, PushLoginValueHalves<&ClientInputValues::loginValueA>);
  table.Register(ScriptOp::GetLoginValueB, PushLoginValueHalves<&ClientInputValues::loginValueB>);
}

}  // namespace hlx
