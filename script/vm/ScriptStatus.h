// ScriptStatus: what every script operation answers, and the error raise.
//
// Operations return one of six status values; the interpreter acts on it.
// RaiseScriptError records the native call stack of the raise in one
// process-wide record (the last raise wins) and answers Error; the error
// report of the failed run carries that stack. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

enum class ScriptStatus : int32_t {
  Continue = 0,        // go on with the next instruction
  Suspend = 1,         // data not ready: run the same instruction on a later tick
  LimitExceeded = 2,   // the run reached its instruction limit
  NotImplemented = 3,  // the opcode has no operation
  Crashed = 4,         // a fault inside an operation, reported by the crash guard
  Error = 5,           // a script error (bad index, missing binding, stack fault...)
};

struct NativeCallStack {
  static constexpr int32_t kMaxFrames = 100;
  int32_t frameCount = 0;
  uint64_t frames[kMaxFrames] = {};
};

// Captures the call stack of the raise (dropping the innermost frames of the
// capture itself) and answers ScriptStatus::Error.
ScriptStatus RaiseScriptError();

// The record of the most recent raise.
const NativeCallStack& LastScriptErrorStack();

const char* ScriptStatusName(ScriptStatus status);

}  // namespace hlx
