// The game tick's order of steps on a client application without a window:
// the boot gate, the client-state stages, the loading message while the
// definitions wait, the deferred close, the error page and the frame caps.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/client/ScheduledVariables.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "cache/CacheManager.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/support/CacheManagerPeers.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// The client application with the two things a test must decide: whether
// the staged boot has finished (it counts its calls instead of building a
// client) and whether the disk cache is being moved.
class TickApp final : public ClientApplication {
 public:
  explicit TickApp(SteadyClock& clock) : ClientApplication(clock) {}
  // The return value does not end the boot step: it is called again on each tick until a test
  // marks the boot driver complete.
  bool StagedBoot() override {
    ++boots;
    return true;
  }
  // While this is true, a close request is put off and retried instead of stopping the
  // application.
  bool DiskCacheRelocating() const override { return relocating; }

  int boots = 0;
  bool relocating = false;
};

// Keeps each change as an old and new pair in the order of arrival, so a test can check the whole
// path and not just the last state.
class StateLog final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override { changes.push_back({oldState, newState}); }
  std::vector<std::pair<int32_t, int32_t>> changes;
};

class TickGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<test::TickTestDefinitions>();
    // The raw pointer is taken before ownership moves into the application, and lets the tests
    // change what the definitions report between ticks.
    definitions = owned.get();
    Inside(app).subsystems.definitions = std::move(owned);
    Inside(app).clientState.AddObserver(states);
    // Activation comes before any close request, because closing an application that was never
    // active takes a different path, tested further down.
    app.SetActive(true);
  }

  // Declared before the application, which holds a reference to it, and so destroyed after it.
  // Time stands still unless a test advances it.
  ManualClock clock;
  TickApp app{clock};
  test::TickTestDefinitions* definitions = nullptr;
  StateLog states;
};

TEST_F(TickGameTest, BeforeTheBootOnlyTheCloseRetryAndTheBootStepRun) {
  // The definitions already report the loaded stage, so only the boot gate can be what keeps the
  // state at start-up and the update count at zero.
  definitions->status.loadStage = 4;
  Inside(app).shell.closeDeferred = true;
  app.Tick(true);
  app.Tick(true);
  EXPECT_EQ(app.boots, 2);
  EXPECT_FALSE(app.running);  // the pending close went through
  EXPECT_EQ(definitions->updates, 0);
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kStartup);

  // From here the tick passes the gate, and the definitions get their first update.
  Inside(app).bootDriver->SetBootComplete(true);
  app.Tick(true);
  EXPECT_EQ(app.boots, 2);  // the boot step is over
  EXPECT_EQ(definitions->updates, 1);
}

// Follows the start-up one tick at a time. Definitions count as loaded only at stage 4 with no
// bulk loader at work; the next tick then builds the stat table and moves to state 1, and the one
// after moves to state 10.
TEST_F(TickGameTest, StateMovesToOneThenTenOnceDefinitionsAreLoaded) {
  Inside(app).bootDriver->SetBootComplete(true);
  Inside(app).tickState.friendNotices.push_back({0, "Old", -1});  // long expired
  definitions->status.loadStage = 3;
  app.Tick(true);
  definitions->status.loadStage = 4;
  definitions->status.bulkLoaders = 1;  // a bulk loader still works
  app.Tick(true);
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kStartup);
  // The stat table is built from the definitions, so it must not exist while a loader may still be
  // changing them.
  EXPECT_EQ(Inside(app).tickState.statTable, nullptr);

  definitions->status.bulkLoaders = 0;
  app.Tick(true);
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kDefinitionsLoaded);
  ASSERT_NE(Inside(app).tickState.statTable, nullptr);
  ASSERT_EQ(Inside(app).tickState.statTable->size(), 3u);
  // The record points to the definition entry itself and not to a copy; level 1 and experience 0
  // are the starting values.
  EXPECT_EQ((*Inside(app).tickState.statTable)[2].definition, definitions->StatEntry(2));
  EXPECT_EQ((*Inside(app).tickState.statTable)[2].level, 1);
  EXPECT_EQ((*Inside(app).tickState.statTable)[2].experience, 0);
  app.Tick(true);
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreen);
  // The start-up states skip the friend notices; the login screen posts them.
  EXPECT_EQ(Inside(app).tickState.friendNotices.size(), 1u);
  // The move to the login screen happened during the previous tick, so this is the first tick that
  // starts in that state and drops the expired notice.
  app.Tick(true);
  EXPECT_TRUE(Inside(app).tickState.friendNotices.empty());
  EXPECT_EQ(states.changes, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 10}}));
  EXPECT_EQ(definitions->formatterInstalls, 1);  // installed once, on the first login-screen tick
}

TEST_F(TickGameTest, MissingDefinitionsAreSaidOnceOnTheConsoleAndInTheLoadingMessage) {
  Inside(app).bootDriver->SetBootComplete(true);
  definitions->status.loadStage = 3;
  app.Tick(true);
  EXPECT_TRUE(Inside(app).loadingMessage.empty()) << "nothing is known to be missing yet";
  definitions->missing = "13, 57";
  // Output is captured across two ticks while the message is expected once, so a repeat on the
  // second tick fails the exact comparison.
  testing::internal::CaptureStdout();
  app.Tick(true);
  app.Tick(true);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, std::string("hlxclient: ") + ClientApplication::kMissingContentMessage + "13, 57\n");
  EXPECT_EQ(Inside(app).loadingMessage, std::string(ClientApplication::kMissingContentMessage) + "13, 57");
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kStartup);
}

// Drives a local cache manager until one group comes back without data, then checks that the tick
// turns the manager's failure count into the overlay's message.
TEST_F(TickGameTest, GroupsThatFailToDownloadAreTheLoadingMessageWhileTheDefinitionsWait) {
  const std::string folder = test::FixtureFolder(
      "tickcache", {{"cache", "--out", "{out}/c", "--archives", "2", "--seed", "7", "--set-archive", "2:groups=2-2"}});
  ASSERT_FALSE(folder.empty());
  Inside(app).bootDriver->SetBootComplete(true);
  definitions->status.loadStage = 3;
  // Creates the client members, among them the overlay looked up on the next line. They are
  // released again at the end of the test.
  app.InitClient();
  LoadingOverlay* overlay = ClientLoadingOverlay(app);
  ASSERT_NE(overlay, nullptr);
  auto disk = std::make_shared<test::MemoryStoreRows>();
  test::LocalUpdatePeer* peer = nullptr;
  test::MemoryCacheStore* store = nullptr;
  // Also fills in peer and store, which are null until this call and are used from here on to play
  // the server's and the disk's part.
  Inside(app).cacheUpdate.cacheManager = test::MakeLocalCacheManager(folder + "/c", disk, peer, store);
  CacheManager& manager = *Inside(app).cacheUpdate.cacheManager;
  manager.Tick();
  manager.OnMasterIndex(peer->MasterEntries());
  const ArchiveInfo& archive = *manager.Archive(2);
  const int32_t group = (*peer->ArchiveEntry(2))["groups"][0]["id"].asInt();
  // From now on the peer answers this group of archive 2 with no data, which the manager counts as
  // a failed download.
  peer->answerEmpty.insert({2, group});
  SharedByteArray bytes;
  // The request reaches the peer only after the store has answered and the manager has ticked. The
  // limit of six rounds makes a request that never arrives fail the next assertion instead of
  // looping forever.
  for (int round = 0; round < 6 && peer->groupRequests.empty(); ++round) {
    manager.RequestGroupBytes(bytes, archive, static_cast<uint32_t>(group), kPriorityLevels[0]);
    store->Answer();
    manager.Tick();
    peer->Serve(manager);
  }
  ASSERT_EQ(peer->groupRequests.size(), 1u);
  // Delivers the empty answer if it is still pending, so the failure is known before the tick
  // composes its message.
  peer->Serve(manager);
  app.Tick(true);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kCodeGameData);
  EXPECT_EQ(overlay->Message(),
            "Game data: 1 group failed to download (last: archive 2, status 1); 1 asked for again, 0 given up");
  // Loaded (without it): the message goes.
  definitions->status.loadStage = 4;
  // The failed group has not been repaired; the message goes because the definitions no longer
  // wait.
  app.Tick(true);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kNoMessage);
  app.ReleaseClientMembers();
}

TEST_F(TickGameTest, CloseDuringACacheMoveWaitsForTheMove) {
  Inside(app).bootDriver->SetBootComplete(true);
  app.relocating = true;
  // Deactivating is the close request. With the cache being moved it sets only the deferred flag,
  // and later ticks try the close again until the move is over.
  app.SetActive(false);
  EXPECT_TRUE(app.running);
  EXPECT_TRUE(Inside(app).shell.closeDeferred);
  app.Tick(true);
  app.Tick(true);
  EXPECT_TRUE(app.running);  // retried each tick, still moving
  app.relocating = false;
  app.Tick(true);
  EXPECT_FALSE(app.running);
}

TEST_F(TickGameTest, CloseBeforeActivationIsRemembered) {
  // A second application is needed because the fixture's own was activated in SetUp.
  TickApp fresh(clock);
  fresh.SetActive(false);
  EXPECT_TRUE(Inside(fresh).shell.quitBeforeActivation);
  EXPECT_TRUE(Inside(fresh).shell.closeDeferred);
  EXPECT_FALSE(fresh.running);
}

TEST_F(TickGameTest, TickCachesAndTimedRecordsAgeOnTheLoginScreen) {
  Inside(app).bootDriver->SetBootComplete(true);
  definitions->status.loadStage = 4;
  app.Tick(true);
  app.Tick(true);
  ASSERT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreen);
  // The two entries differ only in who holds them. The test keeps a reference to the first object,
  // while the second belongs to the cache alone and is swept once it has aged.
  Inside(app).tickState.tickCaches[0] = std::make_unique<AgeSweptCache<int64_t, void>>();
  auto held = std::make_shared<int>(7);
  Inside(app).tickState.tickCaches[0]->Insert(1, held);
  Inside(app).tickState.tickCaches[0]->Insert(2, std::make_shared<int>(8));
  // The loop runs 500 ticks, so a record due after one tick expires and one due after 1000 stays.
  Inside(app).tickState.timedRecords.push_back({app.ticksRun + 1, "soon"});
  Inside(app).tickState.timedRecords.push_back({app.ticksRun + 1000, "later"});
  for (int i = 0; i < 500; ++i) {
    app.Tick(true);
    app.ticksRun += 1;  // what the frame loop counts after each tick
  }
  EXPECT_TRUE(Inside(app).tickState.tickCaches[0]->Contains(1));
  EXPECT_FALSE(Inside(app).tickState.tickCaches[0]->Contains(2));
  ASSERT_EQ(Inside(app).tickState.timedRecords.size(), 1u);
  EXPECT_EQ(Inside(app).tickState.timedRecords[0].text, "later");
  // The stamp is taken during the tick and the count rises afterwards. After the last pass the
  // stamp is therefore one behind.
  EXPECT_EQ(Inside(app).tickState.changeTracker.tickStamp, app.ticksRun - 1);
}

TEST_F(TickGameTest, CommittedServerVariablesSetTheClientFlagsAndTheChangeRing) {
  Inside(app).bootDriver->SetBootComplete(true);
  definitions->status.loadStage = 4;
  // Pairs of variable id and type. Id 9 is left out, which shows that a change reaches the ring
  // without a listed type.
  definitions->variableTypes = {{7, 5}, {8, 6}};
  app.Tick(true);
  app.Tick(true);
  ASSERT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreen);
  ServerVariableDefinition flagOn;
  flagOn.id = 7;
  ServerVariableDefinition flagOff;
  flagOff.id = 8;
  ServerVariableDefinition plain;
  plain.id = 9;
  TypedValue three;
  three.SetInt(3);
  TypedValue zero;
  zero.SetInt(0);
  Inside(app).serverVariables.SetServerValue(flagOn, three);
  Inside(app).serverVariables.SetServerValue(flagOff, zero);
  Inside(app).serverVariables.SetServerValue(plain, three);
  // Time has to move before the frame begins, so that the frame clock is later than the moment the
  // three values were set.
  clock.AdvanceMs(20);
  FrameTimer::Begin(clock);  // the frame clock the commit compares with
  app.Tick(true);
  EXPECT_TRUE(Inside(app).tickState.clientFlags[0]);
  EXPECT_TRUE(Inside(app).tickState.clientFlags[1]);
  ASSERT_EQ(Inside(app).tickState.changeTracker.variableCounter, 3u);
  std::vector<int32_t> ring(Inside(app).tickState.changeTracker.variableIds.begin(),
                            Inside(app).tickState.changeTracker.variableIds.begin() + 3);
  // Sorted because the order in which the three changes are committed is not part of what is
  // tested.
  std::sort(ring.begin(), ring.end());
  EXPECT_EQ(ring, (std::vector<int32_t>{7, 8, 9}));
  app.Tick(true);
  EXPECT_EQ(Inside(app).tickState.changeTracker.variableCounter, 3u);  // each change is raised once
}

TEST_F(TickGameTest, ChangingWorldEndsInALostConnectionUnlessTheLoginGoesOn) {
  Inside(app).bootDriver->SetBootComplete(true);
  ASSERT_NE(Inside(app).signInSession.loginController, nullptr);
  for (int32_t result : {-3, 2, 15, 5, -1}) {
    // Set again for each result, since the round before may have ended in the lost connection
    // state.
    Inside(app).clientState.SetDirect(ClientState::kChangingWorld);
    Inside(app).signInSession.loginController->worldResult = result;
    app.Tick(true);
    // Results -3, 2 and 15 leave the login going on; 5 and -1 stand for the results that end it.
    const bool keeps = result == -3 || result == 2 || result == 15;
    EXPECT_EQ(Inside(app).clientState.Get(), keeps ? ClientState::kChangingWorld : ClientState::kConnectionLost)
        << result;
  }
}

TEST_F(TickGameTest, TheStartUpMarkerLivesFromInitUntilTheSecondFrame) {
  EXPECT_FALSE(Inside(app).shell.startupMarker);
  ASSERT_TRUE(app.OnInit(InitParams{}));
  EXPECT_TRUE(Inside(app).shell.startupMarker);
  Inside(app).bootDriver->SetBootComplete(true);
  // The marker depends on the number of presented frames and not on ticks: a tick at one frame
  // keeps it, a tick at two clears it.
  app.framesPresented = 1;
  app.Tick(true);
  EXPECT_TRUE(Inside(app).shell.startupMarker);
  app.framesPresented = 2;
  app.Tick(true);
  EXPECT_FALSE(Inside(app).shell.startupMarker);
}

// A reset answers true only when there are records to reset. A missing table and an empty one both
// answer false, and a filled one goes back to level 1 with no experience.
TEST_F(TickGameTest, TheClientHostResetsTheStatTable) {
  EXPECT_FALSE(Inside(app).clientHost.ResetStatTable()) << "no table yet";
  Inside(app).tickState.statTable = std::make_unique<StatTable>(2);
  EXPECT_TRUE(Inside(app).clientHost.ResetStatTable());
  (*Inside(app).tickState.statTable)[0].experience = 50;
  (*Inside(app).tickState.statTable)[0].level = 7;
  (*Inside(app).tickState.statTable)[1].currentLevel = 3;
  EXPECT_TRUE(Inside(app).clientHost.ResetStatTable());
  for (const StatRecord& record : *Inside(app).tickState.statTable) {
    EXPECT_EQ(record.experience, 0);
    EXPECT_EQ(record.level, 1);
    EXPECT_EQ(record.currentLevel, 1);
  }
  Inside(app).tickState.statTable->clear();
  EXPECT_FALSE(Inside(app).clientHost.ResetStatTable()) << "an empty table";
}

// Replaces the browser with a script that writes each address to a log, so that tests can count
// the pages opened without opening any.
class TickErrorPageTest : public TickGameTest {
 protected:
  void SetUp() override {
    TickGameTest::SetUp();
    // mkdtemp writes the final name over the six X characters, so it needs the string's own
    // writable buffer, and folder is copied only after it succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "tick-errorpage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    // Set in this process's environment, from which the opener script inherits the path of its
    // log.
    setenv("RECORDING_OPENER_LOG", (folder + "/opened.txt").c_str(), 1);
    Inside(app).runOptions.browserOpener = std::string(HLX_SOURCE_DIR) + "/tools/recording_opener/recording_opener.sh";
  }
  // Runs after a failed test too, so neither the variable nor the folder is left behind for the
  // next one.
  void TearDown() override {
    unsetenv("RECORDING_OPENER_LOG");
    std::filesystem::remove_all(folder);
  }
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    // If no page was opened the file does not exist, the stream fails and the list stays empty.
    std::ifstream in(folder + "/opened.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string folder;
};

TEST_F(TickErrorPageTest, OpensOncePerRunAndRequestsTheClose) {
  Inside(app).runOptions.webBaseAddress = "https://web.example/base";
  app.OpenErrorPage("sessionexpired");
  EXPECT_FALSE(app.running);
  // The first page has already requested the close, so this call opens nothing and the log keeps
  // one line. The address is the base, "/error_game_", the code and ".ws".
  app.OpenErrorPage("vs5connect");
  EXPECT_EQ(Opened(), (std::vector<std::string>{"https://web.example/base/error_game_sessionexpired.ws"}));
}

// Here running is still true after the first page, because the close is deferred. The second page
// must be held back all the same, so looking at running alone would not be enough.
TEST_F(TickErrorPageTest, AClosePendingOnACacheMoveAlsoStopsFurtherPages) {
  app.relocating = true;
  app.OpenErrorPage("vs5connect_outofdate");
  EXPECT_TRUE(Inside(app).shell.closeDeferred);
  EXPECT_TRUE(app.running);
  app.OpenErrorPage("vs5connect_full");
  EXPECT_EQ(Opened(), (std::vector<std::string>{"http://www.tamberlot.com/error_game_vs5connect_outofdate.ws"}));
}

TEST(TickFrameCaps, CopiedFromTheGraphicsSettings) {
  // The home folder, host and features are declared before the application, which owns the
  // settings, and so outlive them.
  test::TempHome home;
  test::TestGraphicsHost host;
  test::TestFeatureSet features;
  ManualClock clock;
  TickApp app(clock);
  Inside(app).bootDriver->SetBootComplete(true);
  Inside(app).clientSettings.graphicsSettings = std::make_unique<GraphicsSettings>("Tamberlot", host, features, false);
  // Loading finishes some time after construction, so the test waits before it sets values.
  ASSERT_TRUE(test::PumpUntil([&] { return Inside(app).clientSettings.graphicsSettings->Loaded(); }));
  struct Case {
    int foreground;
    int background;
    uint32_t foregroundCap;
    uint32_t backgroundCap;
  };
  // A setting of 300 means no cap and is copied as 0, while 299 is copied unchanged. The first two
  // cases swap the values, so each cap is tested on both sides of the limit.
  for (const Case& c : std::vector<Case>{{300, 299, 0, 299}, {299, 300, 299, 0}, {60, 5, 60, 5}}) {
    Inside(app).clientSettings.graphicsSettings->Set(GraphicsSettingId::MaxForegroundFps, c.foreground);
    Inside(app).clientSettings.graphicsSettings->Set(GraphicsSettingId::MaxBackgroundFps, c.background);
    app.Tick(true);
    EXPECT_EQ(app.maxForegroundFps, c.foregroundCap) << c.foreground;
    EXPECT_EQ(app.maxBackgroundFps, c.backgroundCap) << c.background;
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The player's variable changes the server scheduled reach the player's
// store once due and once their definitions are loaded, each told to the
// store's change callbacks and the change ring once.
TEST_F(TickGameTest, DueScheduledChangesReachThePlayersVariablesAndTheChangeRing) {
  Inside(app).bootDriver->SetBootComplete(true);
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers);
  ASSERT_TRUE(Inside(app).gameProtocol.protocolClient);
  // Lives in the test body while the game state only points to it, so the client members have to
  // be released before the body ends.
  test::TestDefinitions loaded;  // the definitions as the game state reads them, loaded
  Inside(app).gameProtocol.protocolClient->gameState.definitions = &loaded;
  ScheduledVariables& player = *Inside(app).clientMembers->playerVariables;
  std::vector<int32_t> told;
  player.changeCallbacks.push_back([&told](int32_t id) { told.push_back(id); });
  // The manual clock gives fixed due times: ids 12 and 13 come due 100 ms from now, and 130 was
  // due 1 ms ago.
  const int64_t now = static_cast<int64_t>(clock.NowMs());
  player.Schedule(12, VariableValue::Int(5), now + 100, true);
  player.Schedule(13, VariableValue::Int(6), now + 100, true);
  player.Schedule(130, VariableValue::Int(7), now - 1, true);  // no definition of 130: it waits

  app.Tick(true);
  EXPECT_TRUE(told.empty()) << "not due yet";
  // 101 ms take the clock past the due time of 12 and 13, which are then applied in the order they
  // were scheduled.
  clock.AdvanceMs(101);
  app.Tick(true);
  EXPECT_EQ(told, (std::vector<int32_t>{12, 13}));
  ASSERT_EQ(Inside(app).tickState.changeTracker.variableCounter, 2u);
  EXPECT_EQ(Inside(app).tickState.changeTracker.variableIds[0], 12);
  EXPECT_EQ(Inside(app).tickState.changeTracker.variableIds[1], 13);
  // Applied changes leave the schedule. 130 stays although its time has passed, because it still
  // has no definition.
  ASSERT_EQ(player.schedule.size(), 1u);
  EXPECT_EQ(player.schedule[0].id, 130);
  // What scripts and the game state read of the player's variables.
  VariableStorage* scripts = Inside(app).variableDomains.Store(0);
  ASSERT_NE(scripts, nullptr);
  // Reads the values through the store registered for domain 0, which shows that the scheduled
  // changes and the scripts meet in the same store.
  EXPECT_EQ(TypedValueAsInt(scripts->GetValue(*loaded.FindVariable(0, 12))), 5);
  EXPECT_EQ(TypedValueAsInt(scripts->GetValue(*loaded.FindVariable(0, 13))), 6);
  app.Tick(true);
  EXPECT_EQ(told.size(), 2u) << "each change is applied once";
  // Must come before the locals go out of scope: the game state points to loaded, and the change
  // callback refers to told.
  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
