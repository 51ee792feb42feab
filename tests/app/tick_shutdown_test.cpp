// The shutdown's order of destruction, the client state it leaves on a
// quit, and the destructor's saving of the preferences, without a launcher.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ClientApplication.h"
#include "core/threads/ThreadPool.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ManualClock.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"

namespace hlx {
namespace {

using Log = std::vector<std::string>;

class StateLog final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override { changes.push_back({oldState, newState}); }
  std::vector<std::pair<int32_t, int32_t>> changes;
};

class LoggedRenderer final : public TickRenderer {
 public:
  explicit LoggedRenderer(Log& log) : log(log) {}
  ~LoggedRenderer() override { log.push_back("renderer"); }
  void Update() override {}
  int32_t ViewportWidth() const override { return 0; }
  int32_t ViewportHeight() const override { return 0; }
  Log& log;
};

class LoggedWorld final : public TickWorld {
 public:
  explicit LoggedWorld(Log& log) : log(log) {}
  ~LoggedWorld() override { log.push_back("world"); }
  void UpdateEntities(uint32_t, uint32_t) override {}
  bool PreparingTargetArea() const override { return false; }
  void UpdateTargetArea(uint32_t) override {}
  Log& log;
};

class LoggedInterfaces final : public TickInterfaces {
 public:
  explicit LoggedInterfaces(Log& log) : log(log) {}
  ~LoggedInterfaces() override { log.push_back("interfaces"); }
  void ProcessTree(bool) override {}
  void RunHooks() override {}
  bool MenuNeedsRebuild() const override { return false; }
  void ClearTextLayouts(bool) override {}
  void UpdateMenu() override {}
  void ApplyComponentChanges() override {}
  bool DrawFrame(int32_t, int32_t) override { return false; }
  bool CoversWindow() const override { return true; }
  Log& log;
};

class LoggedDefinitions final : public TickDefinitions {
 public:
  explicit LoggedDefinitions(Log& log) : log(log) {}
  ~LoggedDefinitions() override { log.push_back("definitions"); }
  void Update() override {}
  DefinitionLoadStatus LoadStatus() const override { return {}; }
  size_t StatCount() const override { return 0; }
  const void* StatEntry(size_t) const override { return nullptr; }
  int32_t VariableType(int32_t) const override { return -1; }
  bool InstallValueFormatter() override { return false; }
  int32_t LoginMusicTrack() const override { return -1; }
  std::string MissingContent() const override { return {}; }
  Log& log;
};

class LoggedSound final : public TickSound {
 public:
  explicit LoggedSound(Log& log) : log(log) {}
  ~LoggedSound() override { log.push_back("sound"); }
  int32_t CurrentMusicTrack() const override { return -1; }
  void PlayLoginMusic(int32_t) override {}
  void SweepSoundCache() override {}
  void OnFocusGained() override {}
  Log& log;
};

class TickShutdownTest : public ::testing::Test {
 protected:
  void Populate(ClientApplication& app) {
    app.subsystems.renderer = std::make_unique<LoggedRenderer>(log);
    app.subsystems.definitions = std::make_unique<LoggedDefinitions>(log);
    app.subsystems.world = std::make_unique<LoggedWorld>(log);
    app.subsystems.interfaces = std::make_unique<LoggedInterfaces>(log);
    app.subsystems.sound = std::make_unique<LoggedSound>(log);
    app.graphicsSettings = std::make_unique<GraphicsSettings>("Tamberlot", host, features, false);
    ASSERT_TRUE(test::PumpUntil([&] { return app.graphicsSettings->Loaded(); }));
  }
  std::string Stored(const char* key) {
    return test::RawQueryText(home.Base() + "/Tamberlot/Settings.vcache",
                              std::string("SELECT DATA FROM Config WHERE KEY='") + key + "'");
  }

  test::TempHome home;
  test::TestGraphicsHost host;
  test::TestFeatureSet features;
  ManualClock clock;
  Log log;
};

TEST_F(TickShutdownTest, UsersGoBeforeWhatTheyUse) {
  ThreadPool pool;  // the shutdown stops the application's pool last
  pool.Start(1);
  ClientApplication app(clock);
  app.SetThreadPool(pool);
  Populate(app);
  app.graphicsSettings->Set(GraphicsSettingId::MaxForegroundFps, 123);
  app.Shutdown();  // no launcher: the stages go unreported and nothing else changes
  EXPECT_EQ(log, (Log{"interfaces", "world", "definitions", "renderer", "sound"}));
  EXPECT_EQ(app.graphicsSettings, nullptr);
  EXPECT_EQ(app.subsystems.definitions, nullptr);
  EXPECT_EQ(Stored("MaxForegroundFps"), "123");
}

// The process-wide pool is not the client's: after its shutdown, work
// posted there by whoever comes next (a token request, another client)
// still runs instead of being dropped unrun.
TEST_F(TickShutdownTest, WorkPostedToTheProcessPoolAfterAShutdownStillRuns) {
  {
    ClientApplication app(clock);
    app.Shutdown();
  }
  std::future<int> answer = ThreadPool::Get().Post([] { return 7; });
  EXPECT_EQ(answer.get(), 7);
}

TEST_F(TickShutdownTest, TheDestructorAloneStillSavesAndDestroysEverything) {
  {
    ClientApplication app(clock);
    Populate(app);
    app.graphicsSettings->Set(GraphicsSettingId::MaxForegroundFps, 77);
  }
  EXPECT_EQ(log.size(), 5u);
  EXPECT_EQ(log.back(), "renderer");  // the definitions went before it
  EXPECT_EQ(Stored("MaxForegroundFps"), "77");
}

TEST_F(TickShutdownTest, AQuitLeavesTheWorldButNeverShowsTheLoginScreenDuringStartUp) {
  struct Case {
    int32_t state;
    std::vector<std::pair<int32_t, int32_t>> changes;
  };
  const Case cases[] = {
      {ClientState::kStartup, {}},
      {ClientState::kDefinitionsLoaded, {}},
      {ClientState::kLoginScreen, {}},
      {ClientState::kInGame, {{ClientState::kInGame, ClientState::kLoginScreen}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ThreadPool pool;
    pool.Start(1);
    ClientApplication app(clock);
    app.SetThreadPool(pool);
    app.clientState.SetDirect(c.state);
    StateLog states;
    app.clientState.AddObserver(states);
    testing::internal::CaptureStdout();
    app.Shutdown();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(states.changes, c.changes);
    EXPECT_NE(console.find("hlxclient: shutting down in client state " + std::to_string(c.state) + "\n"),
              std::string::npos)
        << console;
    if (c.changes.empty()) {
      EXPECT_EQ(console.find("client state " + std::to_string(c.state) + " ->"), std::string::npos) << console;
    }
    app.clientState.RemoveObserver(states);
  }
}

}  // namespace
}  // namespace hlx
