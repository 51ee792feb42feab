// The machine's most frequent instructions, defined here so that the
// interpreter loop runs them in place (no call) while the opcode table holds
// the same functions for everything else that looks them up. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "script/vm/ScriptState.h"
#include "script/vm/ScriptStatus.h"

namespace hlx {

struct ScriptContext;

namespace hot {

template <class T>
inline bool LocalIndex(const std::vector<T>& locals, int32_t index) {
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

}  // namespace hot
}  // namespace hlx
