// The machine's most frequent instructions, defined here so that the
// interpreter loop runs them in place (no call) while the opcode table holds
// the same functions for everything else that looks them up. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptState.h"
#include "script/vm/ScriptStatus.h"

namespace hlx {

struct ScriptContext;

namespace hot {

template <class Locals>
inline bool LocalIndex(const Locals& locals, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < locals.size();
}

inline ScriptStatus PushIntConstant(ScriptContext&, ScriptState& state) {
  state.PushInt(state.Operand());
  return ScriptStatus::Continue;
}

inline ScriptStatus PushIntLocal(ScriptContext&, ScriptState& state) {
  const int32_t index = state.Operand();
  if (!LocalIndex(state.intLocals, index)) return RaiseScriptError();
  state.PushInt(state.intLocals[static_cast<size_t>(index)]);
  return ScriptStatus::Continue;
}

inline ScriptStatus PopIntLocal(ScriptContext&, ScriptState& state) {
  const int32_t index = state.Operand();
  if (!LocalIndex(state.intLocals, index)) return RaiseScriptError();
  state.intLocals[static_cast<size_t>(index)] = state.PopInt();
  return ScriptStatus::Continue;
}

// Moves pc by the offset when the next instruction stays inside the script.
inline ScriptStatus JumpBy(ScriptState& state, int64_t offset) {
  const int64_t target = int64_t{state.pc} + offset;
  if (target < -1 || target > int64_t{state.instructionCount} - 2) return RaiseScriptError();
  state.pc = static_cast<int32_t>(target);
  return ScriptStatus::Continue;
}

inline ScriptStatus Jump(ScriptContext&, ScriptState& state) { return JumpBy(state, state.Operand()); }

inline ScriptStatus BranchIfFalse(ScriptContext&, ScriptState& state) {
  return state.PopInt() == 0 ? JumpBy(state, state.Operand()) : ScriptStatus::Continue;
}

inline ScriptStatus BranchIfTrue(ScriptContext&, ScriptState& state) {
  return state.PopInt() == 1 ? JumpBy(state, state.Operand()) : ScriptStatus::Continue;
}

template <class T, T (ScriptState::*Pop)(), bool (*Test)(T, T)>
inline ScriptStatus BranchOn(ScriptContext&, ScriptState& state) {
  const T b = (state.*Pop)();
  const T a = (state.*Pop)();
  return Test(a, b) ? JumpBy(state, state.Operand()) : ScriptStatus::Continue;
}

template <class T> inline bool Equal(T a, T b) { return a == b; }
template <class T> inline bool NotEqual(T a, T b) { return a != b; }
template <class T> inline bool Less(T a, T b) { return a < b; }
template <class T> inline bool Greater(T a, T b) { return a > b; }
template <class T> inline bool LessOrEqual(T a, T b) { return a <= b; }
template <class T> inline bool GreaterOrEqual(T a, T b) { return a >= b; }

// Arithmetic wraps modulo 2^32.
inline int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrappingSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

template <int32_t (*F)(int32_t, int32_t)>
inline ScriptStatus BinaryInt(ScriptContext&, ScriptState& state) {
  const int32_t b = state.PopInt();
  const int32_t a = state.PopInt();
  state.PushInt(F(a, b));
  return ScriptStatus::Continue;
}

// Sizes a callee's locals of one kind: the arguments first, zeros after.
// Arguments beyond the locals (the decoder accepts no such script) are left out.
template <class T>
inline void StartLocals(std::vector<T>& locals, int32_t count, const T* arguments, int32_t argumentCount) {
  if (count == 0 && locals.empty()) return;
  if (locals.size() != static_cast<size_t>(count)) locals.resize(static_cast<size_t>(count));
  T* values = locals.data();
  // One pass (scripts have few locals: no copy or fill call for them).
  for (int32_t i = 0; i < count; ++i) values[i] = i < argumentCount ? arguments[i] : T{0};
}

// A call of the script the operand names: its arguments leave the stacks
// for its first locals, the caller goes into the next frame, and the callee
// starts with fresh locals (charged to the budget per kElementsPerCharge).
// A missing callee, missing arguments or a full frame stack is an error.
inline ScriptStatus CallScriptById(ScriptContext& context, ScriptState& state) {
  // 1. The callee; decoding it on a miss is charged as reading its file
  // one character at a time (a script calling more scripts than the cache
  // holds decodes on every call).
  ScriptCache* cache = context.scriptCache;
  const uint64_t decodedBefore = cache != nullptr ? cache->DecodedBytes() : 0;
  const std::shared_ptr<const Script>* found =
      cache != nullptr ? cache->Find(static_cast<uint32_t>(state.Operand())) : nullptr;
  if (cache != nullptr) state.ChargeCharacters(cache->DecodedBytes() - decodedBefore);
  if (found == nullptr) return RaiseScriptError();
  const Script& callee = **found;
  // 2. Its arguments leave the stacks (they stay in the slots above).
  if (state.intStackSize < callee.intArgCount || state.stringStackSize < callee.stringArgCount ||
      state.longStackSize < callee.longArgCount) {
    return RaiseScriptError();
  }
  state.intStackSize -= callee.intArgCount;
  state.stringStackSize -= callee.stringArgCount;
  state.longStackSize -= callee.longArgCount;
  // 3. Depth.
  if (state.callDepth >= ScriptState::kMaxCallDepth) return RaiseScriptError();
  // 4. The caller goes into the frame, whose arrays the callee takes over.
  state.EnterCallee(state.callFrames[state.callDepth], *found);
  ++state.callDepth;
  // 5. The callee, with its arguments in the first locals and the rest
  // fresh (the storage may hold what another script left at this depth).
  // Clearing is charged as ScriptState::ResetLocals is.
  state.pc = -1;
  state.Charge((uint64_t{static_cast<uint32_t>(callee.intLocalCount)} +
                static_cast<uint32_t>(callee.longLocalCount) + static_cast<uint32_t>(callee.stringLocalCount)) /
               ScriptState::kElementsPerCharge);
  const uint64_t storageBefore = state.LocalsCapacity();
  state.StartIntLocals(callee.intLocalCount, state.intStack + state.intStackSize, callee.intArgCount);
  StartLocals(state.longLocals, callee.longLocalCount, state.longStack + state.longStackSize, callee.longArgCount);
  if (callee.stringLocalCount != 0 || !state.stringLocals.empty()) {
    std::vector<TypedValue>& strings = state.stringLocals;
    strings.resize(static_cast<size_t>(callee.stringLocalCount));
    // The arguments are above the stack now, where nothing reads them:
    // they are taken, not copied.
    TypedValue* arguments = state.stringStack + state.stringStackSize;
    size_t i = 0;
    for (; i < static_cast<size_t>(callee.stringArgCount) && i < strings.size(); ++i) strings[i].MoveFrom(arguments[i]);
    for (; i < strings.size(); ++i) strings[i].SetString(String());
  }
  // 6. The frames' storage counts against the run's memory budget.
  const uint64_t storageAfter = state.LocalsCapacity();
  if (storageAfter > storageBefore && !state.Hold(storageAfter - storageBefore)) return RaiseScriptError();
  return ScriptStatus::Continue;
}

// "s = s .. t" (text local s pushed, then a text constant or another text
// local t, concatenated and popped to s; pc at the first) as one step: t is
// appended to s in place, where the four instructions would copy s twice.
// The step charges, counts against the memory budget and checks exactly
// what the four would: the bytes each push stores and each pop reads, the
// length cap and the room on the text stack. It runs only when all four
// would run whole and the run can pay for them within `left` instructions
// after the first, without the memory budget's measure; otherwise it
// answers false, having changed nothing, and the caller runs them one by
// one. The charge is left in the state's instructionCharge. What differs:
// s keeps room to grow (twice its bytes at most, never past the cap), which
// the memory budget's measure counts when a run comes near the budget.
bool AppendToStringLocal(ScriptState& state, uint32_t left);

// Back to the caller held by the frame below (the depth is above 0).
// Answers true when the caller runs the same script, its fetch unchanged.
[[gnu::always_inline]] inline bool ReturnToCaller(ScriptState& state) {
  --state.callDepth;
  return state.ExchangeWithFrame(state.callFrames[state.callDepth]);
}

}  // namespace hot
}  // namespace hlx
