/*
 * Each raise overwrites a single shared record with its own native stack and returns Error, so an
 * operation can record and fail in one return statement.
 */
#include "script/vm/ScriptStatus.h"

#include "core/crash/CrashHandler.h"

namespace hlx {
namespace {

// The capture itself and RaiseScriptError: the raising operation comes first.
constexpr int32_t kSkippedFrames = 2;
NativeCallStack gLastErrorStack;

}  // namespace

ScriptStatus RaiseScriptError() {
  // Starts zeroed, so slots the capture leaves unwritten never show frames of an earlier raise.
  NativeCallStack fresh;
  fresh.frameCount = CaptureBacktrace(kSkippedFrames, NativeCallStack::kMaxFrames, fresh.frames);
  gLastErrorStack = fresh;
  return ScriptStatus::Error;
}

// Refers to the live record, which the next raise overwrites; frameCount is 0 before the first.
const NativeCallStack& LastScriptErrorStack() { return gLastErrorStack; }

const char* ScriptStatusName(ScriptStatus status) {
  switch (status) {
    case ScriptStatus::Continue: return "Continue";
    case ScriptStatus::Suspend: return "Suspend";
    case ScriptStatus::LimitExceeded: return "LimitExceeded";
    case ScriptStatus::NotImplemented: return "NotImplemented";
    case ScriptStatus::Crashed: return "Crashed";
    case ScriptStatus::Error: return "Error";
  }
  // Reached only by a value outside the enumerators, such as a cast 6.
  return "Unknown";
}

}  // namespace hlx
