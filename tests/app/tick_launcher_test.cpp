// What the launcher hears from the game tick and the shutdown, against the
// fake launcher of tools/fake_launcher, with a real window on the X server
// named by DISPLAY.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "core/threads/ThreadPool.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/LauncherTestApp.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

class LauncherTickApp final : public test::LauncherTestApp {
 public:
  using LauncherTestApp::LauncherTestApp;
  bool StagedBoot() override { return true; }
};

TEST(TickLauncher, LoadingProgressOnChangeThenShutdownStagesAndClose) {
  test::LauncherSession session("7C");
  ASSERT_TRUE(session.Start());
  test::TestPeer& launcher = session.launcher;
  ManualClock clock;
  {
    LauncherTickApp app(clock, session.folder);
    ASSERT_TRUE(session.Init(app));
    app.SetActive(true);
    Inside(app).bootDriver->SetBootComplete(true);
    auto owned = std::make_unique<test::TickTestDefinitions>();
    test::TickTestDefinitions* definitions = owned.get();
    Inside(app).subsystems.definitions = std::move(owned);

    // Load stage 4 with 200 of 1000 bulk items done: 25 + 11 + 6.8, sent once.
    definitions->status = {.loadStage = 4, .bulkLoaders = 1, .bulkItemsDone = 200, .bulkItemsTotal = 1000,
                           .outstandingInitialJobs = 3};
    for (int i = 0; i < 5; ++i) app.Tick(true);
    definitions->status.bulkItemsDone = 1000;
    for (int i = 0; i < 3; ++i) app.Tick(true);
    ASSERT_FALSE(launcher.WaitForRecord([](const Json::Value& r) {
      return test::FromClient(r, 13) && r["payload"] == "428c0000";  // 25 + 45 = 70
    }).isNull());

    app.Shutdown();
    ASSERT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 12); }).isNull());

    std::vector<std::string> progress;
    std::vector<std::string> closing;  // stage messages and the close, in order
    for (const Json::Value& r : launcher.Records()) {
      if (test::FromClient(r, 13)) progress.push_back(r["payload"].asString());
      if (test::FromClient(r, 22) || test::FromClient(r, 12)) {
        closing.push_back(r["type"].asString() + ":" + r["payload"].asString());
      }
    }
    // 3 from the start-up, then 42.8 and 70 from the ticks, each once.
    EXPECT_EQ(progress, (std::vector<std::string>{"40400000", "422b3333", "428c0000"}));
    std::vector<std::string> expected;
    char text[8];
    for (int stage = 0; stage <= 29; ++stage) {
      if (stage == 24) continue;
      std::snprintf(text, sizeof text, "22:%02x", stage);
      expected.push_back(text);
    }
    expected.push_back("12:");
    EXPECT_EQ(closing, expected);
    app.DestroyWindow();
  }
}

}  // namespace
}  // namespace hlx
