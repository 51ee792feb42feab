#include "core/diag/DiagnosticSink.h"
#include "core/diag/Log.h"
#include "core/diag/ThreadTag.h"
#include "core/memory/ThreadState.h"
#include "core/threads/ThreadIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace hlx {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A failed check is a line of the logger: on standard output as every line,
// and in the log file at error level under the check tag; nothing goes to
// standard error on its own.
TEST(LogDiagnosticSink, AFailedCheckIsOneLogLineWithItsLevelAndTag) {
  struct Case {
    const char* condition;
    const char* format;
    const char* text;  // the line's text, after the prefix of each output
  };
  const Case cases[] = {
      {"x > 0", nullptr, "a.cpp(12): x > 0"},
      {nullptr, "value %d", "a.cpp(12): value 7"},
      {"x > 0", "value %d", "a.cpp(12): x > 0: value 7"},
      {nullptr, nullptr, "a.cpp(12)"},
  };
  const std::string path = ::testing::TempDir() + "hlx-check-log-" + std::to_string(::getpid()) + ".log";
  const LogLevel before = CurrentLogLevel();
  SetLogLevel(LogLevel::kError);  // a failed check shows at every level
  for (const Case& c : cases) {
    std::remove(path.c_str());
    ASSERT_TRUE(OpenLogFile(path));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    DiagnosticReport(c.condition, "a.cpp", 12, c.format, 7);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    CloseLogFile();
    EXPECT_EQ(out, std::string("hlxclient: ") + c.text + "\n");
    EXPECT_EQ(ReadWhole(path), std::string("error check: ") + c.text + "\n");
    EXPECT_EQ(err, "");
  }
  SetLogLevel(before);
  std::remove(path.c_str());
}

TEST(LogDiagnosticSink, FailGoesThroughTheReportOfADerivedClass) {
  struct Counting : LogDiagnosticSink {
    int reports = 0;
    void Report(const char*, const char*, int, const char*, va_list) override { ++reports; }
  } sink;
  PushDiagnosticSink(sink);
  DiagnosticFail("c", "f.cpp", 1, nullptr);
  PopDiagnosticSink(sink);
  EXPECT_EQ(sink.reports, 1);
}

TEST(DiagnosticChain, ApplicationSinkIsSilentAndPopRestoresTheBottom) {
  {
    ApplicationDiagnosticSink appSink;
    PushDiagnosticSink(appSink);
    EXPECT_EQ(&CurrentDiagnosticSink(), &appSink);
    EXPECT_EQ(appSink.covered, &GetLogDiagnosticSink());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    DiagnosticReport("ignored", "b.cpp", 3, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    PopDiagnosticSink(appSink);
  }
  EXPECT_EQ(&CurrentDiagnosticSink(), &GetLogDiagnosticSink());
}

TEST(DiagnosticChain, ApplicationSinkFailTraps) {
  ApplicationDiagnosticSink appSink;
  EXPECT_EXIT(
      {
        PushDiagnosticSink(appSink);
        DiagnosticFail("broken", "c.cpp", 9, nullptr);
      },
      testing::KilledBySignal(SIGILL), "");
}

TEST(ThreadTag, FollowsMainNameAndIdRule) {
  EXPECT_EQ(ThreadTagFor(true, "Main", 1), "[MAIN]");
  EXPECT_EQ(ThreadTagFor(false, "ThreadPool-0", 1), "[ThreadPool-0]");
  EXPECT_EQ(ThreadTagFor(false, "", 4660), "[1234]");
  EXPECT_EQ(ThreadTagFor(false, nullptr, 0x1234567ABCDELL), "[567ABCDE]");
}

TEST(ThreadTag, OfTheCallingThread) {
  std::string tag;
  FormatThreadTag(tag);
  EXPECT_EQ(tag, "[MAIN]");
  std::thread([] {
    std::string unnamed;
    FormatThreadTag(unnamed);
    char expected[16];
    std::snprintf(expected, sizeof(expected), "[%04X]", static_cast<unsigned>(GetThreadId()));
    EXPECT_EQ(unnamed, expected);
    NameCurrentThread("Tagged");
    std::string named;
    FormatThreadTag(named);
    EXPECT_EQ(named, "[Tagged]");
  }).join();
}

TEST(ProcessLogger, CarriesTheThreadTagFormatter) {
  ProcessLogger& logger = InitProcessLogger();
  EXPECT_EQ(&InitProcessLogger(), &logger);
  EXPECT_EQ(logger.threadTagFormatter, &FormatThreadTag);
  EXPECT_EQ(logger.level, 6);
}

}  // namespace
}  // namespace hlx
