// A crash of the client is only spooled inside the signal handler, and the
// next start sends the spooled report to the error-report service once it
// knows the service's address: a real child process crashes, a local
// error-report service receives the report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/boot/LauncherParameters.h"
#include "core/fs/Paths.h"
#include "core/threads/ThreadPool.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/net/TestPeer.h"
#include "tests/support/NullWrite.h"
#include "tests/support/ScopedVariable.h"

namespace hlx {
namespace {

using test::WriteThroughNull;

constexpr const char* kPortVariable = "HLX_TEST_CRASH_REPORT_PORT";

bool IsDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

// The report service as the client finds it outside the live environment:
// the configured world's host, and a world number that puts the numbered
// port on the peer.
void PointAtService(ClientApplication& app, int port) {
  Inside(app).cacheUpdate.endpoints[kEndpointA].host = "127.0.0.1";
  Inside(app).cacheUpdate.endpoints[kEndpointA].number = port - 7000;
  ReadLauncherParameters(Inside(app).bootDriver->parameters,
                         ArgumentList{{"dummy_exe", "29", "crash-token", "25", "4"}});
}

std::string Hex(const std::string& text) {
  std::string out;
  for (char c : text) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

// The death tests' style for one test: the flag is the program's, and the
// death tests after this one keep their own.
class DeathTestStyle {
 public:
  explicit DeathTestStyle(const char* style) : previous_(GTEST_FLAG_GET(death_test_style)) {
    GTEST_FLAG_SET(death_test_style, style);
  }
  ~DeathTestStyle() { GTEST_FLAG_SET(death_test_style, previous_); }

 private:
  std::string previous_;
};

TEST(CrashSpool, ACrashIsSpooledInTheHandlerAndSentByTheNextStart) {
  DeathTestStyle style("threadsafe");
  test::TestPeer peer;
  int port = 0;
  // The port reaches the death test's process, which starts the program
  // afresh, through the environment: set while this test runs.
  std::optional<test::ScopedVariable> portVariable;
  if (!IsDeathTestChild()) {
    ASSERT_TRUE(peer.Start("errorreport/errorreport.py", {}));
    port = peer.Port("http_port");
    ASSERT_GT(port, 7000);
    portVariable.emplace(kPortVariable, std::to_string(port));
  } else if (const char* text = std::getenv(kPortVariable)) {
    port = std::atoi(text);
  }
  const pid_t parent = IsDeathTestChild() ? getppid() : getpid();
  const std::string folder = std::string(HLX_BINARY_DIR) + "/crash-spool-app-" + std::to_string(parent);
  const std::string spool = JoinPath(folder, ClientErrorReports::kSpoolFile);
  if (!IsDeathTestChild()) {
    mkdir(folder.c_str(), 0700);
    RemoveFile(spool);
    RemoveFile(spool + ClientErrorReports::kTakenSuffix);
  }

  EXPECT_EXIT(
      {
        ManualClock clock;
        static ClientApplication* app = new ClientApplication(clock);
        if (!Inside(*app).errorReports.Arm(folder)) std::_Exit(3);
        PointAtService(*app, port);
        app->RefreshErrorReports(0);
        ThreadPool pool;
        pool.Start(1);
        pool.Post([] { WriteThroughNull(); }).wait();
      },
      testing::KilledBySignal(SIGSEGV), "");
  // Nothing was sent from the handler.
  std::vector<Json::Value> records = peer.Records();
  EXPECT_TRUE(records.empty());

  ManualClock clock;
  {
    ClientApplication next(clock);
    ASSERT_TRUE(Inside(next).errorReports.Arm(folder));
    EXPECT_TRUE(IsAccessible(spool + ClientErrorReports::kTakenSuffix));
    // Before the boot has made the endpoints there is no service to send to.
    next.RefreshErrorReports(0);
    EXPECT_EQ(Inside(next).errorReports.Join(), 0);
    PointAtService(next, port);
    next.RefreshErrorReports(static_cast<int64_t>(ClientApplication::kErrorReportRefreshMs));
    EXPECT_EQ(Inside(next).errorReports.Join(), 1);
  }
  EXPECT_FALSE(IsAccessible(spool + ClientErrorReports::kTakenSuffix));

  records = peer.Records();
  ASSERT_EQ(records.size(), 1u);
  const Json::Value& report = records[0];
  EXPECT_EQ(report["route"].asString(), "report");
  EXPECT_EQ(report["query"]["clientToken"].asString(), "crash-token");
  const std::string data = report["data_hex"].asString();
  const std::string message = Hex("Signal Segmentation fault (Invalid pointer access)") + "00";
  ASSERT_EQ(data.substr(0, message.size()), message);
  // The call stack follows (a frame count above 0, 8-byte addresses), then
  // the client-state block, which ends with the token and its zero byte.
  EXPECT_NE(data.substr(message.size(), 4), "0000");
  EXPECT_EQ(data.substr(message.size() + 4, 2), "08");
  const std::string tokenEnd = Hex("crash-token") + "00";
  EXPECT_EQ(data.substr(data.size() - tokenEnd.size()), tokenEnd);

  RemoveFile(spool);
  rmdir(folder.c_str());
}

}  // namespace
}  // namespace hlx
