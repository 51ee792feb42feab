// The whole client in this test process, the way the entry point runs it,
// against the local servers of tools/localgame and the fake launcher: it
// boots, signs in with the launcher's tokens, enters the world the lobby
// assigns and stays there while the tests of the suite look at its objects.
// The suite boots it once (the tests of a suite share one process, which
// runs no other suite: the client leaves process-wide state behind), so
// every test reads the same running client; a test that needs more frames
// runs them with RunFor/RunUntil.
//
// `HostCensus` is the suite of the checks that every host the client hands
// its subsystems is the client's own implementation answering its real
// data, not a default object or a null pointer. Each area keeps its checks
// in a file of its own (census_*_test.cpp) with TEST_F(HostCensus, ...); the
// longest areas are suites of their own derived from it (HostCensusWorld,
// ...), each on its own client, so that CTest runs them side by side.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationBase.h"
#include "app/ClientApplication.h"
#include "app/EventLoop.h"
#include "app/InitParams.h"
#include "app/init/ClientInit.h"
#include "assets/pool/AssetWorkerRole.h"
#include "audio/AudioWorkerRoles.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/LocalGameCache.h"
#include "tests/net/TestPeer.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace test {

// Booting a sanitized client under a shared Xvfb is slow.
constexpr int kInWorldBootSeconds = 240;

// The size of the window a test's client opens. The client's own default is
// what a player first sees; suites whose checks hold at any size take the
// small one, because Mesa's software rasteriser spends most of a drawing
// test's time filling pixels, and a quarter of them leaves the processor to
// the tests beside it.
struct TestWindow {
  int32_t width = InitParams::kDefaultWidth;
  int32_t height = InitParams::kDefaultHeight;
};
inline constexpr TestWindow kDefaultTestWindow{};
inline constexpr TestWindow kSmallTestWindow{640, 360};

class InWorldClient {
 public:
  InWorldClient() = default;
  InWorldClient(const InWorldClient&) = delete;
  InWorldClient& operator=(const InWorldClient&) = delete;
  // A test that ends without stopping its client (one that returns early,
  // a failed assertion) shuts it down as the client does: the render device
  // and the GL objects of an application that was not shut down stay with
  // the process, and the next client of the program would start on them.
  ~InWorldClient() { Stop(); }

  // Boots the client and runs it into the world; false (with `why`) when it
  // cannot get there. `play` is what the local world does while the client
  // plays (tools/localgame --play); by default nothing beyond the scripted
  // packets, so that every test of a suite sees the same world. Without
  // `launcherTokens` the client boots to its login screen and waits there:
  // the caller signs in by typing (and enters the world from the lobby).
  // `motion`: the test world or its still variant (tests/app/LocalGameCache.h).
  bool Start(std::string& why, const std::string& play = "none", bool launcherTokens = true,
             TestWorldMotion motion = TestWorldMotion::kMoving) {
    return StartOn(LocalGameCache(motion), why, play, launcherTokens);
  }
  // The same on a cache folder of the caller's (empty: it could not be made).
  bool StartOn(const std::string& cache, std::string& why, const std::string& play = "none",
               bool launcherTokens = true) {
    if (cache.empty()) {
      why = "the test world's cache could not be generated";
      return false;
    }
    if (!servers.Start("localgame/localgame.py",
                       {"--cache", cache, "--logs", logs.Path(), "--peer-control", ControlPath(), "--play", play})) {
      why = "the local servers did not start";
      return false;
    }
    char id[16];
    std::snprintf(id, sizeof id, "%X", static_cast<unsigned>(0x6400000 + getpid()));
    if (!launcher.Start("fake_launcher/fake_launcher.py", {"--dir", "/tmp", "--id", id, "--log",
                                                          logs.Path() + "/launcher.jsonl", "--control",
                                                          logs.Path() + "/control.jsonl"})) {
      why = "the fake launcher did not start";
      return false;
    }
    homeSwitch.Switch(home.Path());
    variables.emplace_back(std::make_unique<test::ScopedVariable>(
        "HLX_LOGIN_KEY", servers.Ready()["login_key_setting"].asString()));
    if (launcherTokens) {
      variables.emplace_back(std::make_unique<test::ScopedVariable>("VX_ACCESS_TOKEN", "local-access"));
      variables.emplace_back(std::make_unique<test::ScopedVariable>("VX_REFRESH_TOKEN", "local-refresh"));
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(0) < 0) {
      why = SDL_GetError();
      return false;
    }
    sdlStarted = true;
    app = std::make_unique<ClientApplication>();
    ThreadPool::Get();
    RegisterAudioWorkerRoles(WorkerRegistry::Get());
    RegisterAssetWorkerRole(WorkerRegistry::Get());
    SetApplication(app.get());
    const std::string launch = servers.Ready()["launch"].asString();
    std::vector<std::string> words = {"hlxclient", "launcher", id, launch};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    InitParams params = InitParams::FromCommandLine(static_cast<int>(argv.size()), argv.data());
    params.width = window.width;
    params.height = window.height;
    if (!app->Init(params) || app->startAborted) {
      why = "the client's start failed";
      return false;
    }
    app->SetActive(true);
    if (!launcherTokens) return true;
    return EnterWorld(why);
  }

  // Runs the client until it is in the world with its first packets.
  bool EnterWorld(std::string& why) {
    if (!RunUntil([this] { return InWorld(); }, kInWorldBootSeconds)) {
      why = "the client did not reach the world (state " + std::to_string(Inside(*app).clientState.Get()) + ")";
      return false;
    }
    // The first packets of the world: the local player, the NPCs around it.
    RunFor(2000);
    return true;
  }

  void Stop() {
    if (app) {
      app->Shutdown();
      app->DestroyWindow();
      app.reset();
      SetApplication(nullptr);
    }
    if (sdlStarted) SDL_Quit();
    sdlStarted = false;
    // Last set, first put back.
    while (!variables.empty()) variables.pop_back();
    // The user folder goes with the suite: later suites of the process see their own HOME again.
    homeSwitch.Restore();
  }

  // In the world with the local player's record made.
  bool InWorld() const {
    return Inside(*app).clientState.Get() == ClientState::kInGame &&
           Inside(*app).gameProtocol.protocolClient != nullptr &&
           Inside(*app).gameProtocol.protocolClient->localPlayer != nullptr;
  }

  // Runs the entry point's loop iterations (events, timing, the frame).
  void RunFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (app->running && std::chrono::steady_clock::now() < end) RunLoopIteration(*app);
  }
  bool RunUntil(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (app->running && !done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      RunLoopIteration(*app);
    }
    return done();
  }

  ClientMembers& Members() { return *Inside(*app).clientMembers; }

  // One frame of the client drawn into the window and read back (RGBA rows
  // from the bottom); empty when the window's context could not begin it.
  std::vector<uint8_t> DrawnWindow(int32_t& width, int32_t& height) {
    RenderContext& main = *app->MainContext();
    if (!main.BeginFrame()) return {};
    app->Draw(0.02f);
    Gl().Finish();
    width = main.Width();
    height = main.Height();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    Gl().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    main.EndFrame();
    return pixels;
  }

  // The game world sends these packets ("opcode:hex;...", the bytes after
  // the opcode) to the client at once, enciphered as every game packet.
  bool ServerSends(const std::string& script) {
    std::FILE* f = std::fopen(ControlPath().c_str(), "a");
    if (f == nullptr) return false;
    const bool written = std::fprintf(f, "%s\n", script.c_str()) > 0;
    return std::fclose(f) == 0 && written;
  }
  // The game world sends the game peer's scenario `name` (tools/gamepeer).
  bool ServerSendsScenario(const std::string& name) { return ServerSends("scenario " + name); }
  std::string ControlPath() const { return logs.Path() + "/peer-control.txt"; }

  // The window Start opens (set before it).
  TestWindow window;
  ScratchFolder logs;
  ScratchFolder home;
  TestPeer servers;
  TestPeer launcher;
  std::unique_ptr<ClientApplication> app;
  bool sdlStarted = false;
  SwitchedHome homeSwitch;
  std::vector<std::unique_ptr<test::ScopedVariable>> variables;  // the client's, while it runs
};

}  // namespace test

// One running client for the suite. Tests skip without an X display and
// fail (each naming why) when the client never reached the world.
class HostCensus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClient(test::TestWorldMotion::kMoving); }
  // A suite of its own client on the given test world in a window of the
  // given size (its own SetUpTestSuite calls this).
  static void StartClient(test::TestWorldMotion motion, test::TestWindow window = test::kDefaultTestWindow) {
    if (std::getenv("DISPLAY") == nullptr) return;
    client_ = new test::InWorldClient();
    client_->window = window;
    started_ = client_->Start(why_, "none", true, motion);
  }
  static void TearDownTestSuite() {
    if (client_ != nullptr) client_->Stop();
    delete client_;
    client_ = nullptr;
  }
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(started_) << why_;
  }

  static test::InWorldClient& Client() { return *client_; }
  static ClientApplication& App() { return *client_->app; }
  static ClientMembers& Members() { return *Inside(*client_->app).clientMembers; }

  static inline test::InWorldClient* client_ = nullptr;
  static inline bool started_ = false;
  static inline std::string why_;
};

}  // namespace hlx
