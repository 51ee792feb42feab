// The shutdown's order of destruction, the client state it leaves on a
// quit, and the destructor's saving of the preferences, without a launcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/ClientStages.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "core/threads/ThreadPool.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ClientHarness.h"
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

// The subsystems the client has one class for are its own here (made by the
// client init, the renderer without a device); the stand-ins that log their
// destruction note first which of those are gone by then, so that the log
// is the order in which all of them went. Reading the slots is only sound
// while the record is whole, which the shutdown keeps (it takes each object
// out of its member); the destructor's member-wise destruction allows the
// renderer alone, declared first and so destroyed last.
struct GoneWatch {
  void Note(const char* name) {
    if (app != nullptr) {
      if (wholeRecord) {
        NoteGone("interfaces", Inside(*app).subsystems.interfaces == nullptr);
        NoteGone("world", Inside(*app).subsystems.world == nullptr);
      }
      NoteGone("renderer", Inside(*app).subsystems.renderer == nullptr);
    }
    log.push_back(name);
  }
  void NoteGone(const char* name, bool gone) {
    if (gone && std::find(log.begin(), log.end(), name) == log.end()) log.push_back(name);
  }

  Log log;
  const ClientApplication* app = nullptr;
  bool wholeRecord = true;
};

class LoggedProtocol final : public TickProtocol {
 public:
  explicit LoggedProtocol(GoneWatch& watch) : watch(watch) {}
  ~LoggedProtocol() override { watch.Note("protocol"); }
  void SendWindowFocusState() override {}
  void SendInputState() override {}
  GoneWatch& watch;
};

class LoggedDefinitions final : public TickDefinitions {
 public:
  explicit LoggedDefinitions(GoneWatch& watch) : watch(watch) {}
  ~LoggedDefinitions() override { watch.Note("definitions"); }
  DefinitionManager* Manager() override { return nullptr; }
  void Update() override {}
  DefinitionLoadStatus LoadStatus() const override { return {}; }
  size_t StatCount() const override { return 0; }
  const void* StatEntry(size_t) const override { return nullptr; }
  int32_t VariableType(int32_t) const override { return -1; }
  bool InstallValueFormatter() override { return false; }
  int32_t LoginMusicTrack() const override { return -1; }
  std::string MissingContent() const override { return {}; }
  GoneWatch& watch;
};

class LoggedSound final : public TickSound {
 public:
  explicit LoggedSound(GoneWatch& watch) : watch(watch) {}
  ~LoggedSound() override { watch.Note("sound"); }
  int32_t CurrentMusicTrack() const override { return -1; }
  void PlayLoginMusic(int32_t) override {}
  void SweepSoundCache() override {}
  void OnFocusGained() override {}
  GoneWatch& watch;
};

class TickShutdownTest : public ::testing::Test {
 protected:
  void Populate(ClientApplication& app) {
    watch.app = &app;
    Inside(app).subsystems.definitions = std::make_unique<LoggedDefinitions>(watch);
    Inside(app).subsystems.protocol = std::make_unique<LoggedProtocol>(watch);
    Inside(app).subsystems.sound = std::make_unique<LoggedSound>(watch);
    app.InitClient();  // the interfaces, the world and the chat
    ASSERT_NE(Inside(app).subsystems.interfaces, nullptr);
    ASSERT_NE(Inside(app).subsystems.world, nullptr);
    Inside(app).subsystems.renderer = std::make_unique<ClientSceneRenderer>(
        SceneRendererParts{app, Inside(app).clientMembers, Inside(app).rendering, Inside(app).clientSettings,
                           Inside(app).signInSession, Inside(app).runOptions, ClientWorkersOf(Inside(app).subsystems),
                           ClientModelFilesOf(ClientAssetParts{Inside(app).subsystems, Inside(app).cacheUpdate})});
    Inside(app).clientSettings.graphicsSettings =
        std::make_unique<GraphicsSettings>("Tamberlot", host, features, false);
    ASSERT_TRUE(test::PumpUntil([&] { return Inside(app).clientSettings.graphicsSettings->Loaded(); }));
  }
  std::string Stored(const char* key) {
    return test::RawQueryText(home.Base() + "/Tamberlot/Settings.vcache",
                              std::string("SELECT DATA FROM Config WHERE KEY='") + key + "'");
  }

  test::TempHome home;
  test::TestGraphicsHost host;
  test::TestFeatureSet features;
  ManualClock clock;
  GoneWatch watch;
  Log& log = watch.log;
};

// The shutdown is the boot list taken down: every stage's stop from the last
// stage to the first, then every release the same way; so each subsystem
// goes before the subsystems of the stages it was made after, and the
// launcher hears every phase once, rising.
TEST_F(TickShutdownTest, UsersGoBeforeWhatTheyUse) {
  ThreadPool pool;  // the shutdown stops the application's pool last
  pool.Start(1);
  ClientApplication app(clock);
  app.SetThreadPool(pool);
  Populate(app);
  Inside(app).clientSettings.graphicsSettings->Set(GraphicsSettingId::MaxForegroundFps, 123);
  app.Shutdown();  // no launcher: the phases are only recorded

  const auto& stages = ClientStages::Boot();
  Log halves;
  for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) {
    if (stage->stop.run != nullptr) halves.push_back(std::string("stop ") + stage->name);
  }
  for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) {
    if (stage->release.run != nullptr) halves.push_back(std::string("release ") + stage->name);
  }
  EXPECT_EQ(Inside(app).bootRecord.takenDown, halves);
  EXPECT_NE(std::find(halves.begin(), halves.end(), "stop cache"), halves.end()) << "the workers stop in the list";

  // Each object went before every object of an earlier stage.
  EXPECT_EQ(log, (Log{"interfaces", "protocol", "world", "sound", "renderer", "definitions"}));
  const std::pair<const char*, const char*> madeBy[] = {{"interfaces", "client init"}, {"protocol", "client init"},
                                                        {"world", "client init"},      {"sound", "sound"},
                                                        {"renderer", "renderer"},      {"definitions", "definitions"}};
  auto stageOf = [&](const std::string& object) {
    for (const auto& [name, stage] : madeBy) {
      if (object == name) {
        for (size_t i = 0; i < stages.size(); ++i) {
          if (std::string(stages[i].name) == stage) return i;
        }
      }
    }
    ADD_FAILURE() << object << " has no stage";
    return stages.size();
  };
  for (size_t i = 1; i < log.size(); ++i) {
    EXPECT_GE(stageOf(log[i - 1]), stageOf(log[i])) << log[i - 1] << " went before " << log[i];
  }

  // The phases rise along the list as it is taken down, and every phase the
  // launcher knows is told once, in order.
  int32_t phase = -1;
  for (const bool stop : {true, false}) {
    for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) {
      const StageTeardown& half = stop ? stage->stop : stage->release;
      if (half.run == nullptr) continue;
      EXPECT_GE(half.phase, phase) << (stop ? "stop " : "release ") << stage->name;
      phase = half.phase;
    }
  }
  std::vector<uint8_t> phases;
  for (int32_t p = 0; p <= ClientApplication::kLastShutdownPhase; ++p) {
    if (p != 24) phases.push_back(static_cast<uint8_t>(p));
  }
  EXPECT_EQ(Inside(app).bootRecord.shutdownPhases, phases);

  EXPECT_EQ(Inside(app).clientSettings.graphicsSettings, nullptr);
  EXPECT_EQ(Inside(app).subsystems.definitions, nullptr);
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
    watch.wholeRecord = false;
    Inside(app).clientSettings.graphicsSettings->Set(GraphicsSettingId::MaxForegroundFps, 77);
  }
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(log.back(), "definitions");  // the renderer was still there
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
    Inside(app).clientState.SetDirect(c.state);
    StateLog states;
    Inside(app).clientState.AddObserver(states);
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
    Inside(app).clientState.RemoveObserver(states);
  }
}

}  // namespace
}  // namespace hlx
