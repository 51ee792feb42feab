// The whole client as a launcher starts it: the fake launcher of
// tools/fake_launcher attached through its pipes, the launcher
// configuration named by the "tb-launch" argument, the local servers of
// tools/localgame over a cache that tools/defgen fills with everything the
// definition manager loads (client scripts among it). The client boots
// through every stage, loads its definitions, reaches the login screen and,
// closed, shuts down telling the launcher each shutdown stage.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/ClientProcess.h"
#include "tests/app/LauncherTestApp.h"
#include "tests/net/TestPeer.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

constexpr int kBootSeconds = 240;  // a sanitizer build under a shared Xvfb is slow

// The definitions cache, made once per test program.
const std::string& DefinitionsCache() {
  static test::ScratchFolder root;
  static const std::string dir = [] {
    const std::string out = root.Path() + "/cache";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                                "/tools/defgen/defgen.py cache --manager --seed 3 --out " + out + " > " + out +
                                ".log 2>&1";
    return std::system(command.c_str()) == 0 ? out : std::string();
  }();
  return dir;
}

// The index of the first output line holding text, or -1.
int LineOf(const std::string& output, const std::string& text) {
  int index = 0;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (output.compare(start, end - start, text) == 0 ||
        output.substr(start, end - start).find(text) != std::string::npos) {
      return index;
    }
    start = end + 1;
    ++index;
  }
  return -1;
}

TEST(ClientEndToEnd, BootsEveryStageLoadsTheDefinitionsReachesTheLoginScreenAndShutsDownCleanly) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  ASSERT_FALSE(DefinitionsCache().empty()) << "defgen failed";
  test::ScratchFolder logs;
  test::ScratchFolder home;
  test::TestPeer servers;
  ASSERT_TRUE(servers.Start("localgame/localgame.py", {"--cache", DefinitionsCache(), "--logs", logs.Path()}));

  // The client looks for its pipes in /tmp/; a name of this process keeps them apart.
  char id[16];
  std::snprintf(id, sizeof id, "%X", static_cast<unsigned>(0x6000000 + getpid()));
  test::TestPeer launcher;
  ASSERT_TRUE(launcher.Start("fake_launcher/fake_launcher.py", {"--dir", "/tmp", "--id", id, "--log",
                                                                logs.Path() + "/launcher.jsonl", "--control",
                                                                logs.Path() + "/control.jsonl"}));

  setenv("HLX_DEBUG", "1", 1);
  test::ClientProcess client;
  ASSERT_TRUE(client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient",
                           {"launcher", id, servers.Ready()["launch"].asString()}, home.Path()));
  unsetenv("HLX_DEBUG");
  ASSERT_TRUE(client.WaitForLine("client state 1 -> 10", kBootSeconds)) << client.Output();
  const std::string output = client.Output();

  // Every stage, in order, then the definitions, then the client states.
  int previous = -1;
  for (int stage = 1; stage <= 25; ++stage) {
    const int line = LineOf(output, "debug: boot stage " + std::to_string(stage) + " done");
    ASSERT_GT(line, previous) << "stage " << stage << "\n" << output;
    previous = line;
  }
  EXPECT_EQ(LineOf(output, "boot complete") + 1, previous) << "the last stage marks the boot complete";
  EXPECT_GE(LineOf(output, "script opcode table: 1549 entries, "), 0) << output;
  EXPECT_GE(LineOf(output, "script variable domains: 7 registered"), 0) << output;
  const int definitionsReady = LineOf(output, "definitions: state 4");
  const int loaded = LineOf(output, "client state 0 -> 1");
  const int loginScreen = LineOf(output, "client state 1 -> 10");
  EXPECT_GT(definitionsReady, previous) << output;
  EXPECT_GT(loaded, definitionsReady) << output;
  EXPECT_GT(loginScreen, loaded) << output;

  // The launcher heard every boot report and, with the login screen, that the window is shown.
  EXPECT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 3); }).isNull());
  std::vector<std::string> progress;
  for (const Json::Value& r : launcher.Records()) {
    if (test::FromClient(r, 13)) progress.push_back(r["payload"].asString());
  }
  const std::vector<std::string> boot = {"40400000", "40c00000", "40e00000", "41200000", "41300000", "41400000",
                                         "41800000", "41880000", "41900000", "41a80000", "41c80000"};
  ASSERT_GE(progress.size(), boot.size());
  EXPECT_EQ(std::vector<std::string>(progress.begin(), progress.begin() + boot.size()), boot);

  // Closed (as a desktop session closes it): a clean exit, every shutdown stage told once, in order.
  EXPECT_TRUE(client.Stop()) << "status " << client.ExitStatus() << "\n" << client.Output();
  launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 12); });
  std::vector<int> stages;
  for (const Json::Value& r : launcher.Records()) {
    if (test::FromClient(r, 22)) stages.push_back(std::stoi(r["payload"].asString(), nullptr, 16));
  }
  ASSERT_FALSE(stages.empty());
  for (size_t i = 1; i < stages.size(); ++i) EXPECT_LT(stages[i - 1], stages[i]);
  EXPECT_EQ(stages.front(), 0);
  EXPECT_EQ(stages.back(), 29);
  EXPECT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 12); }).isNull())
      << "the connection closes with the closing message";
  launcher.Stop();
  servers.Stop();
}

}  // namespace
}  // namespace hlx
