/*
 * Drives the process-wide log and checks the two places a line goes, which format it differently:
 * stdout gets the program name and the text, the file gets level, tag and text. The fixture gives
 * a test its file path and puts the level back afterwards. Stdout is captured around the logging
 * calls, and the file is closed before it is read back. The cases cover the threshold, the choice
 * of level, long and concurrent lines, the handler path and a file that fails to open.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/diag/Log.h"

namespace hlx {
namespace {

// A missing or empty file gives an empty string, which is what a dropped line is compared with.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct LogTest : ::testing::Test {
  // The process id keeps test processes running side by side off each other's file.
  LogTest() : path(::testing::TempDir() + "hlx-log-test-" + std::to_string(::getpid()) + ".log") {
    std::remove(path.c_str());
  }
  ~LogTest() override {
    // Close comes before remove, and the level goes back because it outlives the test.
    CloseLogFile();
    SetLogLevel(before);
    std::remove(path.c_str());
  }
  std::string path;
  LogLevel before = CurrentLogLevel();
};

TEST_F(LogTest, LinesBelowTheLevelAreDroppedAndTheRestReachStdoutAndTheFile) {
  ASSERT_TRUE(OpenLogFile(path));
  struct Case {
    LogLevel level;
    std::string out, file;  // "" : dropped at each level tried below
  } cases[] = {
      {LogLevel::kDebug, "hlxclient: debug: stage 7 done\n", "debug boot: stage 7 done\n"},
      {LogLevel::kInfo, "hlxclient: stage 7 done\n", "info boot: stage 7 done\n"},
      {LogLevel::kWarning, "hlxclient: stage 7 done\n", "warning boot: stage 7 done\n"},
      {LogLevel::kError, "hlxclient: stage 7 done\n", "error boot: stage 7 done\n"},
  };
  for (LogLevel threshold : {LogLevel::kDebug, LogLevel::kInfo, LogLevel::kError}) {
    SetLogLevel(threshold);
    for (const Case& c : cases) {
      // A fresh file for each case means ReadFile sees at most the one line logged below.
      CloseLogFile();
      std::remove(path.c_str());
      ASSERT_TRUE(OpenLogFile(path));
      testing::internal::CaptureStdout();
      Log(c.level, log_tag::kBoot, "stage %d done", 7);
      const std::string out = testing::internal::GetCapturedStdout();
      // Relies on the enumerators rising with severity: at kInfo only the debug line is dropped,
      // at kError only the error line stays.
      const bool shown = static_cast<int>(c.level) >= static_cast<int>(threshold);
      EXPECT_EQ(LogEnabled(c.level), shown);
      EXPECT_EQ(out, shown ? c.out : "") << LogLevelName(c.level) << " at " << LogLevelName(threshold);
      CloseLogFile();
      EXPECT_EQ(ReadFile(path), shown ? c.file : "") << LogLevelName(c.level) << " at " << LogLevelName(threshold);
    }
  }
}

TEST_F(LogTest, TheEnvironmentAndTheSettingChooseTheLevel) {
  struct Case {
    const char* variable;
    bool setting;
    // Unset, empty and "0" all count as off, other text as on; the setting gives debug even
    // against "0".
    LogLevel want;
  } cases[] = {{nullptr, false, LogLevel::kInfo}, {"", false, LogLevel::kInfo},   {"0", false, LogLevel::kInfo},
               {"1", false, LogLevel::kDebug},    {"yes", false, LogLevel::kDebug}, {nullptr, true, LogLevel::kDebug},
               {"0", true, LogLevel::kDebug}};
  for (const Case& c : cases) {
    EXPECT_EQ(LogLevelFor(c.variable, c.setting), c.want) << (c.variable ? c.variable : "(unset)") << c.setting;
  }
}

TEST_F(LogTest, LongLinesAndLinesOfManyThreadsStayWhole) {
  SetLogLevel(LogLevel::kInfo);
  ASSERT_TRUE(OpenLogFile(path));
  const std::string longText(5000, 'x');
  testing::internal::CaptureStdout();
  Log(LogLevel::kInfo, log_tag::kCache, "%s!", longText.c_str());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) Log(LogLevel::kWarning, log_tag::kUpdate, "thread %d line %d of fifty", t, i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string out = testing::internal::GetCapturedStdout();
  CloseLogFile();
  // 11 characters of "hlxclient: ", 5000 x and the "!", then the newline.
  EXPECT_EQ(out.substr(0, 11 + 5001 + 1), "hlxclient: " + longText + "!\n");
  std::istringstream lines(ReadFile(path));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "info cache: " + longText + "!");
  int count = 0;
  while (std::getline(lines, line)) {
    int t = -1, i = -1;
    EXPECT_EQ(std::sscanf(line.c_str(), "warning update: thread %d line %d of fifty", &t, &i), 2) << line;
    // sscanf already answers 2 once both numbers are read, so a line cut off after them shows only
    // in this check of its ending.
    EXPECT_TRUE(line.size() > 10 && line.substr(line.size() - 9) == " of fifty") << line;
    ++count;
  }
  EXPECT_EQ(count, 200);
}

TEST_F(LogTest, AHandlersLineTakesNoLockAndReachesBothOutputs) {
  ASSERT_TRUE(OpenLogFile(path));
  SetLogLevel(LogLevel::kError);
  testing::internal::CaptureStdout();
  LogFromHandler(log_tag::kWindow, "lost the connection to the X display; exiting");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hlxclient: lost the connection to the X display; exiting\n");
  CloseLogFile();
  EXPECT_EQ(ReadFile(path), "error window: lost the connection to the X display; exiting\n");
}

TEST_F(LogTest, AFileThatCannotBeOpenedLeavesStdout) {
  SetLogLevel(LogLevel::kInfo);
  EXPECT_FALSE(OpenLogFile("/nonexistent-folder-of-the-log-test/x.log"));
  testing::internal::CaptureStdout();
  Log(LogLevel::kInfo, log_tag::kClient, "still here");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hlxclient: still here\n");
}

}  // namespace
}  // namespace hlx
