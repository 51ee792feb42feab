/*
 * Passes a failed run's text and frames straight to the reporter, and rebuilds a fault as a second
 * CrashReport, local to the handler's call, that carries the script's text.
 */
#include "script/vm/ErrorReporterScriptSink.h"

#include "core/crash/CrashHandler.h"
#include "core/crash/ErrorReporter.h"

namespace hlx {

void ErrorReporterScriptSink::ReportScriptError(const char* text, const NativeCallStack* stack) {
  if (stack != nullptr) {
    reporter_.Report(text, stack->frameCount, stack->frames, true);
  } else {
    reporter_.Report(text, 0, nullptr, true);
  }
}

void MakeScriptCrashReport(const char* text, const CrashReport& fault, CrashReport& out) {
  // The copy's own text buffer stays empty, so nothing is allocated.
  out.SetMessage(text);
  out.frameCount = fault.frameCount;
  // The second bound stops the copy at kMaxFrames when the fault counted more frames than that.
  for (int32_t i = 0; i < fault.frameCount && i < CrashReport::kMaxFrames; ++i) out.frames[i] = fault.frames[i];
}

void ErrorReporterScriptSink::ReportScriptCrash(const char* text, const CrashReport& report) {
  CrashReport scriptReport;
  MakeScriptCrashReport(text, report, scriptReport);
  reporter_.SpoolCrash(scriptReport);
}

}  // namespace hlx
