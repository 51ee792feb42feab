// Interface manager and view state: the hover-selection flag, targeting,
// a rectangle and a few flags of the interface manager, the current
// component, sub-interfaces, and the placement and scale of the 3-D scene
// view inside the window. None raises an error; without the host the
// getters answer 0 (-1 for the current component) and the setters do
// nothing.
#include <cmath>
#include <cstdint>

#include "core/math/InterfaceScale.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// As an index this means no component: GetCurrentComponentUid answers -1 for it instead of packing
// it into a uid.
constexpr int32_t kNoComponentIndex = 65535;
// RefreshSubInterface processes sub-interfaces of this type and leaves the others as they are.
constexpr int32_t kRefreshedSubInterfaceType = 3;

// Truncation toward zero that stays defined for every float: NaN gives 0,
// values beyond the int range the nearest end of it.
int32_t TruncToInt(float value) {
  // NaN is tested first because both range comparisons are false for it, and it would otherwise
  // reach the cast, which is undefined for NaN.
  if (std::isnan(value)) return 0;
  // The literal has no exact float and rounds up to 2147483648, so >= catches that value too. The
  // largest float below it, 2147483520, still fits and is cast.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The operand is popped before the host is tested, so the stack ends the same either way. Only the
// value 1 sets the flag: 0, 2 and -1 all clear it.
ScriptStatus SetHoverSelectionFlag(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  if (context.interfaces != nullptr) context.interfaces->Record().hoverSelection = value == 1 ? 1 : 0;
  return ScriptStatus::Continue;
}

ScriptStatus IsTargetingActive(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.interfaces != nullptr && context.interfaces->Record().targeting != 0 ? 1 : 0);
  return ScriptStatus::Continue;
}

// Both paths push one int and two strings, because a script pops the same three results whether or
// not there is a host. The texts are pushed as the record holds them, even while the int is 0.
ScriptStatus GetTargetingState(ScriptContext& context, ScriptState& state) {
  if (context.interfaces == nullptr) {
    state.PushInt(0);
    state.PushString(String());
    state.PushString(String());
    return ScriptStatus::Continue;
  }
  const ScriptInterfaceRecord& record = context.interfaces->Record();
  state.PushInt(record.targeting != 0 ? 1 : 0);
  state.PushString(record.targetText1);
  state.PushString(record.targetText2);
  return ScriptStatus::Continue;
}

// The hook call is the whole effect here: the targeting field is read to decide whether to run it,
// but this function does not write it.
ScriptStatus EndTargetingMode(ScriptContext& context, ScriptState&) {
  if (context.interfaces != nullptr && context.interfaces->Record().targeting != 0) {
    context.interfaces->RunFocusedComponentHook();
  }
  return ScriptStatus::Continue;
}

ScriptStatus HasTargetingSource(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.interfaces != nullptr && context.interfaces->HasTargetingSource() ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus HasInterfaceRef680(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.interfaces != nullptr && context.interfaces->HasSecondReference() ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus ResetDragState(ScriptContext& context, ScriptState&) {
  if (context.interfaces != nullptr) context.interfaces->ResetDragState();
  return ScriptStatus::Continue;
}

// Leaves the record as SetInterfaceRect does with four zeros, but takes nothing from the stack.
ScriptStatus ClearInterfaceRect(ScriptContext& context, ScriptState&) {
  if (context.interfaces != nullptr) {
    for (int32_t& side : context.interfaces->Record().rect) side = 0;
  }
  return ScriptStatus::Continue;
}

// Pops d, c, b, a: the four operands in the order the script pushed them.
void PopFour(ScriptState& state, int32_t out[4]) {
  // The last operand pushed is on top, so the slots fill from 3 down to 0: pushing 10, 20, 30, 40
  // gives out = {10, 20, 30, 40}.
  for (int32_t i = 3; i >= 0; --i) out[i] = state.PopInt();
}

// The four operands leave the stack even without a host; skipping the pops would leave them there
// for the script's next instructions.
ScriptStatus SetInterfaceRect(ScriptContext& context, ScriptState& state) {
  int32_t rect[4];
  PopFour(state, rect);
  if (context.interfaces != nullptr) {
    for (int32_t i = 0; i < 4; ++i) context.interfaces->Record().rect[i] = rect[i];
  }
  return ScriptStatus::Continue;
}

// The value is a template argument, not an operand, so nothing is popped. The clearing and the
// setting opcode are registered as the instances for 0 and 1.
template <uint8_t Value>
ScriptStatus SetInterfaceFlag780(ScriptContext& context, ScriptState&) {
  if (context.interfaces != nullptr) context.interfaces->Record().flag780 = Value;
  return ScriptStatus::Continue;
}

ScriptStatus SetInterfaceFlag440(ScriptContext& context, ScriptState& state) {
  const uint8_t value = state.PopInt() == 1 ? 1 : 0;
  if (context.interfaces != nullptr) {
    ScriptInterfaceRecord& record = context.interfaces->Record();
    record.flag440 = value;
    // flag440 follows the latest value, while the sticky copy only gathers ones: a call with 1 and
    // then one with 0 leave flag440 at 0 and flag440Sticky at 1. Nothing in this function lowers
    // it again.
    record.flag440Sticky |= value;
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetInterfaceValue676(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.interfaces != nullptr ? context.interfaces->Record().value676 : 0);
  return ScriptStatus::Continue;
}

// Answers the component as one int, the interface in the high 16 bits and the index in the low 16.
// A negative interface or the index 65535 leaves the -1.
ScriptStatus GetCurrentComponentUid(ScriptContext& context, ScriptState& state) {
  int32_t uid = -1;
  if (context.interfaces != nullptr) {
    const ScriptInterfaceRecord& record = context.interfaces->Record();
    if (record.currentInterface >= 0 && record.currentIndex != kNoComponentIndex) {
      // Interface 2 with index 5 gives 2 * 65536 + 5 = 131077. The shift is done unsigned because
      // an interface of 32768 or more reaches the sign bit; its uid comes out negative.
      uid = static_cast<int32_t>((static_cast<uint32_t>(record.currentInterface & 0xFFFF) << 16) |
                                 static_cast<uint32_t>(record.currentIndex & 0xFFFF));
    }
  }
  state.PushInt(uid);
  return ScriptStatus::Continue;
}

// The script pushes the uid first and the interface id second, so the id is popped first. Two
// opcodes are registered to this function.
ScriptStatus IsSubInterfaceOpenWith(ScriptContext& context, ScriptState& state) {
  const int32_t interfaceId = state.PopInt();
  const int32_t uid = state.PopInt();
  int32_t shown = -1;
  int32_t type = 0;
  const bool found = context.interfaces != nullptr && context.interfaces->FindSubInterface(uid, shown, type);
  // The found test matters for an id of -1: shown starts at -1, so without a host the comparison
  // alone would answer 1.
  state.PushInt(found && shown == interfaceId ? 1 : 0);
  return ScriptStatus::Continue;
}

// Only the answer of FindSubInterface counts here; shown and type are there to receive its outputs
// and are then dropped.
ScriptStatus HasSubInterface(ScriptContext& context, ScriptState& state) {
  const int32_t uid = state.PopInt();
  int32_t shown = -1;
  int32_t type = 0;
  state.PushInt(context.interfaces != nullptr && context.interfaces->FindSubInterface(uid, shown, type) ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus RefreshSubInterface(ScriptContext& context, ScriptState& state) {
  const int32_t uid = state.PopInt();
  int32_t shown = -1;
  int32_t type = 0;
  // The order of the tests matters: the host is checked before it is called, and type is compared
  // only once the lookup has succeeded.
  if (context.interfaces != nullptr && context.interfaces->FindSubInterface(uid, shown, type) &&
      type == kRefreshedSubInterfaceType) {
    context.interfaces->ProcessSubInterface(uid);
  }
  return ScriptStatus::Continue;
}

// Reads viewRect, whereas SetViewRect and ResetViewRect write fixedRect and then call
// RecomputeView. Side 0 is pushed first, so side 3 ends on top of the stack.
ScriptStatus GetViewRect(ScriptContext& context, ScriptState& state) {
  for (int32_t i = 0; i < 4; ++i) state.PushInt(context.interfaces != nullptr ? context.interfaces->View().viewRect[i] : 0);
  return ScriptStatus::Continue;
}

// The width is pushed first, so a script pops the height before the width.
ScriptStatus GetWindowSize(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.interfaces != nullptr ? context.interfaces->View().windowWidth : 0);
  state.PushInt(context.interfaces != nullptr ? context.interfaces->View().windowHeight : 0);
  return ScriptStatus::Continue;
}

// The view rectangle's corners (left, top, right, bottom in window pixels)
// in interface units; right and bottom as distances from the window's far
// edges.
ScriptStatus GetViewMargins(ScriptContext& context, ScriptState& state) {
  if (context.interfaces == nullptr) {
    for (int32_t i = 0; i < 4; ++i) state.PushInt(0);
    return ScriptStatus::Continue;
  }
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  context.interfaces->View().Margins(left, top, right, bottom);
  state.PushInt(left);
  state.PushInt(top);
  state.PushInt(right);
  state.PushInt(bottom);
  return ScriptStatus::Continue;
}

// The stored rectangle is zeroed before RecomputeView runs, so the recomputation starts from the
// cleared sides. The renderer is told separately, with four times -1 rather than the zeros kept in
// the record.
ScriptStatus ResetViewRect(ScriptContext& context, ScriptState&) {
  if (context.interfaces == nullptr) return ScriptStatus::Continue;
  for (int32_t& side : context.interfaces->View().fixedRect) side = 0;
  context.interfaces->RecomputeView();
  const int32_t full[4] = {-1, -1, -1, -1};
  context.interfaces->SetRendererRect(full);
  return ScriptStatus::Continue;
}

// Stores the rectangle before RecomputeView, so that the recomputation finds the new sides. The
// renderer gets the script's own four numbers, not the viewRect that GetViewRect reads.
ScriptStatus SetViewRect(ScriptContext& context, ScriptState& state) {
  int32_t rect[4];
  PopFour(state, rect);
  if (context.interfaces == nullptr) return ScriptStatus::Continue;
  for (int32_t i = 0; i < 4; ++i) context.interfaces->View().fixedRect[i] = rect[i];
  context.interfaces->RecomputeView();
  context.interfaces->SetRendererRect(rect);
  return ScriptStatus::Continue;
}

ScriptStatus SetViewScale(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  if (context.interfaces == nullptr) return ScriptStatus::Continue;
  ScriptViewRecord& view = context.interfaces->View();
  // A base of 0 or less would divide by zero or turn the scale's sign, so the old scale stays.
  // With a base of 200, a value of 100 gives 0.5.
  if (view.scaleBase <= 0) return ScriptStatus::Continue;
  view.scale = static_cast<float>(value) / static_cast<float>(view.scaleBase);
  context.interfaces->RecomputeView();
  return ScriptStatus::Continue;
}

// Sets the scale to the smaller of the two ratios of wanted size to window size. For 500 by 400 in
// a window of 1000 by 500 the ratios are 0.5 and 0.8, so the scale becomes 0.5. The height is
// popped first because it was pushed last.
ScriptStatus FitViewScale(ScriptContext& context, ScriptState& state) {
  const int32_t height = state.PopInt();
  const int32_t width = state.PopInt();
  if (context.interfaces == nullptr) return ScriptStatus::Continue;
  ScriptViewRecord& view = context.interfaces->View();
  // A window without size (minimised) has no scale to fit.
  if (view.windowWidth <= 0 || view.windowHeight <= 0) return ScriptStatus::Continue;
  const float byHeight = static_cast<float>(height) / static_cast<float>(view.windowHeight);
  const float byWidth = static_cast<float>(width) / static_cast<float>(view.windowWidth);
  const float scale = byHeight < byWidth ? byHeight : byWidth;
  // A scale equal to the current one skips the recomputation, so repeating the call with the same
  // sizes costs little.
  if (scale < view.scale || scale > view.scale) {
    view.scale = scale;
    context.interfaces->RecomputeView();
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetAppScaleBase(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.interfaces != nullptr ? context.interfaces->View().scaleBase : 0);
  return ScriptStatus::Continue;
}

// Pushes both floats in hundredths and then the length of the pair, which ends on top. For 1.5 and
// 2.0 that is 150, 200 and 200: the length 2.5 is cut to 2 before the multiplication, so it is not
// 250.
ScriptStatus GetAppFloatPair(ScriptContext& context, ScriptState& state) {
  float p = 0.0f;
  float q = 0.0f;
  if (context.interfaces != nullptr) {
    p = context.interfaces->View().appPair[0];
    q = context.interfaces->View().appPair[1];
  }
  state.PushInt(TruncToInt(p * 100.0f));
  state.PushInt(TruncToInt(q * 100.0f));
  // The length is truncated before it is scaled.
  const int32_t length = TruncToInt(std::sqrt(p * p + q * q));
  // The product is taken unsigned so that a length above 21474836 wraps instead of overflowing a
  // signed int, which would be undefined.
  state.PushInt(static_cast<int32_t>(static_cast<uint32_t>(length) * 100u));
  return ScriptStatus::Continue;
}

// The three results are pushed in the order a, b, c. The float loses its fraction through
// TruncToInt, and the 64-bit value keeps only its low 32 bits: 4294967301 is pushed as 5.
ScriptStatus GetClientValueTriple(ScriptContext& context, ScriptState& state) {
  float a = 0.0f;
  int32_t b = 0;
  int64_t c = 0;
  if (context.interfaces != nullptr) context.interfaces->ClientValueTriple(a, b, c);
  state.PushInt(TruncToInt(a));
  state.PushInt(b);
  state.PushInt(static_cast<int32_t>(static_cast<uint64_t>(c)));
  return ScriptStatus::Continue;
}

}  // namespace

// Binds each opcode to its function in the table. IsSubInterfaceOpenWith and FitViewScale are each
// bound to two opcodes, so a change to either function changes both.
void RegisterInterfaceOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::SetHoverSelectionFlag, &SetHoverSelectionFlag);
  table.Register(Op::IsTargetingActive, &IsTargetingActive);
  table.Register(Op::GetTargetingState, &GetTargetingState);
  table.Register(Op::EndTargetingMode, &EndTargetingMode);
  table.Register(Op::HasTargetingSource, &HasTargetingSource);
  table.Register(Op::HasInterfaceRef680, &HasInterfaceRef680);
  table.Register(Op::ResetDragState, &ResetDragState);
  table.Register(Op::ClearInterfaceRect, &ClearInterfaceRect);
  table.Register(Op::SetInterfaceRect, &SetInterfaceRect);
  table.Register(Op::ClearInterfaceFlag780, &SetInterfaceFlag780<0>);
  table.Register(Op::SetInterfaceFlag780, &SetInterfaceFlag780<1>);
  table.Register(Op::SetInterfaceFlag440, &SetInterfaceFlag440);
  table.Register(Op::GetInterfaceValue676, &GetInterfaceValue676);
  table.Register(Op::GetCurrentComponentUid, &GetCurrentComponentUid);
  table.Register(Op::IsSubInterfaceOpenWith, &IsSubInterfaceOpenWith);
  table.Register(Op::IsSubInterfaceOpenWith986, &IsSubInterfaceOpenWith);
  table.Register(Op::HasSubInterface, &HasSubInterface);
  table.Register(Op::RefreshSubInterface, &RefreshSubInterface);
  table.Register(Op::GetViewRect, &GetViewRect);
  table.Register(Op::GetWindowSize, &GetWindowSize);
  table.Register(Op::GetViewMargins, &GetViewMargins);
  table.Register(Op::ResetViewRect, &ResetViewRect);
  table.Register(Op::SetViewRect, &SetViewRect);
  table.Register(Op::SetViewScale, &SetViewScale);
  table.Register(Op::FitViewScale, &FitViewScale);
  table.Register(Op::FitViewScale920, &FitViewScale);
  table.Register(Op::GetAppScaleBase, &GetAppScaleBase);
  table.Register(Op::GetAppFloatPair, &GetAppFloatPair);
  table.Register(Op::GetClientValueTriple, &GetClientValueTriple);
}

}  // namespace hlx
