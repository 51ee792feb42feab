// Crash handling: fatal signals of every thread become one crash report.
//
// The handlers of SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGHUP and SIGSYS are
// installed before main by the first static initialiser and reset at exit.
// On a signal the handler captures the crashing thread's call stack, builds a
// CrashReport and hands it to the innermost CrashGuard of the thread (which
// may resume its guarded code) or, without a guard, to the installed
// FatalErrorSink; then it restores the default action and raises the signal
// again, so the process dies of it.
//
// The handler runs on the thread's alternate signal stack. It allocates
// nothing and takes no lock that ordinary code could hold: the report lives
// on the handler's stack, reports are serialised by a spin lock that a nested
// crash on the same thread skips. Guard callbacks and the sink run inside the
// handler and must themselves keep to async-signal-safe work; the text of a
// report (symbols, call-stack lines) is built only when GetText is asked for,
// outside the handler.
#pragma once

#include <setjmp.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

namespace hlx {

class CrashReport {
 public:
  static constexpr int32_t kMaxFrames = 100;
  static constexpr size_t kMessageBytes = 160;

  // "Signal %s (%s)": the system's signal text and the client's description.
  void SetSignal(int signal);
  // Replaces the message with the text, cut to fit (safe in the handler).
  void SetMessage(const char* text);
  const char* Message() const { return message_; }
  // The message, then (when there are frames) the resolved call stack.
  const std::string& GetText() const;

  int32_t frameCount = 0;
  uint64_t frames[kMaxFrames] = {};  // absolute return addresses, innermost first

 private:
  char message_[kMessageBytes] = {};
  mutable std::string fullText_;
};

// Implemented by the application: where unguarded crash reports go.
class FatalErrorSink {
 public:
  virtual ~FatalErrorSink() = default;
  virtual void OnCrashReport(const CrashReport& report) = 0;
  virtual void OnException(const std::exception& exception) = 0;
};

void SetFatalErrorSink(FatalErrorSink* sink);
FatalErrorSink* GetFatalErrorSink();

// Answers true to resume the guarded code, false to let the crash proceed.
using CrashGuardCallback = bool (*)(const CrashReport& report, void* userData, int64_t value);

struct CrashGuard {
  CrashGuard* previous = nullptr;  // the enclosing guard of the thread
  sigjmp_buf jumpBuffer;           // where a resumed crash comes back to, once set
  // Set once jumpBuffer holds a place to come back to (RunGuarded): a guard
  // without one lets the crash take its course even when its callback asks
  // to resume.
  bool resumable = false;
  CrashGuardCallback callback = nullptr;
  void* userData = nullptr;
  int64_t value = 0;
};

// The innermost guard of the calling thread (null: none). Pushing and
// popping are inline: they guard every script run, hooks included.
extern constinit thread_local CrashGuard* tCurrentCrashGuard;

inline void PushCrashGuard(CrashGuard& guard, CrashGuardCallback callback, void* userData, int64_t value) {
  guard.previous = tCurrentCrashGuard;
  // The jump buffer is left as it is: only a guard marked resumable, whose
  // buffer was set, is ever jumped to. Clearing the whole buffer instead
  // would cost guards pushed on hot paths more than the work they guard.
  guard.resumable = false;
  guard.callback = callback;
  guard.userData = userData;
  guard.value = value;
  tCurrentCrashGuard = &guard;
  // The signal handler reads the guard on this thread, in the middle of
  // the guarded work: without the fence an optimizer may sink these stores
  // past work it can see through (a write through a bad pointer is a plain
  // store to it), or drop them with the pop's, and the handler finds no guard.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

inline void PopCrashGuard(CrashGuard& guard) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (tCurrentCrashGuard == &guard) tCurrentCrashGuard = guard.previous;
}

inline CrashGuard* CurrentCrashGuard() { return tCurrentCrashGuard; }

// Runs work under a guard. Answers true when the work completed, false when a
// crash inside it was resumed by the callback (the work's frames were
// abandoned without running their destructors).
template <typename Work>
bool RunGuarded(CrashGuardCallback callback, void* userData, int64_t value, Work&& work) {
  CrashGuard guard;
  PushCrashGuard(guard, callback, userData, value);
  if (sigsetjmp(guard.jumpBuffer, 0) == 0) {
    guard.resumable = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    struct Scope {
      CrashGuard& guard;
      ~Scope() { PopCrashGuard(guard); }
    } scope{guard};
    work();
    return true;
  }
  PopCrashGuard(guard);
  return false;
}

// Captures up to max return addresses of the calling thread, drops the first
// skip, zero-fills the rest of the max entries and answers how many remain.
int32_t CaptureBacktrace(int32_t skip, int32_t max, uint64_t* out);

// The client's description of a fatal signal ("Unknown" for others).
const char* SignalDescription(int signal);

// The signal handler itself; installed by InstallFatalSignalHandlers.
void OnCrashSignal(int signal);

// SIGPIPE is not a crash: the launcher link installs this empty handler once
// (empty mask, SA_RESTART), so a write to a pipe whose reader has gone fails
// with EPIPE instead of ending the process. Answers whether it is installed.
void IgnorePipeSignal(int signal);
bool InstallIgnorePipeSignal();

// The entry point's code address, shown in call-stack headers and reports.
void SetEntryPointAddress(const void* address);
const void* GetEntryPointAddress();

}  // namespace hlx
