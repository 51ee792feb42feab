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

void ErrorReporterScriptSink::ReportScriptCrash(const char* text, const CrashReport& report) {
  // A copy that carries the script's text with the fault's call stack; the
  // copy's own text buffer stays empty, so nothing is allocated.
  CrashReport scriptReport;
  scriptReport.SetMessage(text);
  scriptReport.frameCount = report.frameCount;
  for (int32_t i = 0; i < report.frameCount && i < CrashReport::kMaxFrames; ++i) {
    scriptReport.frames[i] = report.frames[i];
  }
  reporter_.SpoolCrash(scriptReport);
}

}  // namespace hlx
