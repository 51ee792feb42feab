// The developer console in the booted client: made at its boot stage, opened
// by the console key through the input sink, fed typed keys, its command
// tables following the client state, a line run by the game tick, Tab
// completion, and its history kept in the settings store across runs.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/boot/StartupRecord.h"
#include "app/init/ClientInit.h"
#include "app/input/InputSink.h"
#include "core/threads/WorkerRegistry.h"
#include "settings/ConsoleHistory.h"
#include "settings/GraphicsSettings.h"
#include "settings/SettingsStore.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

std::vector<std::string> Pairs() {
  return {"27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"};
}

LauncherParameters Parameters(std::vector<std::string> pairs) {
  ArgumentList list;
  list.texts.push_back("exe");
  for (std::string& text : pairs) list.texts.push_back(std::move(text));
  LauncherParameters parameters;
  ReadLauncherParameters(parameters, list);
  return parameters;
}

class DeveloperConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override {
    WorkerRegistry::Get().StopAll();
    app.reset();
    SDL_Quit();
  }
  void Boot(std::vector<std::string> pairs = Pairs()) {
    app = std::make_unique<ClientApplication>(clock);
    Inside(*app).bootDriver->parameters = Parameters(std::move(pairs));
    ASSERT_TRUE(app->StagedBoot());
    ASSERT_TRUE(Inside(*app).developerConsole);
  }
  void Type(const std::string& text) {
    for (char c : text) Inside(*app).inputSink.OnTextInput(static_cast<unsigned char>(c));
  }
  void Key(int32_t key) {
    Inside(*app).inputSink.OnKeyDown(key);
    Inside(*app).inputSink.OnKeyUp(key);
  }
  // Alt and the console key, as the event loop hands them over.
  void ConsoleKey() {
    GlobalList::Set(SDLK_LALT, true);
    Inside(*app).inputSink.OnKeyDown(kConsoleKeyCode);
    Inside(*app).inputSink.OnKeyUp(kConsoleKeyCode);
    GlobalList::Set(SDLK_LALT, false);
    app->DrainMainThreadQueue();
  }

  test::TempHome home;
  ManualClock clock;
  std::unique_ptr<ClientApplication> app;
};

TEST_F(DeveloperConsoleTest, OpensWithItsKeyRunsACommandCompletesAndKeepsItsHistory) {
  Boot();
  GameDeveloperConsole& console = Inside(*app).developerConsole->console;
  EXPECT_EQ(console.title.rfind("Build: 917:1/", 0), 0u);
  const auto& observers = Inside(*app).clientState.Observers();
  EXPECT_EQ(std::count(observers.begin(), observers.end(), Inside(*app).developerConsole.get()), 1);
  if (Inside(*app).gameProtocol.protocolClient) {
    EXPECT_EQ(Inside(*app).gameProtocol.protocolClient->gameState.console, Inside(*app).developerConsole.get());
  }

  // The login screen's command tables.
  app->SetClientState(10);
  EXPECT_NE(console.registry.Find("displayfps"), nullptr);
  EXPECT_NE(console.registry.Find("setlobby"), nullptr) << "a local deployment has the login commands";

  // Closed, typed keys pass by; the console key opens it.
  Type("x");
  EXPECT_FALSE(console.IsOpen());
  ConsoleKey();
  ASSERT_TRUE(console.IsOpen());
  EXPECT_EQ(console.Output().front().text.rfind("This is the developer console.", 0), 0u);
  Type("cls");
  EXPECT_EQ(console.input.text, "cls");
  Key(SDLK_RETURN);
  EXPECT_TRUE(console.input.text.empty());
  Inside(*app).developerConsole->Tick();
  EXPECT_TRUE(console.Output().empty()) << "cls ran";

  Type("displayf");
  Key(SDLK_TAB);
  Inside(*app).developerConsole->Tick();
  EXPECT_EQ(console.input.text, "displayfps");
  ASSERT_TRUE(console.matches);
  Key(SDLK_ESCAPE);
  EXPECT_FALSE(console.matches);

  // Closing saves the history into the console's settings node.
  ConsoleKey();
  EXPECT_FALSE(console.IsOpen());
  EXPECT_FALSE(console.historyChanged);
  const std::string game = Inside(*app).cacheUpdate.startupRecord->game->Title;
  WorkerRegistry::Get().StopAll();
  app.reset();

  SettingsStore node;
  node.Init(game, SettingsStore::kUserKind, kConsoleHistoryTable);
  EXPECT_EQ(ReadConsoleHistory(node), std::vector<std::string>{"cls"});

  // The next run reads it when the console first opens.
  Boot();
  ConsoleKey();
  EXPECT_EQ(Inside(*app).developerConsole->console.history.entries, std::vector<std::string>{"cls"});
}

TEST_F(DeveloperConsoleTest, ServerCommandsRunOnlyFromTheAllowList) {
  Boot();
  app->SetClientState(10);
  ClientConsole& client = *Inside(*app).developerConsole;
  client.ExecuteCommand(String(std::string_view("env-getvar HOME")));
  client.ExecuteCommand(String(std::string_view("include /etc/passwd")));
  EXPECT_EQ(client.console.refusedServerLines, 2u);
  EXPECT_TRUE(client.console.Output().empty());
  client.ExecuteCommand(String(std::string_view("displayfps")));
  EXPECT_EQ(client.overlays->visible, 1);
}

// The server's console commands reach the console only from the protocol's
// backlog, taken once per game tick: each runs once, refused names never.
TEST_F(DeveloperConsoleTest, ServerCommandsAreTakenFromTheBacklogOncePerTick) {
  Boot();
  app->SetClientState(10);
  ASSERT_TRUE(Inside(*app).gameProtocol.protocolClient);
  ClientConsole& client = *Inside(*app).developerConsole;
  ConsoleCommandBacklog& kept = Inside(*app).gameProtocol.protocolClient->gameState.consoleCommands;
  kept.Push("displayfps");
  kept.Push("env-getvar HOME");
  EXPECT_EQ(client.overlays->visible, 0);
  app->Tick(true);
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(client.overlays->visible, 1) << "displayfps ran once";
  EXPECT_EQ(client.console.refusedServerLines, 1u);
  app->Tick(true);
  EXPECT_EQ(client.overlays->visible, 1) << "nothing runs a second time";
  EXPECT_EQ(client.console.refusedServerLines, 1u);
}

// The graphics settings load in the background and are applied in whichever
// tick their read is answered, which a loaded machine can put after the
// server's first commands: a load that leaves the diagnostics setting as it
// was leaves the overlays as a display command left them, whether it comes
// before the command or after it. A real change of the setting still decides.
TEST_F(DeveloperConsoleTest, TheSettingsLoadKeepsWhatADisplayCommandShowed) {
  for (const bool loadFirst : {true, false}) {
    SCOPED_TRACE(loadFirst ? "the load before the command" : "the load after the command");
    Boot();
    app->SetClientState(10);
    ASSERT_TRUE(Inside(*app).clientSettings.graphicsSettings);
    GraphicsSettings& settings = *Inside(*app).clientSettings.graphicsSettings;
    ClientConsole& client = *Inside(*app).developerConsole;
    ASSERT_FALSE(settings.Loaded()) << "the boot leaves the settings' answer to the next pump";
    ASSERT_EQ(settings.Value(GraphicsSettingId::Diagnostics), 0);
    const auto load = [&settings] {
      settings.Store().WaitLoaded();
      return settings.Loaded();
    };
    if (loadFirst) {
      ASSERT_TRUE(load());
    }
    client.ExecuteCommand(String(std::string_view("displayfps")));
    EXPECT_EQ(client.overlays->visible, 1);
    if (!loadFirst) {
      ASSERT_TRUE(load());
    }
    EXPECT_EQ(settings.Value(GraphicsSettingId::Diagnostics), 0);
    EXPECT_EQ(client.overlays->visible, 1) << "the load changed no setting";

    settings.Set(GraphicsSettingId::Diagnostics, 1);
    EXPECT_EQ(client.overlays->visible, 1);
    client.ExecuteCommand(String(std::string_view("displayfps")));
    EXPECT_EQ(client.overlays->visible, 0);
    settings.Set(GraphicsSettingId::Diagnostics, 0);
    EXPECT_EQ(client.overlays->visible, 0);
    settings.Set(GraphicsSettingId::Diagnostics, 1);
    EXPECT_EQ(client.overlays->visible, 1) << "the setting's change shows the column again";
    settings.Set(GraphicsSettingId::Diagnostics, 0);  // the next case starts from the stored 0
    EXPECT_EQ(client.overlays->visible, 0);
    WorkerRegistry::Get().StopAll();
    app.reset();
  }
}

// The console's direct login hands the credentials to the session's sign-in,
// which can then repeat the login; the password shows up nowhere.
TEST_F(DeveloperConsoleTest, DirectLoginHoldsTheCredentialsInTheSignInOnly) {
  Boot();
  app->SetClientState(10);
  ASSERT_TRUE(Inside(*app).signInSession.signIn);
  GameDeveloperConsole& console = Inside(*app).developerConsole->console;
  ConsoleKey();
  Type("directlogin someone hunter2");
  Key(SDLK_RETURN);
  Inside(*app).developerConsole->Tick();
  EXPECT_EQ(console.Output().front().text, "Attempting direct login as: someone");
  // The sign-in now holds them: its repeat names the user, not the lack of
  // an earlier attempt.
  ::testing::internal::CaptureStdout();
  Inside(*app).signInSession.signIn->DirectLogin();
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Attempting direct login as: someone"), std::string::npos) << said;
  EXPECT_EQ(said.find("hunter2"), std::string::npos);
  for (const auto& line : console.Output()) EXPECT_EQ(line.text.find("hunter2"), std::string::npos);
  for (const auto& entry : console.history.entries) EXPECT_EQ(entry.find("hunter2"), std::string::npos);
  for (const auto& [key, value] : Inside(*app).signInSession.loginValues)
    EXPECT_EQ(value.find("hunter2"), std::string::npos) << key;
}

// The login commands change the client's own state, or say plainly that
// this client has none to change.
TEST_F(DeveloperConsoleTest, LoginCommandsChangeTheClientOrSaySo) {
  Boot();
  app->SetClientState(10);
  ASSERT_TRUE(Inside(*app).signInSession.loginController);
  GameDeveloperConsole& console = Inside(*app).developerConsole->console;
  console.ExecuteLine("setlobby 25 alpha", false, nullptr, -1);
  EXPECT_EQ(console.Output().front().text, "Lobby server now node 25 on alpha");
  EXPECT_EQ(Inside(*app).signInSession.lobbyAddress.host, "alpha.tamberlot.com");
  EXPECT_EQ(Inside(*app).signInSession.lobbyAddress.port, 41124);
  EXPECT_EQ(Inside(*app).signInSession.lobbyAddress.alternatePort, 51124);
  EXPECT_EQ(Inside(*app).cacheUpdate.endpoints[kEndpointB].number, 1124);
  EXPECT_EQ(Inside(*app).cacheUpdate.endpoints[kEndpointB].host, "alpha.tamberlot.com");

  EXPECT_FALSE(Inside(*app).signInSession.loginController->otlEnabled);
  console.ExecuteLine("enabledesktopsso", false, nullptr, -1);
  EXPECT_EQ(console.Output().front().text, "Enabled OTL on Desktop");
  EXPECT_TRUE(Inside(*app).signInSession.loginController->otlEnabled);

  console.ExecuteLine("disableautoworldselect", false, nullptr, -1);
  EXPECT_EQ(console.Output().front().text, "Auto world select disabled");
  EXPECT_TRUE(Inside(*app).signInSession.loginController->autoWorldSelectDisabled);
}

// On the production servers the console stays shut for player sessions
// (kinds 7 and 8) whose local player has no access, and the staff commands
// come only with an access level above 1: the session kind is the sign-in's,
// the access level the one the world login gave the local player.
TEST_F(DeveloperConsoleTest, ProductionGateFollowsTheSessionKindAndTheLocalPlayersAccess) {
  std::vector<std::string> pairs = Pairs();
  pairs[std::find(pairs.begin(), pairs.end(), "25") - pairs.begin() + 1] = "0";
  Boot(pairs);
  ASSERT_EQ(Inside(*app).developerConsole->DeploymentMode(), 0);
  ASSERT_TRUE(Inside(*app).gameProtocol.protocolClient && Inside(*app).signInSession.loginController);
  ClientConsole& client = *Inside(*app).developerConsole;
  GameDeveloperConsole& console = client.console;
  constexpr int32_t kNoPlayer = -2;
  const struct {
    int32_t variant, access;
    bool opens, staff;
  } cases[] = {
      {0, kNoPlayer, true, false}, {7, kNoPlayer, false, false}, {8, 0, false, false},
      {7, 1, true, false},         {8, 2, true, true},           {0, 2, true, true},
  };
  for (const auto& c : cases) {
    ClientSignIn::Options options;
    options.variantCode = c.variant;
    Inside(*app).signInSession.signIn =
        std::make_unique<ClientSignIn>(*Inside(*app).signInSession.loginController, Inside(*app).loginHost, options);
    if (Inside(*app).clientMembers)
      Inside(*app).clientMembers->scriptContext.signIn = Inside(*app).signInSession.signIn.get();
    if (c.access == kNoPlayer) {
      Inside(*app).gameProtocol.protocolClient->localPlayer.reset();
    } else {
      Inside(*app).loginHost.StartLocalPlayer(5, c.access);
    }
    app->SetClientState(10);
    app->SetClientState(30);
    EXPECT_NE(console.registry.Find("getcamerapos"), nullptr);
    EXPECT_EQ(console.registry.Find("getclientvarp") != nullptr, c.staff) << c.variant << " " << c.access;
    EXPECT_EQ(console.registry.Find("copydevicetoken") != nullptr, c.staff) << c.variant << " " << c.access;
    client.Toggle();
    EXPECT_EQ(console.IsOpen(), c.opens) << c.variant << " " << c.access;
    if (console.IsOpen()) client.Toggle();
  }
  // This client holds no device token: the command says so and claims no copy.
  console.ExecuteLine("copydevicetoken", false, nullptr, -1);
  EXPECT_EQ(console.Output().front().text, "No device token in this client");
  // Without the video subsystem SDL has no clipboard, and the host says so.
  EXPECT_FALSE(client.SetClipboardText("text"));
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The overlay column of the booted client: the four overlays in order, hidden
// until the diagnostics setting or a display command shows it, and sampled
// on the game tick.
TEST_F(DeveloperConsoleTest, OverlaysFollowTheDiagnosticsSettingAndTheTick) {
  Boot();
  ClientConsole& client = *Inside(*app).developerConsole;
  DebugOverlayManager& overlays = *client.overlays;
  ASSERT_EQ(overlays.overlays.size(), 4u);
  const int32_t kinds[] = {DebugOverlay::kFrameRate, DebugOverlay::kMemory, DebugOverlay::kDiskCache,
                           DebugOverlay::kConnectionStatus};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(overlays.overlays[i]->kind, kinds[i]);
  EXPECT_EQ(overlays.overlays[3]->enabled, 0) << "the connection overlay starts hidden";
  EXPECT_EQ(overlays.visible, 0);
  client.ApplyDiagnostics(1);
  EXPECT_EQ(overlays.visible, 1);
  EXPECT_EQ(overlays.expandable, 0);
  EXPECT_EQ(OverlayGraphsEnabled, 1);
  if (Inside(*app).clientSettings.graphicsSettings) {
    Inside(*app).clientSettings.graphicsSettings->Set(GraphicsSettingId::Diagnostics, 1);
    EXPECT_EQ(overlays.visible, 1);
    Inside(*app).clientSettings.graphicsSettings->Set(GraphicsSettingId::Diagnostics, 0);
    EXPECT_EQ(overlays.visible, 0) << "the setting's change applies the same rule";
  }
  // Ten game ticks sample the connection overlay's counters once.
  auto& connection = static_cast<ConnectionStatusOverlay&>(*overlays.overlays[3]);
  for (int i = 0; i < 10; ++i) app->Tick(true);
  EXPECT_EQ(connection.tickCount, 10);
  client.DrawOverlays(nullptr);  // no surface yet: nothing drawn
  EXPECT_EQ(overlays.surface, nullptr);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A virtual game controller's buttons, through SDL's events and the input
// sink: Back opens and closes the console, the d-pad recalls history, and
// buttons without a console event do nothing to it.
TEST_F(DeveloperConsoleTest, ControllerButtonsOpenRecallAndComplete) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
  Boot();
  app->SetClientState(10);
  GameDeveloperConsole& console = Inside(*app).developerConsole->console;
  console.LoadHistory({"first", "second"});
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  ASSERT_NE(stick, nullptr);
  auto press = [&](SDL_GameControllerButton button) {
    for (Uint8 state : {Uint8{1}, Uint8{0}}) {
      SDL_JoystickSetVirtualButton(stick, button, state);
      SDL_JoystickUpdate();
      SDL_Event event;
      while (SDL_PollEvent(&event)) Inside(*app).inputSink.HandleEvent(event);
    }
  };
  press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_FALSE(console.IsOpen());
  EXPECT_TRUE(console.input.text.empty()) << "a closed console takes no recall";
  press(SDL_CONTROLLER_BUTTON_BACK);
  ASSERT_TRUE(console.IsOpen());
  press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_EQ(console.input.text, "second");
  press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_EQ(console.input.text, "first");
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(console.input.text, "second");
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(console.input.text, "second");
  press(SDL_CONTROLLER_BUTTON_BACK);
  EXPECT_FALSE(console.IsOpen());
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(device);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace hlx
