#include "core/diag/DiagnosticSink.h"
#include "core/diag/ThreadTag.h"
#include "core/memory/ThreadState.h"
#include "core/threads/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace hlx {
namespace {

TEST(StderrLogSink, WritesConditionLineOrFormattedTextFirst) {
  struct Case {
    const char* condition;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"x > 0", nullptr, "a.cpp(12): x > 0\n"},
      {nullptr, "value %d", "value 7\na.cpp(12)\n"},
      {"x > 0", "value %d", "value 7\na.cpp(12): x > 0\n"},
      {nullptr, nullptr, "a.cpp(12)\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    DiagnosticReport(c.condition, "a.cpp", 12, c.format, 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
}

TEST(StderrLogSink, FailGoesThroughTheReportOfADerivedClass) {
  struct Counting : StderrLogSink {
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
    EXPECT_EQ(appSink.covered, &GetStderrLogSink());
    testing::internal::CaptureStderr();
    DiagnosticReport("ignored", "b.cpp", 3, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    PopDiagnosticSink(appSink);
  }
  EXPECT_EQ(&CurrentDiagnosticSink(), &GetStderrLogSink());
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
