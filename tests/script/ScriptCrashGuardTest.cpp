/*
 * Raises a signal inside a script operation and checks that stderr shows the script's report
 * directly before the general crash report. The death test runs script 77 in a child process, so
 * its end leaves the test program alive; 77 calls 78, whose opcode 900 faults, and the report
 * lists them innermost first. A second test builds a report with no script running and checks how
 * it is cut to a short buffer.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "core/crash/CrashHandler.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

constexpr uint16_t kFaultingOpcode = 900;

ScriptStatus Fault(ScriptContext&, ScriptState&) {
  raise(SIGHUP);
  return ScriptStatus::Continue;
}

void WriteLine(const char* prefix, const char* text) {
  (void)!write(2, prefix, std::strlen(prefix));
  (void)!write(2, text, std::strlen(text));
  (void)!write(2, "\n", 1);
}

// Both sinks keep to what a signal handler may do: plain writes.
class StderrScriptSink : public ScriptReportSink {
 public:
  void ReportScriptError(const char* text, const NativeCallStack*) override { WriteLine("[script] ", text); }
  void ReportScriptCrash(const char* text, const CrashReport& report) override {
    WriteLine("[script crash] ", text);
    // The death test expects the two reports on adjacent lines, so this extra line would break its
    // match; a native call stack is thereby required too.
    if (report.frameCount <= 0) WriteLine("[script crash] ", "no call stack");
  }
};

class StderrFatalSink : public FatalErrorSink {
 public:
  void OnCrashReport(const CrashReport& report) override { WriteLine("[crash] ", report.Message()); }
  void OnException(const std::exception&) override {}
};

TEST(ScriptCrashGuardDeathTest, FaultInsideAnOperationIsReportedBeforeTheCrash) {
  EXPECT_EXIT(
      {
        static StderrFatalSink fatal;
        SetFatalErrorSink(&fatal);
        Machine machine;
        StderrScriptSink sink;
        machine.context.reports = &sink;
        machine.table.Register(static_cast<ScriptOp>(kFaultingOpcode), &Fault);
        machine.Load(R"(
script 77 "faults"
  op @CallScript 78
  op @ReturnFromScript
end
script 78 "callee"
  int 1
  op 900
  op @ReturnFromScript
end
)");
        machine.Run(77);
      },
      testing::KilledBySignal(SIGHUP), "\\[script crash\\] E 78 77 900\n\\[crash\\] Signal Hangup");
}

TEST(ScriptCrashGuardTest, ReportTextWithoutScriptsStartsWithN) {
  ScriptContext context;
  ScriptOpcodeTable table;
  ScriptRunner runner(context, table);
  ScriptState state;
  char text[64];
  runner.FormatReport(state, "S", -1, text, sizeof text);
  EXPECT_STREQ(text, "N 1549");
  // Four bytes hold three characters and the terminator, so the text must be cut.
  char tiny[4];
  runner.FormatReport(state, "S", -1, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "N 1");
}

}  // namespace
}  // namespace hlx::test
