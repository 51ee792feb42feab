// The developer console's commands in the booted client, one table: each
// line typed in a client state, what it prints and what it changed in the
// client's own objects (the login controller and its stored values, the
// token record, the process environment, the console's output, the cache
// manager, the camera system, the diagnostic and entity overlays, the local
// player) or read from the GL driver.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/login/OAuthTokens.h"
#include "cache/CacheManager.h"
#include "camera/CameraSystem.h"
#include "core/threads/WorkerRegistry.h"
#include "interface/menu/EntityOverlay.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ManualClock.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

LauncherParameters LocalParameters() {
  ArgumentList list;
  list.texts = {"exe", "27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"};
  LauncherParameters parameters;
  ReadLauncherParameters(parameters, list);
  return parameters;
}

class ConsoleClientCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // No launcher token unless a row gives one (an earlier client of the
    // same program may have left its own).
    OAuthTokens::Instance().accessToken.clear();
    ASSERT_EQ(SDL_Init(0), 0);
    app = std::make_unique<ClientApplication>(clock);
    Inside(*app).bootDriver->parameters = LocalParameters();
    ASSERT_TRUE(app->StagedBoot());
    ASSERT_TRUE(Inside(*app).developerConsole && Inside(*app).signInSession.loginController &&
                Inside(*app).clientMembers);
  }
  void TearDown() override {
    OAuthTokens::Instance().accessToken.clear();
    WorkerRegistry::Get().StopAll();
    app.reset();
    SDL_Quit();
  }
  GameDeveloperConsole& Console() { return Inside(*app).developerConsole->console; }
  std::vector<std::string> Run(const std::string& line) {
    const size_t before = Console().Output().size();
    Console().ExecuteLine(line, false, nullptr, -1);
    std::vector<std::string> printed;
    // The output keeps the newest line first; a line that emptied it printed nothing.
    const size_t after = Console().Output().size();
    for (size_t i = after > before ? after - before : 0; i-- > 0;) printed.push_back(Console().Output()[i].text);
    return printed;
  }
  int32_t NewestLevel() { return Console().Output().empty() ? -1 : Console().Output().front().level; }

  test::TempHome home;
  ManualClock clock;
  std::unique_ptr<ClientApplication> app;
};

// What the renderer command prints for the GL context that is current (the
// backend line alone without one): the driver's three strings, then its
// extension names four cells a line after the "Capabilities:" cell, cells
// parted by character 8 and the last line filled with blank cells.
std::vector<std::string> RendererLines() {
  std::vector<std::string> lines = {"Backend: OpenGL  (XGL)"};
  if (SDL_GL_GetCurrentContext() == nullptr) return lines;
  const std::pair<const char*, GLenum> strings[] = {{"Name: ", GL_VERSION}, {"Vendor: ", GL_VENDOR},
                                                    {"Renderer: ", GL_RENDERER}};
  for (const auto& [label, name] : strings) {
    if (const GLubyte* text = glGetString(name)) lines.push_back(label + std::string(reinterpret_cast<const char*>(text)));
  }
  std::vector<std::string> cells = {"Capabilities:"};
  GLint count = 0;
  if (glGetStringi != nullptr) glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))) {
      cells.emplace_back(reinterpret_cast<const char*>(name));
    }
  }
  if (cells.size() == 1) return lines;
  while (cells.size() % 4 != 0) cells.emplace_back(" ");
  for (size_t i = 0; i < cells.size(); i += 4) {
    std::string line = i == 0 ? cells[0] : "\b" + cells[i];
    for (size_t j = i + 1; j < i + 4; ++j) line += "\b" + cells[j];
    lines.push_back(line);
  }
  return lines;
}

TEST_F(ConsoleClientCommands, EachCommandActsOnTheClientsOwnObjects) {
  using Lines = std::vector<std::string>;
  struct Case {
    int32_t state;
    std::function<void()> before;
    std::string line;
    Lines printed;
    std::function<void()> check;
  };
  LoginController& login = *Inside(*app).signInSession.loginController;
  CameraSystem& cameras = *Inside(*app).clientMembers->cameraSystem;
  DebugOverlayManager& overlays = *Inside(*app).developerConsole->overlays;
  ASSERT_TRUE(Inside(*app).clientMembers->entityOverlay);
  EntityOverlay& entityOverlay = *Inside(*app).clientMembers->entityOverlay;
  // With an X display the renderer command reads a real driver's strings.
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  if (std::getenv("DISPLAY") != nullptr && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    window = SDL_CreateWindow("console", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context != nullptr) {
      glewExperimental = GL_TRUE;
      glewInit();
    }
  }
  const std::vector<std::string> rendererLines = RendererLines();
  if (context != nullptr) { EXPECT_GT(rendererLines.size(), 4u) << "Mesa names its extensions"; }
  auto allOverlaysEnabled = [&] {
    for (const auto& overlay : overlays.overlays) EXPECT_EQ(overlay->enabled, 1) << overlay->kind;
  };
  auto loginValue = [&](const std::string& key) {
    const auto found = Inside(*app).signInSession.loginValues.find("directlogin." + key);
    return found != Inside(*app).signInSession.loginValues.end() ? found->second : std::string("(none)");
  };
  const char* kVariable = "HLX_CONSOLE_ROW_VALUE";
  bool overlaysShown = false;
  const Case cases[] = {
      // The login screen's commands.
      {10,
       nullptr,
       "disableautoworldselect",
       {"Auto world select disabled"},
       [&] { EXPECT_TRUE(login.autoWorldSelectDisabled); }},
      {10, nullptr, "enabledesktopsso", {"Enabled OTL on Desktop"}, [&] { EXPECT_TRUE(login.otlEnabled); }},
      {10,
       nullptr,
       "directlogin-lobby-sso",
       {"Warning - We do not have OAuth2 credentials, command ignored"},
       [&] { EXPECT_EQ(login.stage, LoginController::kIdle); }},
      {10,
       [] { OAuthTokens::Instance().accessToken = "launcher-token"; },
       "directlogin-lobby-sso",
       {"Attempting to login to lobby"},
       [&] {
         EXPECT_EQ(login.stage, LoginController::kConnect);
         EXPECT_EQ(login.kind, LoginController::kLobbyLogin);
         EXPECT_TRUE(login.useToken);
         EXPECT_TRUE(login.username.empty());
         login.Cancel();
       }},
      {10,
       [&] { login.username = "typed-before"; },
       "directlogin-game-sso",
       {"Attempting to login to world using OAuth2 credentials"},
       [&] {
         EXPECT_EQ(login.stage, LoginController::kConnect);
         EXPECT_EQ(login.kind, LoginController::kWorldLogin);
         EXPECT_TRUE(login.useToken);
         EXPECT_TRUE(login.username.empty()) << "the token stands for the account";
         login.Cancel();
       }},
      {30, nullptr, "directlogin-lobby-sso", {"Warning - Command only available on login screen"}, nullptr},
      {10,
       nullptr,
       "setlobby 25 alpha",
       {"Lobby server now node 25 on alpha"},
       [&] {
         EXPECT_EQ(Inside(*app).signInSession.lobbyAddress.host, "alpha.tamberlot.com")
             << "the label within the game's web domain";
       }},
      {10, nullptr, "review", {}, [&] { EXPECT_EQ(login.stage, LoginController::kIdle); }},
      {10, nullptr, "openshop", {"Usage: openshop <id> (eg: openshop 1)"}, [&] { EXPECT_EQ(NewestLevel(), 3); }},
      {10, nullptr, "openshop 1", {}, [&] { EXPECT_EQ(login.stage, LoginController::kIdle); }},
      // A user name alone: nothing stored, nothing started, nothing said.
      {10,
       nullptr,
       "dl someone",
       {},
       [&] {
         EXPECT_EQ(loginValue("username"), "(none)");
         EXPECT_EQ(login.stage, LoginController::kIdle);
       }},
      {10,
       nullptr,
       "dl someone hunter2 123456",
       {"Attempting direct login as: someone"},
       [&] {
         EXPECT_EQ(loginValue("username"), "someone");
         for (const auto& [key, value] : Inside(*app).signInSession.loginValues)
           EXPECT_EQ(value.find("hunter2"), std::string::npos) << key;
         EXPECT_EQ(login.stage, LoginController::kConnect);
         EXPECT_EQ(login.kind, LoginController::kWorldLogin);
         EXPECT_FALSE(login.useToken);
         EXPECT_EQ(login.username, "someone");
         EXPECT_EQ(login.authCode, "123456");
         login.Cancel();
       }},
      {10,
       [&] { setenv(kVariable, "abc", 1); },
       std::string("env-getvar ") + kVariable,
       {std::string("'") + kVariable + "' is mapped to 'abc'"},
       [&] { EXPECT_EQ(NewestLevel(), 2); }},
      {10,
       [&] { setenv(kVariable, "", 1); },
       std::string("env-getvar ") + kVariable,
       {"Unable to get process environment variable"},
       [&] { EXPECT_EQ(NewestLevel(), 4); }},
      {10,
       [&] { unsetenv(kVariable); },
       "env-getvar PATH HOME",
       {"Usage: env-getvar <key> (eg: 'env-getvar PATH' )"},
       [&] { EXPECT_EQ(NewestLevel(), 3); }},
      // The general ones.
      {10,
       nullptr,
       "help",
       {"commands - This command", "cls - Clear console", "displayfps - Toggle FPS and other information",
        "renderer - Print graphics renderer information",
        "getcamerapos - Print location and direction of camera for use in bug reports"},
       nullptr},
      {10,
       nullptr,
       "commands",
       {"commands - This command", "cls - Clear console", "displayfps - Toggle FPS and other information",
        "renderer - Print graphics renderer information",
        "getcamerapos - Print location and direction of camera for use in bug reports"},
       nullptr},
      {10,
       nullptr,
       "cls",
       {},
       [&] {
         EXPECT_TRUE(Console().Output().empty());
         EXPECT_EQ(Console().totalRows, 0);
         EXPECT_EQ(Console().totalBytes, 0);
       }},
      {10,
       nullptr,
       "displayfpssmall",
       {},
       [&] {
         EXPECT_EQ(overlays.visible, 1);
         for (const auto& overlay : overlays.overlays) {
           EXPECT_EQ(overlay->enabled, overlay->kind == DebugOverlay::kFrameRate ? 1 : 0);
         }
         EXPECT_EQ(OverlayGraphsEnabled, 0);
       }},
      // Every overlay with graphs; the column shown by the last line goes.
      {10,
       nullptr,
       "displayfps",
       {},
       [&] {
         allOverlaysEnabled();
         EXPECT_EQ(OverlayGraphsEnabled, 1);
         EXPECT_EQ(overlays.expandable, 0);
         EXPECT_EQ(overlays.visible, 0);
       }},
      {10,
       nullptr,
       "displayfpsfull",
       {},
       [&] {
         allOverlaysEnabled();
         EXPECT_EQ(OverlayGraphsEnabled, 1);
         EXPECT_EQ(overlays.expandable, 1);
         EXPECT_EQ(overlays.visible, 1);
       }},
      {10, nullptr, "renderer", rendererLines, nullptr},
      {10, nullptr, "disablesnow", {}, [&] { EXPECT_FALSE(Console().snowEnabled); }},
      {10, nullptr, "enablesnow", {}, [&] { EXPECT_TRUE(Console().snowEnabled); }},
      // In a world.
      {30,
       nullptr,
       "deletevs5caches",
       {},
       [&] { EXPECT_EQ(Inside(*app).cacheUpdate.cacheManager->CachedGroupCount(), 0u); }},
      {30, nullptr, "getcamerapos", {"Pos: -1,0,0,0,0 (+0,+0,Y=0)", "Look: -1,0,0,0,0 (+0,+0,Y=0)"}, nullptr},
      {30, nullptr, "getclientvarp 5", {"Unknown varp 5"}, nullptr},
      {30, nullptr, "getclientvarpbit 9", {"Unknown varpbit 9"}, nullptr},
      {30, nullptr, "getclientvarp", {}, nullptr},
      {30, nullptr, "debugcamera", {}, [&] { EXPECT_FALSE(cameras.freeCamera) << "not before mode 6 set it"; }},
      {30,
       [&] { cameras.mainCamera.SetMode(CameraSystem::kCutsceneMode); },
       "debugcamera",
       {},
       [&] {
         EXPECT_TRUE(cameras.freeCamera);
         EXPECT_EQ(cameras.freeFlyInput.transform, &cameras.freeCameraTransform);
       }},
      {30, nullptr, "debugcamera", {}, [&] { EXPECT_FALSE(cameras.freeCamera); }},
      // Without a window this client has no scene renderer to capture around.
      {30, nullptr, "360camera", {"No panorama capture in this client"}, nullptr},
      {30,
       [&] { overlaysShown = entityOverlay.enabled; },
       "toggleoverlays",
       {},
       [&] { EXPECT_EQ(entityOverlay.enabled, !overlaysShown); }},
      {30, nullptr, "toggleoverlays", {}, [&] { EXPECT_EQ(entityOverlay.enabled, overlaysShown); }},
      // This client holds no device token: the command says so and claims no copy.
      {30, nullptr, "copydevicetoken", {"No device token in this client"}, [&] { EXPECT_EQ(NewestLevel(), 3); }},
      {30, nullptr, "clientdrop", {}, [&] { EXPECT_FALSE(Inside(*app).signInSession.gameConnection->IsConnected()); }},
  };
  Inside(*app).loginHost.StartLocalPlayer(5, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    app->SetClientState(c.state);
    if (c.before) c.before();
    EXPECT_EQ(Run(c.line), c.printed);
    if (c.check) c.check();
  }
  if (context != nullptr) SDL_GL_DeleteContext(context);
  if (window != nullptr) SDL_DestroyWindow(window);
}

// With Ctrl and Shift held, a wheel step over the game runs the teleport
// line for the local player's tile one level up (on the login screen no
// server takes it, so it shows as unknown), and the wheel still reaches the
// layers below.
TEST_F(ConsoleClientCommands, TheWheelGestureTeleportsTheLocalPlayerALevel) {
  app->SetClientState(10);
  Inside(*app).loginHost.StartLocalPlayer(5, 2);
  ClientEntities& entities = *Inside(*app).clientMembers->entities;
  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(entities.world), 5);
  ASSERT_TRUE(player);
  player->level = 1;
  player->tickPosition[0] = 3212.5f * 512.0f;
  player->tickPosition[2] = 3220.5f * 512.0f;
  entities.players.EnsureRecord(5)->actor = player;
  int32_t level = 0, x = 0, z = 0;
  ASSERT_TRUE(Inside(*app).developerConsole->LocalPlayerTile(level, x, z));
  EXPECT_EQ(level, 1);
  EXPECT_EQ(x, 3212);
  EXPECT_EQ(z, 3220);
  GlobalList::Set(SDLK_LCTRL, true);
  GlobalList::Set(SDLK_LSHIFT, true);
  const size_t before = Console().Output().size();
  EXPECT_FALSE(Console().OnWheel(10.0f, 10.0f, 1.0f)) << "the wheel goes on to the layers below";
  GlobalList::Set(SDLK_LCTRL, false);
  GlobalList::Set(SDLK_LSHIFT, false);
  // On the login screen no command of that name exists: the line shows as unknown.
  ASSERT_GT(Console().Output().size(), before);
  EXPECT_EQ(Console().Output().front().text, "Unknown developer command: tele");
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// clientdrop in the running client: the game connection goes as if the link
// had dropped (its socket kept aside, still open, until the next drop), the
// client notices the loss, logs in again and stands in the world once more.
TEST(ConsoleInWorld, ClientDropLosesTheConnectionAndTheClientComesBack) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  test::InWorldClient client;
  std::string why;
  const bool started = client.Start(why);
  if (started) {
    ClientApplication& app = *client.app;
    GameDeveloperConsole& console = Inside(app).developerConsole->console;
    ASSERT_NE(console.registry.Find("clientdrop"), nullptr) << "a local deployment has the staff commands";
    ASSERT_TRUE(Inside(app).signInSession.gameConnection->IsConnected());
    console.ExecuteLine("clientdrop", false, nullptr, -1);
    EXPECT_FALSE(Inside(app).signInSession.gameConnection->IsConnected());
    EXPECT_NE(Inside(app).signInSession.gameConnection->parkedSocket, nullptr)
        << "the dropped link stays open until the client is back";
    // The states it passes through, as the client's observers hear them.
    struct StateLog final : ClientStateObserver {
      void OnStateChange(int32_t, int32_t newState) override { states.push_back(newState); }
      std::vector<int32_t> states;
    } log;
    Inside(app).clientState.AddObserver(log);
    const bool back = client.RunUntil(
        [&] {
          const bool lost = std::find(log.states.begin(), log.states.end(), ClientState::kConnectionLost) !=
                            log.states.end();
          return lost && client.InWorld() && Inside(app).signInSession.gameConnection->IsConnected();
        },
        120);
    Inside(app).clientState.RemoveObserver(log);
    EXPECT_TRUE(back) << "state " << Inside(app).clientState.Get();
    ASSERT_FALSE(log.states.empty());
    EXPECT_EQ(log.states.front(), ClientState::kConnectionLost);
    EXPECT_EQ(log.states.back(), ClientState::kInGame);
  }
  client.Stop();
  ASSERT_TRUE(started) << why;
}

}  // namespace
}  // namespace hlx
