// The application's launcher port against the fake launcher, with the pipes
// where the launcher puts them: directly under /tmp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/ClientApplication.h"
#include "app/ClientLauncherPort.h"
#include "tests/app/ManualClock.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

// Both processes meet through one identifier: the script gets it as text, Connect as a number, and
// the pipe's name must match both. After that the traffic is checked each way, a window message
// out and a close request in.
TEST(ClientLauncherPortTest, ConnectsUnderTmpAndHandsCloseRequestsToTheMainThread) {
  // An identifier of this process keeps parallel runs apart.
  const uint64_t id = 0xC0DE00000000ull + static_cast<uint64_t>(getpid());
  char idText[32];
  // Upper-case hexadecimal without prefix or padding: process 4660 (0x1234) gives C0DE00001234.
  std::snprintf(idText, sizeof idText, "%llX", static_cast<unsigned long long>(id));
  // mkdtemp overwrites the six X in place, so the template must be a writable string.
  std::string dir = (std::filesystem::temp_directory_path() / "launcher-port-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  test::TestPeer launcher;
  ASSERT_TRUE(launcher.Start("fake_launcher/fake_launcher.py", {"--dir", "/tmp", "--id", idText, "--log",
                                                                dir + "/log.jsonl", "--control", dir + "/control.jsonl"}));

  ManualClock clock;
  ClientApplication application(clock);
  {
    // The inner scope destroys the port before the launcher is stopped.
    ClientLauncherPort port(application);
    ASSERT_TRUE(port.Connect(id));
    ASSERT_NE(port.Connection(), nullptr);
    EXPECT_EQ(port.Connection()->ReadPipePath(), "/tmp/TB2LauncherConnection_" + std::string(idText) + "_o");
    port.OnWindowShown();
    const Json::Value shown = launcher.WaitForRecord(
        [](const Json::Value& r) { return r["dir"] == "from_client" && r["type"] == 3; });
    EXPECT_EQ(shown["raw"].asString(), "040000030001");

    std::ofstream(dir + "/control.jsonl", std::ios::app) << R"({"cmd": "close"})" << "\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop drains the queue on this thread until the flag is set; the deadline turns a lost
    // request into a failed expectation instead of a hang.
    while (!application.quitBeforeActivation && std::chrono::steady_clock::now() < deadline) {
      application.DrainMainThreadQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(application.quitBeforeActivation);
  }
  EXPECT_TRUE(launcher.Stop());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hlx
