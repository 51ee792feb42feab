#include "core/crash/AltSignalStack.h"
#include "core/crash/CallStack.h"
#include "core/crash/CrashHandler.h"
#include "core/threads/ThreadPool.h"
#include "tests/support/NullWrite.h"

#include <zlib.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace hlx {
namespace {

using test::WriteThroughNull;

// Writes every report it receives to standard error, numbered; the death
// tests match that text and the signal that ended the child.
class PrintingSink : public FatalErrorSink {
 public:
  explicit PrintingSink(bool withText = false) : withText_(withText) {}
  void OnCrashReport(const CrashReport& report) override {
    char line[256];
    int length = std::snprintf(line, sizeof(line), "[report %d] %s on %s\n", ++count_, report.Message(),
                               GetThreadNameForTest());
    write(2, line, static_cast<size_t>(length));
    if (withText_) {
      const std::string& text = report.GetText();
      write(2, text.data(), text.size());
      write(2, "\n", 1);
    }
  }
  void OnException(const std::exception&) override {}

 private:
  static const char* GetThreadNameForTest();
  int count_ = 0;
  bool withText_;
};

}  // namespace
}  // namespace hlx

#include "core/memory/ThreadState.h"

namespace hlx {
namespace {

const char* PrintingSink::GetThreadNameForTest() { return GetThreadName(); }

class CrashDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

TEST_F(CrashDeathTest, NullWriteOnAWorkerMakesOneReportAndDiesOfSigsegv) {
  EXPECT_EXIT(
      {
        static PrintingSink sink(true);
        SetFatalErrorSink(&sink);
        ThreadPool pool;
        pool.Start(1);
        pool.Post([] { WriteThroughNull(); }).wait();
      },
      testing::KilledBySignal(SIGSEGV),
      "\\[report 1\\] Signal Segmentation fault \\(Invalid pointer access\\) on ThreadPool-0\n"
      "Signal Segmentation fault \\(Invalid pointer access\\)\n,-- callstack \\(Thread: [0-9]+ ThreadPool-0\\)");
}

TEST_F(CrashDeathTest, HangupIsHandledLikeACrash) {
  EXPECT_EXIT(
      {
        static PrintingSink sink;
        SetFatalErrorSink(&sink);
        raise(SIGHUP);
      },
      testing::KilledBySignal(SIGHUP), "\\[report 1\\] Signal Hangup \\(Hangup detected\\)");
}

TEST_F(CrashDeathTest, StackOverflowReachesTheHandlerOnTheAlternateStack) {
  EXPECT_EXIT(
      {
        static PrintingSink sink;
        SetFatalErrorSink(&sink);
        ThreadPool pool;
        pool.Start(1);
        pool.Post([] {
              if (CurrentAltSignalStackSize() < kAltSignalStackSize) _exit(3);
              Recurse(0);
            })
            .wait();
      },
      testing::KilledBySignal(SIGSEGV), "\\[report 1\\] Signal Segmentation fault \\(Invalid pointer access\\)");
}

TEST_F(CrashDeathTest, WithoutASinkTheSignalIsStillRaisedAgain) {
  EXPECT_EXIT(
      {
        SetFatalErrorSink(nullptr);
        WriteThroughNull();
      },
      testing::KilledBySignal(SIGSEGV), "");
}

struct GuardLog {
  int calls = 0;
  void* userData = nullptr;
  int64_t value = 0;
  bool resume = false;
};

bool RecordingCallback(const CrashReport& report, void* userData, int64_t value) {
  auto* log = static_cast<GuardLog*>(userData);
  ++log->calls;
  log->userData = userData;
  log->value = value;
  return log->resume;
}

#if defined(__SANITIZE_THREAD__)
#define HLX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HLX_THREAD_SANITIZER 1
#endif
#endif

TEST_F(CrashDeathTest, OnlyTheInnermostGuardIsAskedAndTrueResumes) {
#if defined(HLX_THREAD_SANITIZER)
  // ThreadSanitizer runs a signal handler late, at its own safe point, and
  // does not follow a jump out of the handler back into the guarded frame;
  // the resume this test checks is outside what that runtime supports.
  GTEST_SKIP() << "resuming from a signal handler is not supported under ThreadSanitizer";
#endif
  EXPECT_EXIT(
      {
        static PrintingSink sink;
        SetFatalErrorSink(&sink);
        GuardLog outer;
        GuardLog inner;
        inner.resume = true;
        bool innerCompleted = true;
        bool outerCompleted = RunGuarded(&RecordingCallback, &outer, 1, [&] {
          innerCompleted = RunGuarded(&RecordingCallback, &inner, -1, [] { WriteThroughNull(); });
        });
        bool ok = outerCompleted && !innerCompleted && inner.calls == 1 && inner.userData == &inner &&
                  inner.value == -1 && outer.calls == 0 && CurrentCrashGuard() == nullptr;
        // A second crash after the resume is handled again.
        bool again = !RunGuarded(&RecordingCallback, &inner, 7, [] { raise(SIGFPE); });
        const char* first = ok ? "ok" : "wrong";
        const char* second = again && inner.calls == 2 ? "ok" : "wrong";
        std::fprintf(stderr, "guards %s %s\n", first, second);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "guards ok ok");
}

TEST_F(CrashDeathTest, AGuardAnsweringFalseLetsTheCrashProceedWithoutTheSink) {
  EXPECT_EXIT(
      {
        static PrintingSink sink;
        SetFatalErrorSink(&sink);
        GuardLog log;
        RunGuarded(&RecordingCallback, &log, 5, [&] {
          std::fprintf(stderr, "guarded\n");
          WriteThroughNull();
        });
      },
      testing::KilledBySignal(SIGSEGV), "^guarded\n$");
}

TEST_F(CrashDeathTest, AGuardWithoutAPlaceToResumeLetsTheCrashProceedThoughAskedToResume) {
  EXPECT_EXIT(
      {
        static PrintingSink sink;
        SetFatalErrorSink(&sink);
        GuardLog log;
        log.resume = true;
        // Pushed by hand, as the script runner does: its jump buffer was
        // never set, so there is nowhere to come back to.
        CrashGuard guard;
        PushCrashGuard(guard, &RecordingCallback, &log, 3);
        std::fprintf(stderr, "guarded\n");
        WriteThroughNull();
        PopCrashGuard(guard);
      },
      testing::KilledBySignal(SIGSEGV), "^guarded\n$");
}

TEST(CrashReport, MessageAndTextWithoutFrames) {
  const std::pair<int, const char*> cases[] = {
      {SIGHUP, "Hangup detected"},         {SIGILL, "Illegal instruction"},
      {SIGBUS, "Bus error (bad memory access)"}, {SIGFPE, "Floating point exception"},
      {SIGSEGV, "Invalid pointer access"}, {SIGSYS, "Bad system call"},
      {SIGUSR1, "Unknown"},
  };
  for (const auto& [signal, description] : cases) {
    EXPECT_STREQ(SignalDescription(signal), description);
    CrashReport report;
    report.SetSignal(signal);
    std::string expected = std::string("Signal ") + sigdescr_np(signal) + " (" + description + ")";
    EXPECT_EQ(report.Message(), expected);
    EXPECT_EQ(report.GetText(), expected);
  }
}

TEST(CaptureBacktrace, SkipsAndZeroFills) {
  uint64_t all[100];
  int32_t total = CaptureBacktrace(0, 100, all);
  ASSERT_GT(total, 2);
  uint64_t skipped[100];
  EXPECT_EQ(CaptureBacktrace(1, 100, skipped), total - 1);
  EXPECT_EQ(skipped[total - 1], 0u);
  uint64_t none[4] = {1, 2, 3, 4};
  EXPECT_EQ(CaptureBacktrace(1000, 4, none), 0);
  for (uint64_t entry : none) EXPECT_EQ(entry, 0u);
}

TEST(CallStack, ShortensSymbolNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"void ns::impl::Widget::Draw(ns::impl::Canvas&)", "void ns::impl::Widget::Draw(Canvas&)"},
      {"plain_function", "plain_function"},
      {"hlx::ThreadPool::WorkerMain(unsigned int)", "hlx::ThreadPool::WorkerMain(unsigned int)"},
      {"void Ns::Thing::Go(Ns::Thing*)", "void Ns::Thing::Go(Thing*)"},
      // The search starts after the first space, here inside the arguments.
      {"hlx::Run(hlx::Task&, hlx::Queue)", "hlx::Run(hlx::Task&, hlx::Queue)"},
      // No "::" before an upper-case letter: the last one ends the prefix.
      {"int a::b::c(a::b::d)", "int a::b::c(a::b::d)"},
      {"x a::b::Cx a::b::Cy a::bb", "x a::b::Cx Cy b"},
      {"::Top()", "::Top()"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ShortenSymbolName(name), expected) << name;
}

TEST(CallStack, ShortensModulePaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/game/hlx/bin/libfoo.so", "hlx/bin/libfoo.so"},
      {"/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"},
      {"/x/liblibs/y/hlx/bin/z", "hlx/bin/z"},
      {"/Apps/G.app/Contents/MacOS/g", "Contents/MacOS/g"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ShortenModulePath(path), expected) << path;
}

TEST(CallStack, FormatsHeaderLinesAndFooter) {
  std::vector<CallStackFrame> frames(3);
  frames[0] = {0x1234, "Draw(Canvas&)", "hlx/bin/client", 0x1200};
  frames[1] = {0xABC, "", "", 0};
  frames[2] = {0x50, "f", "m", 0x60};  // start after the address: no offset
  std::string text = FormatCallStack(frames, 42, "Main", 0x99);
  std::string header = ",-- callstack (Thread: 42 Main) (Main function: 99) --";
  header.append(79 - header.size(), '-');
  std::string expected = header + "\n| 000000001234, hlx/bin/client: Draw(Canvas&) + 52\n| 000000000ABC\n| 000000000050, m: f\n`" +
                         std::string(78, '-');
  EXPECT_EQ(text, expected);

  std::string longName(100, 'n');
  std::string longText = FormatCallStack({}, 1, longName.c_str(), 0);
  EXPECT_EQ(longText.substr(0, longText.find('\n')),
            ",-- callstack (Thread: 1 " + longName + ") (Main function: 0) --");
}

TEST(CallStack, ResolvesModulesAndStopsAtMain) {
  // A function of a shared library the sanitizers do not intercept.
  uint64_t addresses[2] = {reinterpret_cast<uint64_t>(&zlibVersion), 0x10};
  std::vector<CallStackFrame> frames = ResolveCallStack(2, addresses);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0].module.find("libz"), std::string::npos);
  EXPECT_EQ(frames[0].symbol, "zlibVersion");
  EXPECT_LT(frames[0].address, addresses[0]);  // module-relative
  EXPECT_EQ(frames[1].address, 0x10u);         // unknown: absolute, no names
  EXPECT_TRUE(frames[1].module.empty());

  uint64_t withMain[3] = {reinterpret_cast<uint64_t>(&zlibVersion), reinterpret_cast<uint64_t>(dlsym(RTLD_DEFAULT, "main")),
                          reinterpret_cast<uint64_t>(&zlibVersion)};
  if (withMain[1] != 0) {
    EXPECT_EQ(ResolveCallStack(3, withMain).size(), 1u);
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(PipeSignal, AWriteToAPipeWithoutReaderFailsInsteadOfEndingTheProcess) {
  ASSERT_TRUE(InstallIgnorePipeSignal());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  errno = 0;
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  struct sigaction current = {};
  sigaction(SIGPIPE, nullptr, &current);
  EXPECT_EQ(current.sa_handler, &IgnorePipeSignal);
  EXPECT_EQ(current.sa_flags & SA_RESTART, SA_RESTART);
}

}  // namespace
}  // namespace hlx
