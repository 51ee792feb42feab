// ErrorReporterScriptSink: sends the script machine's error reports through
// the client's ErrorReporter. A failed run is reported at once with the
// call stack of its error; a fault inside an operation is spooled from the
// signal handler (sent by the next start), because nothing may be sent or
// allocated there. The reporter is not owned. Main thread, except
// ReportScriptCrash, which runs in the crash handler.
#pragma once

#include "script/vm/ScriptContext.h"

namespace hlx {

class ErrorReporter;

// The report of a fault inside an operation: the script's text with the
// fault's call stack. Async-signal-safe (no allocation).
void MakeScriptCrashReport(const char* text, const CrashReport& fault, CrashReport& out);

class ErrorReporterScriptSink final : public ScriptReportSink {
 public:
  explicit ErrorReporterScriptSink(ErrorReporter& reporter) : reporter_(reporter) {}
  void ReportScriptError(const char* text, const NativeCallStack* stack) override;
  void ReportScriptCrash(const char* text, const CrashReport& report) override;

 private:
  ErrorReporter& reporter_;
};

}  // namespace hlx
