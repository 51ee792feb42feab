// The staged boot's stages on their own: the server address and endpoints,
// the order of the stages and their progress reports, where the boot waits
// in this build and that a waiting boot resumes instead of starting over.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ClientApplication.h"
#include "app/GameStateWiring.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/FrameRenderer.h"
#include "app/boot/ServerConnections.h"
#include "app/boot/StartupRecord.h"
#include "app/client/ClientObject.h"
#include "app/client/StateObservers.h"
#include "app/init/ClientInit.h"
#include "app/init/ClientStages.h"
#include "app/init/InitObservers.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/world/WorldWiring.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "core/threads/WorkerRegistry.h"
#include "ops/GameStateOperations.h"
#include "ops/LobbySession.h"
#include "script/vm/ScriptRunner.h"
#include "settings/GraphicsSettings.h"
#include "settings/PlayerSettings.h"
#include "settings/SettingCallbacks.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"

namespace hlx {
namespace {

TEST(BootAddress, ServerAddressReducesToItsHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://game.example:43594/world/", "game.example"},
      {"game.example", "game.example"},
      {"game.example/path:80", "game.example"},
      {"//host:1", "host"},
      {"", ""},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(ReduceToHost(address), host) << address;
}

LauncherParameters Parameters(std::vector<std::string> pairs) {
  ArgumentList list;
  list.texts.push_back("exe");
  for (std::string& text : pairs) list.texts.push_back(std::move(text));
  LauncherParameters parameters;
  ReadLauncherParameters(parameters, list);
  return parameters;
}

TEST(BootAddress, EndpointsAndBaseAddresses) {
  // Environment 1: numbered ports; the lobby's kind adds 5000.
  LauncherParameters numbered = Parameters({"27", "12", "35", "http://h/", "25", "1", "2", "3", "3", "lobby", "38",
                                            "40", "37", "upd", "49", "web", "41", "1001", "42", "1002", "43", "1003",
                                            "44", "1004"});
  ServerEndpoints e = MakeServerEndpoints(numbered, "h");
  EXPECT_EQ(e[kEndpointA].number, 12);
  EXPECT_EQ(e[kEndpointB].host, "lobby");
  EXPECT_EQ(e[kEndpointC].host, "upd");
  EXPECT_EQ(e[kEndpointC].plainPort, 1001);
  EXPECT_EQ(e[kEndpointC].securePort, 1002);
  EXPECT_EQ(e[kEndpointD].host, "web");
  EXPECT_EQ(BuildServerBaseUrl(e[kEndpointA]), "http://h:7012");
  EXPECT_EQ(BuildServerBaseUrl(e[kEndpointB]), "http://lobby:12003");
  EXPECT_EQ(BuildServerBaseUrl(e[kEndpointD]), "http://web:7040");
  // Environment 0: port 80; an "https://" server address: the secure port.
  EXPECT_EQ(BuildServerBaseUrl(MakeServerEndpoints(Parameters({"27", "1", "35", "h", "25", "0"}), "h")[kEndpointA]),
            "http://h:80");
  LauncherParameters secure = Parameters({"27", "1", "35", "https://h:1/", "25", "1", "49", "web", "44", "443"});
  EXPECT_EQ(BuildServerBaseUrl(MakeServerEndpoints(secure, "h")[kEndpointD]), "https://web:443");
  // The local environment fills the empty hosts with the server's host.
  ServerEndpoints local = MakeServerEndpoints(Parameters({"27", "1", "35", "x", "25", "4"}), "srv");
  EXPECT_EQ(local[kEndpointB].host, "srv");
  EXPECT_EQ(local[kEndpointC].host, "srv");
  EXPECT_EQ(local[kEndpointD].host, "srv");
  EXPECT_TRUE(MakeServerEndpoints(Parameters({"27", "1", "35", "x", "25", "1"}), "srv")[kEndpointC].host.empty());
}

// Every subsystem the boot waits for in this build, answering as a test
// wants: the settings host is the settings tests' recording host.
class ReadySubsystems final : public BootSubsystems, public SettingCallbackTargets {
 public:
  BootStep MakeDefinitionManager(CacheManager&, const StartupRecord&) override { return Log(14); }
  BootStep MakeAssetWorkerPool(CacheManager&) override { return Log(15); }
  BootStep SetUpSceneRenderer() override { return Log(16); }
  GraphicsHost* SettingsHost() override { return &host; }
  RenderFeatureSet* RenderPasses() override { return &features; }
  BootStep MakeGpuObjectCache(CacheManager&) override { return Log(17); }
  BootStep PrepareWorld(CacheManager&) override { return Log(18); }
  BootStep InitClient() override { return Log(20); }
  BootStep MakeSoundManager(CacheManager&, GraphicsSettings&) override { return Log(21); }
  SettingCallbackTargets* SettingTargets() override { return this; }
  BootStep SetUpDeveloperConsole() override { return Log(23); }
  const char* Missing(const char*) const override { return "nothing"; }

  SettingsWorld* CurrentWorld() override { return nullptr; }
  SettingsWorldScene* CurrentWorldScene() override { return nullptr; }
  SettingsCamera* ActiveCamera() override { return nullptr; }
  SettingsMusic* Music() override { return nullptr; }
  void SetGlobalDrawDistanceLevel(int) override {}
  void SetFarDistance(float) override {}
  void SetMaterialFlags(bool, bool, bool) override {}
  void ResetMaterialTextureBookkeeping() override {}
  void RebuildTexturedObjects() override {}
  void ReapplySamplers() override {}
  void UseSystemCursor() override {}
  void SetSwapInterval(int) override {}
  void SetSceneEntityHighlight(bool) override {}

  BootStep Log(int32_t stage) {
    stages.push_back(stage);
    return stage == failAt ? BootStep::kFail : BootStep::kDone;
  }
  std::vector<int32_t> stages;
  int32_t failAt = 0;
  test::TestGraphicsHost host;
  test::TestFeatureSet features;
};

class StagedBootTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override {
    WorkerRegistry::Get().StopAll();
    app.reset();
    SDL_Quit();
  }
  void Launch(std::vector<std::string> extra) {
    // Update servers on ports nothing listens on: the worker starts and keeps trying.
    std::vector<std::string> pairs = {"27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"};
    pairs.insert(pairs.end(), extra.begin(), extra.end());
    Inside(*app).bootDriver->parameters = Parameters(pairs);
  }

  test::TempHome home;
  ManualClock clock;
  std::unique_ptr<ClientApplication> app = std::make_unique<ClientApplication>(clock);
};

TEST_F(StagedBootTest, MissingParametersStopTheBootAfterTheJoysticks) {
  Inside(*app).bootDriver->parameters = Parameters({"35", "host"});
  EXPECT_FALSE(app->StagedBoot());
  EXPECT_EQ(Inside(*app).bootRecord.bootProgress, std::vector<float>{6.0f});
  EXPECT_FALSE(Inside(*app).cacheUpdate.startupRecord);
}

TEST_F(StagedBootTest, EveryStageRunsWithTheClientsOwnSubsystems) {
  Launch({});
  SetLogLevel(LogLevel::kDebug);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(app->StagedBoot());
  const std::string console = testing::internal::GetCapturedStdout();
  // Of what the stages make, this build leaves out only the render
  // device's VSync option, and says so at debug level.
  std::vector<std::string> leftOut;
  for (size_t at = console.find("not in this build"); at != std::string::npos;
       at = console.find("not in this build", at + 1)) {
    const size_t start = console.rfind('\n', at);
    leftOut.push_back(console.substr(start == std::string::npos ? 0 : start + 1,
                                     console.find('\n', at) - (start == std::string::npos ? 0 : start + 1)));
  }
  EXPECT_EQ(leftOut, (std::vector<std::string>{"hlxclient: debug: boot stage renderer: not in this build: the render "
                                               "device's VSync option (the \"VSync\" setting sets the swap interval)"}))
      << console;
  EXPECT_TRUE(Inside(*app).bootDriver->BootComplete());
  EXPECT_EQ(Inside(*app).bootRecord.bootWaitStage, "");
  EXPECT_EQ(Inside(*app).bootRecord.bootProgress, (std::vector<float>{6, 7, 10, 11, 12, 16, 17, 18, 21, 24, 25}));
  // Definitions, asset workers, the frame renderer and the settings on it.
  ASSERT_TRUE(Inside(*app).subsystems.definitions);
  EXPECT_NE(app->DefinitionManagerOrNull(), nullptr);
  EXPECT_EQ(Inside(*app).subsystems.definitions->LoadStatus().loadStage, 0);
  EXPECT_TRUE(Inside(*app).subsystems.assets);
  ASSERT_TRUE(Inside(*app).rendering.frameRenderer);
  ASSERT_TRUE(Inside(*app).clientSettings.graphicsSettings);
  EXPECT_TRUE(Inside(*app).itemContainers);
  EXPECT_TRUE(Inside(*app).systemRecord);
  ASSERT_TRUE(Inside(*app).clientSettings.playerSettings);
  EXPECT_TRUE(test::PumpUntil([&] { return Inside(*app).clientSettings.playerSettings->Loaded(); }));
  // What the earlier stages made.
  ASSERT_TRUE(Inside(*app).cacheUpdate.cacheManager);
  ASSERT_TRUE(Inside(*app).cacheUpdate.cacheDownloader);
  ASSERT_TRUE(Inside(*app).cacheUpdate.vs5Worker);
  EXPECT_EQ(Inside(*app).cacheUpdate.startupRecord->clientInformation, StartupRecord::kLocalClientInformation);
  EXPECT_EQ(Inside(*app).cacheUpdate.serverHost, "127.0.0.1");
  EXPECT_EQ(Inside(*app).cacheUpdate.cacheName, "Tamberlot");
  ASSERT_EQ(Inside(*app).cacheUpdate.vs5Handshake.size(), 17u);
  EXPECT_EQ(Inside(*app).cacheUpdate.vs5Handshake[1], 15);
  // The archive table is declared; the texture archives without a device format are level 3.
  EXPECT_EQ(Inside(*app).cacheUpdate.cacheManager->HighestArchiveId(), 57);
  EXPECT_FALSE(Inside(*app).cacheUpdate.cacheManager->IsRelocating()) << "no disk store before the first master index";
  EXPECT_EQ(Inside(*app).cacheUpdate.cacheManager->UpdateErrorLevel(), 0);
  EXPECT_EQ(Inside(*app).cacheUpdate.cacheManager->Archive(52)->Priority->value, 3);
  EXPECT_EQ(Inside(*app).cacheUpdate.cacheManager->Archive(55)->Priority->value, 3);
  for (const ArchiveInfo* archive : Inside(*app).cacheUpdate.cacheDownloader->Archives()) {
    EXPECT_NE(archive->Id, 52u);
    EXPECT_NE(archive->Id, 55u);
  }
  const auto& observers = Inside(*app).clientState.Observers();
  EXPECT_EQ(std::count(observers.begin(), observers.end(), Inside(*app).cacheUpdate.serverConnections.get()), 1)
      << "the server connections observe the client state once";
  // The setting-change callbacks reach the frame renderer.
  const int distance = Inside(*app).clientSettings.graphicsSettings->Value(GraphicsSettingId::DrawDistance);
  Inside(*app).clientSettings.graphicsSettings->Set(GraphicsSettingId::DrawDistance, distance <= 2 ? 3 : 2);
  EXPECT_EQ(Inside(*app).rendering.frameRenderer->FarDistance(), distance <= 2 ? kFarFarDistance : kNearFarDistance);
  // The swap interval followed "VSync" as soon as the settings were read.
  EXPECT_EQ(Inside(*app).rendering.frameRenderer->SwapInterval(),
            Inside(*app).clientSettings.graphicsSettings->Value(GraphicsSettingId::VSync));
}

TEST_F(StagedBootTest, TheClientInitFillsTheOpcodeTableAndRegistersItsObserversInOrder) {
  Launch({});
  const size_t before = Inside(*app).clientState.Observers().size();
  ASSERT_TRUE(app->StagedBoot());
  ASSERT_TRUE(Inside(*app).clientMembers);
  ClientMembers& members = *Inside(*app).clientMembers;
  // The table: 1,549 entries; every core instruction has its operation.
  const ScriptOpcodeTable& table = members.opcodeTable;
  EXPECT_EQ(ScriptOpcodeTable::kOpcodeCount, 1549u);
  int32_t core = 0;
  for (uint16_t opcode = 0; opcode < ScriptOpcodeTable::kOpcodeCount; ++opcode) {
    if (!ScriptOpcodeTable::IsCore(opcode)) continue;
    ++core;
    EXPECT_NE(table.Get(opcode), nullptr) << opcode;
  }
  EXPECT_EQ(core, 38);
  EXPECT_GT(table.RegisteredCount(), 38) << "the library instructions too";
  EXPECT_EQ(table.Get(1549), nullptr);
  // The operations on the game state, bound to the protocol's game state.
  for (ScriptOp op : {ScriptOp::SendByteRequest, ScriptOp::SetChatModes, ScriptOp::AddFriend,
                      ScriptOp::AddIgnoredName, ScriptOp::GetChatMessageById}) {
    EXPECT_NE(table.Get(static_cast<uint16_t>(op)), nullptr) << static_cast<int>(op);
  }
  if (Inside(*app).gameProtocol.protocolClient) {
    EXPECT_EQ(BoundGameStateHosts().game, &Inside(*app).gameProtocol.protocolClient->gameState);
  }
  // The runner runs on that table, with the script cache of the init.
  ASSERT_TRUE(members.scriptRunner);
  EXPECT_EQ(members.scriptContext.scriptCache, members.scriptCache.get());
  EXPECT_EQ(members.scriptRunner->FreeCount(), ScriptRunner::kStateCount);
  // Its context reaches the stores of domains 0 and 2 and the error reports.
  EXPECT_EQ(Inside(*app).variableDomains.Domains().size(), 7u);
  ASSERT_NE(members.scriptContext.playerVariables, nullptr);
  EXPECT_EQ(members.scriptContext.playerVariables, Inside(*app).variableDomains.Store(0));
  EXPECT_EQ(members.scriptContext.clientVariables, Inside(*app).variableDomains.Store(2));
  ASSERT_NE(members.scriptContext.serverVariables, nullptr) << "the application's server-decided variables";
  EXPECT_EQ(members.scriptContext.serverVariables, Inside(*app).variableDomains.Store(6));
  ASSERT_NE(members.scriptContext.memberGroup, nullptr);
  EXPECT_EQ(members.scriptContext.memberGroup->Variables(), nullptr) << "no player group before the world";
  EXPECT_NE(Inside(*app).variableDomains.Store(9), nullptr);
  EXPECT_NE(members.scriptContext.reports, nullptr);
  // The game state's packets reach the application's records.
  ASSERT_TRUE(Inside(*app).gameProtocol.protocolClient);
  const GameState& state = Inside(*app).gameProtocol.protocolClient->gameState;
  ASSERT_TRUE(members.gameStateWiring);
  EXPECT_EQ(state.containers, &members.gameStateWiring->containers);
  EXPECT_EQ(state.variables, &members.gameStateWiring->variables);
  EXPECT_EQ(state.definitions, members.gameDefinitions.get());
  EXPECT_EQ(state.huffman, members.huffman.get());
  EXPECT_TRUE(members.playerState);

  // The observers follow the ones registered before, in construction order:
  // the last one made hears of a change first.
  const auto& observers = Inside(*app).clientState.Observers();
  // The interface runtime registers last of the client init, so that it
  // hears of the login screen before the client object asks whether its
  // interface is set; the developer console, made at a later stage, follows.
  ASSERT_EQ(observers.size(), before + members.observers.size() + 3) << "the server connections come first";
  EXPECT_TRUE(std::equal(members.observers.begin(), members.observers.end(),
                         observers.end() - members.observers.size() - 2));
  EXPECT_EQ(*(observers.end() - 2), static_cast<ClientStateObserver*>(Inside(*app).subsystems.interfaces.get()));
  // The input report is the init's first object, the client object its second.
  EXPECT_EQ(members.observers.front(), static_cast<ClientStateObserver*>(Inside(*app).gameProtocol.inputReport.get()));
  EXPECT_EQ(members.observers[1], members.clientObject.get());
  // The pooled text list is the last of the numbered objects; the two
  // entity tables (players, then NPCs), the client's world with its scenes
  // and the scene's location cells, made with them, follow it, and the timed
  // objects' observer, made with the effects, comes last.
  EXPECT_EQ(*(members.observers.end() - 6), static_cast<ClientStateObserver*>(members.pooledTexts.get()));
  EXPECT_EQ(*(members.observers.end() - 5), static_cast<ClientStateObserver*>(&members.entities->playerTable));
  EXPECT_EQ(*(members.observers.end() - 4), static_cast<ClientStateObserver*>(&members.entities->npcTable));
  EXPECT_EQ(*(members.observers.end() - 3), static_cast<ClientStateObserver*>(members.world.get()));
  EXPECT_EQ(*(members.observers.end() - 2), static_cast<ClientStateObserver*>(members.locations.get()));
  EXPECT_EQ(members.observers.back(), static_cast<ClientStateObserver*>(members.timedObjectObserver.get()));
  members.valueHolder->value = 7;
  members.lobbySession->stage = 3;
  app->SetClientState(ClientState::kLoginScreen);
  EXPECT_EQ(members.valueHolder->value, 0);
  EXPECT_EQ(members.lobbySession->stage, 0);
  EXPECT_EQ(members.gameSelector, 1) << "game row 0 is this game";

  // Released, they are off the client state.
  app->ReleaseClientMembers();
  EXPECT_EQ(Inside(*app).clientState.Observers().size(), before + 2);
  EXPECT_EQ(state.containers, nullptr);
  EXPECT_EQ(state.variables, nullptr);
  EXPECT_EQ(state.definitions, nullptr);
  EXPECT_EQ(state.huffman, nullptr);
  EXPECT_EQ(Inside(*app).variableDomains.Store(0), nullptr);
  EXPECT_EQ(Inside(*app).variableDomains.Store(6), nullptr);
  EXPECT_EQ(Inside(*app).variableDomains.Store(9), nullptr);
}

TEST(ClientInit, GameSelectorOfEachGameRow) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {3, 2}, {1, 0}, {2, 0}, {4, 0}};
  for (const auto& [game, selector] : cases) EXPECT_EQ(GameSelectorFor(game), selector) << game;
}

TEST_F(StagedBootTest, ErrorPagesUseTheLauncherWebAddress) {
  Launch({"40", "https://web.example/base"});
  app->StagedBoot();
  EXPECT_EQ(Inside(*app).runOptions.webBaseAddress, "https://web.example/base");
  EXPECT_EQ(ErrorPageAddress(Inside(*app).runOptions.webBaseAddress, "vs5connect"),
            "https://web.example/base/error_game_vs5connect.ws");
}

TEST_F(StagedBootTest, TheClientStateSetsTheBackgroundDownloadAllowance) {
  Launch({});
  app->StagedBoot();
  ASSERT_TRUE(Inside(*app).cacheUpdate.cacheDownloader);
  Inside(*app).clientHost.SetPrefetchAllowance(0, false);
  EXPECT_EQ(Inside(*app).cacheUpdate.cacheDownloader->Limit(), 0);
  Inside(*app).clientHost.SetPrefetchAllowance(500, true);
  EXPECT_EQ(Inside(*app).cacheUpdate.cacheDownloader->Limit(), 500);
}

// The configuration host and the update key are settings of the
// application, with the built-in values as defaults.
TEST(ServerSettings, ConfigurationHostAndUpdateKeyComeFromTheEnvironment) {
  ManualClock clock;
  test::ScopedVariable host(ClientApplication::kConfigHostVariable, std::nullopt);
  test::ScopedVariable key(ClientApplication::kUpdateKeyVariable, std::nullopt);
  {
    ClientApplication app(clock);
    EXPECT_EQ(Inside(app).bootDriver->webHost, BootDriver::kDefaultWebHost);
    EXPECT_EQ(Inside(app).cacheUpdate.updateKey.Modulus(), Vs5PublicKey::Default().Modulus());
    EXPECT_EQ(Inside(app).cacheUpdate.updateKey.Exponent(), Vs5PublicKey::Default().Exponent());
  }
  host.Set("127.0.0.1:8080");
  key.Set("00c0ffee:010001");
  {
    ClientApplication app(clock);
    EXPECT_EQ(Inside(app).bootDriver->ConfigAddress(0), "http://127.0.0.1:8080/l=0/jav_config.ws?binaryType=4");
    EXPECT_EQ(Inside(app).cacheUpdate.updateKey.Modulus(), (std::vector<uint8_t>{0xC0, 0xFF, 0xEE}));
    EXPECT_EQ(Inside(app).cacheUpdate.updateKey.Exponent(), (std::vector<uint8_t>{0x01, 0x00, 0x01}));
  }
  // A key that does not read keeps the built-in one.
  for (const char* bad : {"c0ffee", "c0ffee:", "xyz:01", ":01"}) {
    key.Set(bad);
    ClientApplication app(clock);
    EXPECT_EQ(Inside(app).cacheUpdate.updateKey.Modulus(), Vs5PublicKey::Default().Modulus()) << bad;
  }
}

TEST_F(StagedBootTest, CacheNameTakesTheLauncherSuffix) {
  Launch({"33", "beta"});
  app->StagedBoot();
  EXPECT_EQ(Inside(*app).cacheUpdate.cacheName, "Tamberlot-beta");
}

TEST_F(StagedBootTest, EveryStageInOrderWhenTheSubsystemsExist) {
  Launch({});
  auto owned = std::make_unique<ReadySubsystems>();
  ReadySubsystems& subsystems = *owned;
  Inside(*app).bootSubsystems = std::move(owned);
  EXPECT_TRUE(app->StagedBoot());
  // The sound manager comes before the client init, whose objects play
  // through it and so go before it in the shutdown.
  EXPECT_EQ(subsystems.stages, (std::vector<int32_t>{14, 15, 16, 17, 18, 21, 20, 23}));
  EXPECT_EQ(Inside(*app).bootRecord.bootProgress, (std::vector<float>{6, 7, 10, 11, 12, 16, 17, 18, 21, 25}));
  EXPECT_TRUE(Inside(*app).bootDriver->BootComplete());
  EXPECT_EQ(Inside(*app).bootRecord.bootWaitStage, "");
  EXPECT_TRUE(Inside(*app).clientSettings.graphicsSettings);
  ASSERT_TRUE(Inside(*app).clientSettings.playerSettings);
  EXPECT_TRUE(test::PumpUntil([&] { return Inside(*app).clientSettings.playerSettings->Loaded(); }));
}

TEST_F(StagedBootTest, FailedConsoleSetUpLeavesTheBootIncomplete) {
  Launch({});
  auto owned = std::make_unique<ReadySubsystems>();
  owned->failAt = 23;
  Inside(*app).bootSubsystems = std::move(owned);
  EXPECT_FALSE(app->StagedBoot());
  EXPECT_FALSE(Inside(*app).bootDriver->BootComplete());
  EXPECT_EQ(Inside(*app).bootRecord.bootProgress.back(), 21.0f) << "the launcher hears 21 before the console is made";
}

// The boot list and the init list each name what every stage reads from the
// stages before it; the client's own lists keep that order, and a list with
// two dependent stages swapped does not start: it stops before its first
// stage with a message naming both, and nothing is made.
TEST_F(StagedBootTest, TheStageListsKeepTheirNeedsInOrderAndASwappedListDoesNotStart) {
  EXPECT_EQ(CheckStageOrder(ClientStages::Boot()), "");
  EXPECT_EQ(CheckStageOrder(ClientStages::Init()), "");
  struct Swap {
    const char* earlier;
    const char* later;
  };
  // Each pair: the later stage needs the earlier one.
  const Swap bootSwaps[] = {{"graphics settings", "sound"}, {"cache", "definitions"}, {"client init", "console"}};
  for (const Swap& swap : bootSwaps) {
    std::array<BootStage, ClientStages::kBootStageCount> stages = ClientStages::Boot();
    auto at = [&](const char* name) {
      return std::find_if(stages.begin(), stages.end(), [&](const BootStage& s) { return std::string(s.name) == name; });
    };
    ASSERT_NE(at(swap.earlier), stages.end()) << swap.earlier;
    ASSERT_NE(at(swap.later), stages.end()) << swap.later;
    std::iter_swap(at(swap.earlier), at(swap.later));
    const std::string wrong = CheckStageOrder(stages);
    EXPECT_NE(wrong.find(std::string("\"") + swap.earlier + "\""), std::string::npos) << wrong;
    EXPECT_NE(wrong.find(std::string("\"") + swap.later + "\""), std::string::npos) << wrong;
  }
  const Swap initSwaps[] = {{"input", "variables"}, {"interfaces", "entity overlays"}, {"members", "sign-in"}};
  for (const Swap& swap : initSwaps) {
    std::array<ClientInitStage, ClientStages::kInitStageCount> stages = ClientStages::Init();
    auto at = [&](const char* name) {
      return std::find_if(stages.begin(), stages.end(),
                          [&](const ClientInitStage& s) { return std::string(s.name) == name; });
    };
    ASSERT_NE(at(swap.earlier), stages.end()) << swap.earlier;
    ASSERT_NE(at(swap.later), stages.end()) << swap.later;
    std::iter_swap(at(swap.earlier), at(swap.later));
    const std::string wrong = CheckStageOrder(stages);
    EXPECT_NE(wrong.find(std::string("\"") + swap.earlier + "\""), std::string::npos) << wrong;
    EXPECT_NE(wrong.find(std::string("\"") + swap.later + "\""), std::string::npos) << wrong;
  }

  // The boot itself, given the swapped list, stops at its start.
  Launch({});
  std::array<BootStage, ClientStages::kBootStageCount> swapped = ClientStages::Boot();
  std::swap(swapped[3], swapped[4]);  // the definitions before the cache they read
  testing::internal::CaptureStdout();
  EXPECT_FALSE(app->RunBootStages(swapped));
  const std::string errors = testing::internal::GetCapturedStdout();
  EXPECT_NE(errors.find("the boot cannot start: stage \"definitions\" needs \"cache\", which comes after it"),
            std::string::npos)
      << errors;
  EXPECT_TRUE(Inside(*app).bootRecord.bootProgress.empty()) << "no stage ran";
  EXPECT_FALSE(Inside(*app).cacheUpdate.startupRecord);
  EXPECT_FALSE(Inside(*app).bootDriver->BootComplete());
}

// The init's release runs the stages' releases in the reverse order of the
// making: what a later stage bound to an earlier stage's objects is undone
// first, so that after the release no host, slot or domain points into the
// members, and a second init binds everything afresh.
TEST_F(StagedBootTest, TheClientInitIsReleasedInTheReverseOfItsMaking) {
  Launch({});
  ASSERT_TRUE(app->StagedBoot());
  ASSERT_TRUE(Inside(*app).clientMembers);
  EXPECT_NE(Inside(*app).worldHolders.firstEntityList, nullptr);
  EXPECT_TRUE(Inside(*app).subsystems.interfaces);
  app->ReleaseClientMembers();
  EXPECT_FALSE(Inside(*app).subsystems.interfaces) << "the interfaces, made late, go";
  EXPECT_EQ(Inside(*app).worldHolders.firstEntityList, nullptr);
  EXPECT_EQ(Inside(*app).clientMembers->entities, nullptr);
  EXPECT_EQ(Inside(*app).clientMembers->scriptRunner, nullptr);
  EXPECT_EQ(Inside(*app).clientMembers->clientObject, nullptr) << "the first stage's objects go last";
  EXPECT_TRUE(Inside(*app).clientMembers->observers.empty());
  ASSERT_TRUE(Inside(*app).gameProtocol.protocolClient);
  EXPECT_EQ(Inside(*app).gameProtocol.protocolClient->entities.timedObjects, nullptr);
  EXPECT_EQ(Inside(*app).gameProtocol.protocolClient->gameState.entities, nullptr);
  // Made again over the same application: every stage binds anew.
  app->InitClient();
  ASSERT_TRUE(Inside(*app).clientMembers);
  EXPECT_EQ(Inside(*app).worldHolders.firstEntityList, &Inside(*app).clientMembers->entities->playerTable);
  EXPECT_EQ(Inside(*app).gameProtocol.protocolClient->entities.timedObjects,
            &Inside(*app).clientMembers->world->timedObjects);
  EXPECT_TRUE(Inside(*app).subsystems.interfaces);
}

}  // namespace
}  // namespace hlx
