/*
 * Turns a fatal signal into a CrashReport and delivers it to the thread's crash guard or, when
 * there is none, to the process-wide sink. OnCrashSignal takes the gCrashOwner lock, captures the
 * backtrace, and then either jumps back into a resumable guard or resets the handlers and raises
 * the signal again. The capture stores bare addresses; GetText resolves them into names when
 * asked.
 */
#include "core/crash/CrashHandler.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdio>

#include "core/crash/CallStack.h"
#include "core/memory/ProcessStart.h"
#include "core/memory/ThreadState.h"

namespace hlx {
namespace {

// The innermost frames of a capture made in the handler belong to the
// handler itself (CaptureBacktrace and OnCrashSignal).
constexpr int32_t kHandlerFrames = 2;

std::atomic<FatalErrorSink*> gSink{nullptr};
std::atomic<const void*> gEntryPoint{nullptr};
// Kernel id of the thread making a report, 0 when none: a spin lock that the
// handler can take without any library lock, and that recognises a second
// crash on the thread already reporting.
std::atomic<int64_t> gCrashOwner{0};

struct BacktraceState {
  uint64_t* out;
  int32_t max;
  int32_t count;
};

// Returning anything but _URC_NO_REASON ends the walk, so a full buffer stops it, while a zero
// address is skipped without taking a slot.
_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* argument) {
  auto* state = static_cast<BacktraceState*>(argument);
  uint64_t ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_NO_REASON;
  if (state->count >= state->max) return _URC_END_OF_STACK;
  state->out[state->count++] = ip;
  return _URC_NO_REASON;
}

// `at` moves on with each call, so successive calls append. Text that does not fit is cut, leaving
// room for the terminator.
void CopyText(char*& at, char* end, const char* text) {
  while (*text != '\0' && at + 1 < end) *at++ = *text++;
  *at = '\0';
}

}  // namespace

constinit thread_local CrashGuard* tCurrentCrashGuard = nullptr;

const char* SignalDescription(int signal) {
  switch (signal) {
    case SIGHUP: return "Hangup detected";
    case SIGILL: return "Illegal instruction";
    case SIGBUS: return "Bus error (bad memory access)";
    case SIGFPE: return "Floating point exception";
    case SIGSEGV: return "Invalid pointer access";
    case SIGSYS: return "Bad system call";
    default: return "Unknown";
  }
}

void CrashReport::SetSignal(int signal) {
  // sigdescr_np is the C library's signal text without the locale and
  // allocation that strsignal may need, so it is safe here.
  const char* system = sigdescr_np(signal);
  char* at = message_;
  char* end = message_ + sizeof(message_);
  CopyText(at, end, "Signal ");
  CopyText(at, end, system != nullptr ? system : "Unknown signal");
  CopyText(at, end, " (");
  CopyText(at, end, SignalDescription(signal));
  CopyText(at, end, ")");
  fullText_.clear();
}

void CrashReport::SetMessage(const char* text) {
  char* at = message_;
  CopyText(at, message_ + sizeof(message_), text);
  fullText_.clear();
}

const std::string& CrashReport::GetText() const {
  if (frameCount <= 0) {
    fullText_ = message_;
    return fullText_;
  }
  // The text is built once and kept until SetSignal or SetMessage clears it.
  if (fullText_.empty()) {
    std::vector<CallStackFrame> resolved = ResolveCallStack(frameCount, frames);
    uint64_t entry = ModuleRelativeAddress(reinterpret_cast<uint64_t>(GetEntryPointAddress()));
    fullText_ = std::string(message_) + "\n" +
                FormatCallStack(resolved, static_cast<uint64_t>(GetThreadId()), GetThreadName(), entry);
  }
  return fullText_;
}

void SetFatalErrorSink(FatalErrorSink* sink) { gSink.store(sink); }
FatalErrorSink* GetFatalErrorSink() { return gSink.load(); }

// With a handler in place, writing to a closed pipe or socket fails with EPIPE instead of ending
// the process.
void IgnorePipeSignal(int) {}

bool InstallIgnorePipeSignal() {
  static const bool installed = [] {
    struct sigaction action = {};
    action.sa_handler = &IgnorePipeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGPIPE, &action, nullptr) == 0;
  }();
  return installed;
}

void SetEntryPointAddress(const void* address) { gEntryPoint.store(address); }
const void* GetEntryPointAddress() { return gEntryPoint.load(); }

// Skipped frames count toward `max`: with max 8 and skip 2, a deep stack yields 6 addresses and
// two trailing zeros.
int32_t CaptureBacktrace(int32_t skip, int32_t max, uint64_t* out) {
  BacktraceState state{out, max, 0};
  _Unwind_Backtrace(&CollectFrame, &state);
  int32_t kept = 0;
  if (skip < state.count) {
    kept = state.count - skip;
    memmove(out, out + skip, static_cast<size_t>(kept) * sizeof(uint64_t));
  }
  for (int32_t i = kept; i < max; ++i) out[i] = 0;
  return kept;
}

void OnCrashSignal(int signal) {
  int64_t self = GetThreadId();
  // A second crash on the reporting thread must not wait for a lock it holds itself, so it goes
  // straight to the reset and raise below.
  bool nested = gCrashOwner.load() == self;
  if (!nested) {
    int64_t expected = 0;
    while (!gCrashOwner.compare_exchange_weak(expected, self)) {
      // A failed exchange writes the current owner into `expected`; without this reset the next
      // try could take the lock from that owner.
      expected = 0;
      sched_yield();
    }
    CrashReport report;
    report.SetSignal(signal);
    report.frameCount = CaptureBacktrace(kHandlerFrames, CrashReport::kMaxFrames, report.frames);

    // A guard keeps the report from the sink even when its callback is null or declines.
    if (CrashGuard* guard = tCurrentCrashGuard) {
      if (guard->callback != nullptr && guard->callback(report, guard->userData, guard->value) && guard->resumable) {
        // The jump does not come back here, so the lock is released first; otherwise a later crash
        // on another thread would wait forever.
        gCrashOwner.store(0);
        siglongjmp(guard->jumpBuffer, 1);
      }
    } else if (FatalErrorSink* sink = gSink.load()) {
      sink->OnCrashReport(report);
    }
  }
  // The reset comes first, since raising with this handler still installed would lead back here.
  ResetFatalSignalHandlers();
  raise(signal);
  gCrashOwner.store(0);
}

}  // namespace hlx
