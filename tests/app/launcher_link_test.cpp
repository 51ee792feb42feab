// The application's side of the launcher link against the fake launcher of
// tools/fake_launcher, with a real window on the X server named by DISPLAY.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/ClientApplication.h"
#include "app/ClientBlockPools.h"
#include "app/EventLoop.h"
#include "app/Window.h"
#include "app/WindowPlacement.h"
#include "core/memory/BlockAllocate.h"
#include "core/memory/BlockAllocator.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientProcess.h"
#include "tests/app/LauncherTestApp.h"
#include "tests/app/ManualClock.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof(pair), "%02x", b);
    text += pair;
  }
  return text;
}

using LauncherApp = test::LauncherTestApp;

TEST(LauncherLink, WindowShownAndPlacementReachTheLauncher) {
  test::LauncherSession session("1A2B");
  ASSERT_TRUE(session.Start());
  test::TestPeer& launcher = session.launcher;
  ManualClock clock;
  {
    LauncherApp app(clock, session.folder);
    ASSERT_TRUE(session.Init(app));

    app.ShowWindow();
    Json::Value shown = launcher.WaitForRecord([](const Json::Value& r) {
      return r["event"] == "message" && r["dir"] == "from_client" && r["type"] == 3;
    });
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown["raw"].asString(), "040000030001");  // length 4 (little-endian), type 3, second word 1

    SDL_Window* window = app.GetWindowHandle()->sdlWindow;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    app.OnWindowMoved(*app.GetWindow());
    Json::Value placement = launcher.WaitForRecord([](const Json::Value& r) {
      return r["event"] == "message" && r["dir"] == "from_client" && r["type"] == 26;
    });
    ASSERT_FALSE(placement.isNull());
    EXPECT_EQ(placement["payload"].asString(), Hex(BuildPlacementMessageBody(x, y, w, h)));
    EXPECT_EQ(placement["raw"].asString().substr(0, 12), "1a00001a0001");  // 26 bytes: header and 22 of body

    // A failure on another thread: the main thread finishes its context at the
    // next frame and is not held once the report is out.
    std::thread([&] { app.OnException(std::runtime_error("worker failed")); }).join();
    app.RunFrame(0.0f);
    EXPECT_TRUE(Inside(app).fatalErrorEvent.IsSignaled());
    app.OnCrashReport(CrashReport());
    launcher.WaitForRecord([&](const Json::Value& r) {
      return r["event"] == "message" && r["dir"] == "from_client" && r["type"] == 24 && r["payload"] == "01";
    });
    std::vector<std::string> kinds;
    for (const Json::Value& r : launcher.Records()) {
      if (r["event"] == "message" && r["dir"] == "from_client" && r["type"] == 24) {
        kinds.push_back(r["payload"].asString());
      }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"00", "01"}));

    app.Shutdown();
    app.DestroyWindow();
  }
}

TEST(LauncherLink, TheHelloReplysWindowConfigurationReachesTheWindow) {
  struct Case {
    const char* hello;
    int x, y, width, height;  // x -1: the position is not checked
    int minimumWidth, minimumHeight, extra1, extra2;  // the four placement words
  };
  // The saved placement (state bytes: x 40, y 30, 700 x 500) wins over the
  // size words; without it the size words give the size.
  const Case cases[] = {
      {R"({"verdict": 0, "peerVersion": 4, "title": "Launcher title", "placement": [1, 2, 3, 4, 640, 400],
           "state": "000000280000001e000002bc000001f4"})",
       40, 30, 700, 500, 1, 2, 3, 4},
      {R"({"verdict": 0, "peerVersion": 4, "title": "Launcher title", "placement": [320, 240, 65535, 7, 640, 400]})",
       -1, -1, 640, 400, 320, 240, -1, 7},
  };
  for (const Case& c : cases) {
    test::LauncherSession session("1A3A");
    session.launcherArgs = {"--hello", c.hello};
    ASSERT_TRUE(session.Start());
    ManualClock clock;
    LauncherApp app(clock, session.folder);
    ASSERT_TRUE(session.Init(app));
    SDL_Window* window = app.GetWindowHandle()->sdlWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Launcher title");
    EXPECT_STREQ(app.GetWindow()->title.CStr(), "Launcher title");
    // The boot resets the window description with the game's title on every
    // parameter attempt; the launcher's title stays.
    app.ResetWindowDescription("EmberTide");
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Launcher title");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, c.width) << c.hello;
    EXPECT_EQ(h, c.height) << c.hello;
    EXPECT_EQ(app.GetWindow()->width, static_cast<float>(c.width));
    // The placement words: the minimum size and the two values after it,
    // in the application's description, the window's copy and SDL's window.
    EXPECT_EQ(app.minimumWidth, c.minimumWidth);
    EXPECT_EQ(app.minimumHeight, c.minimumHeight);
    EXPECT_EQ(app.extra1, c.extra1);
    EXPECT_EQ(app.extra2, c.extra2);
    EXPECT_EQ(app.GetWindow()->minimumWidth, c.minimumWidth);
    EXPECT_EQ(app.GetWindow()->extra2, c.extra2);
    int minW = 0, minH = 0;
    SDL_GetWindowMinimumSize(window, &minW, &minH);
    EXPECT_EQ(minW, c.minimumWidth);
    EXPECT_EQ(minH, c.minimumHeight);
    if (c.x != -1) {
      int x = 0, y = 0;
      SDL_GetWindowPosition(window, &x, &y);
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }

    // Messages 4 and 5: the window's flag keeps the opposite of "in game".
    app.Launcher()->SendGameState(true);
    EXPECT_FALSE(app.GetWindow()->windowFlag);
    app.Launcher()->SendGameState(false);
    EXPECT_TRUE(app.GetWindow()->windowFlag);
    app.Shutdown();
    app.DestroyWindow();
  }
}

TEST(LauncherLink, TheBootTellsTheLauncherOfTheWindowOnlyWithTheFirstScreen) {
  test::LauncherSession session("1A2C");
  ASSERT_TRUE(session.Start());
  test::TestPeer& launcher = session.launcher;
  ManualClock clock;
  {
    LauncherApp app(clock, session.folder);
    ASSERT_TRUE(session.Init(app));
    // Update servers on a port nothing listens on: the boot completes with
    // its cache trying; the window shows the loading frame.
    ArgumentList list;
    list.texts = {"exe", "27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"};
    ReadLauncherParameters(Inside(app).bootDriver->parameters, list);
    ASSERT_TRUE(app.StagedBoot());
    ASSERT_TRUE(Inside(app).bootDriver->BootComplete());
    EXPECT_NE(SDL_GetWindowFlags(app.GetWindowHandle()->sdlWindow) & SDL_WINDOW_SHOWN, 0u);
    // Every stage's percentage reached the launcher, in order.
    std::vector<std::string> progress;
    ASSERT_FALSE(launcher.WaitForRecord([](const Json::Value& r) {
      return test::FromClient(r, 13) && r["payload"] == "41c80000";  // 25
    }).isNull());
    for (const Json::Value& r : launcher.Records()) {
      if (test::FromClient(r, 13)) progress.push_back(r["payload"].asString());
    }
    // 3, 6, 7, 10, 11, 12, 15 and 16 (the scene renderer's construction),
    // 17, 18, 21, 24, 25 as floats.
    EXPECT_EQ(progress, (std::vector<std::string>{"40400000", "40c00000", "40e00000", "41200000", "41300000",
                                                  "41400000", "41700000", "41800000", "41880000", "41900000", "41a80000",
                                                  "41c00000", "41c80000"}));
    app.Launcher()->SendProgress(50.0f);  // a mark behind everything the boot sent
    ASSERT_FALSE(launcher.WaitForRecord([](const Json::Value& r) {
      return test::FromClient(r, 13) && r["payload"] == "42480000";
    }).isNull());
    for (const Json::Value& r : launcher.Records()) EXPECT_FALSE(test::FromClient(r, 3));

    app.EnterLoginScreen();
    EXPECT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 3); }).isNull());
    WorkerRegistry::Get().StopAll();
    app.Shutdown();
    app.DestroyWindow();
  }
}

TEST(LauncherLink, AStartTheLauncherTurnsDownIsANormalExit) {
  // The launcher's pair is found wherever it stands, also after the
  // configuration address.
  for (bool pairLast : {false, true}) {
    SCOPED_TRACE(pairLast ? "pair after the address" : "pair alone");
    const std::string folder = test::MakeTempDir("launcher-close");
    ASSERT_FALSE(folder.empty());
    // The client looks for its pipes in /tmp/; a name of this process keeps them apart.
    char id[16];
    std::snprintf(id, sizeof id, "%X", static_cast<unsigned>(0x5000000 + getpid() * 2 + (pairLast ? 1 : 0)));
    test::TestPeer launcher;
    ASSERT_TRUE(launcher.Start("fake_launcher/fake_launcher.py",
                               {"--dir", "/tmp", "--id", id, "--hello", R"({"verdict": 1})", "--log",
                                folder + "/launcher.jsonl", "--control", folder + "/control.jsonl"}));
    test::ClientProcess client;
    const std::vector<std::string> arguments =
        pairLast ? std::vector<std::string>{"tb-launch://127.0.0.1:1/none", "launcher", id}
                 : std::vector<std::string>{"launcher", id};
    ASSERT_TRUE(client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient", arguments, folder));
    ASSERT_TRUE(client.Wait(60)) << "status " << client.ExitStatus() << "\n" << client.Output();
    EXPECT_EQ(client.ExitStatus(), 0);
    EXPECT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 12); }).isNull());
    launcher.Stop();
    std::filesystem::remove_all(folder);
  }
}

TEST(LauncherLink, ClosingTheWindowHandsTheDecisionToTheLauncher) {
  test::LauncherSession session("1A2D");
  ASSERT_TRUE(session.Start());
  ManualClock clock;
  {
    LauncherApp app(clock, session.folder);
    ASSERT_TRUE(session.Init(app));
    app.SetActive(true);
    EXPECT_TRUE(app.OnCloseRequested());
    EXPECT_FALSE(session.launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 32); }).isNull());
    EXPECT_TRUE(app.running) << "the launcher decides";
    app.Shutdown();
    app.DestroyWindow();
  }
  // Without a launcher the close goes through at once.
  {
    LauncherApp app(clock, session.folder);
    InitParams params;
    params.arguments = {"hlxclient"};
    app.SetThreadPool(session.pool);
    ASSERT_TRUE(app.Init(params));
    app.SetActive(true);
    EXPECT_FALSE(app.OnCloseRequested());
    EXPECT_FALSE(app.running);
    app.Shutdown();
    app.DestroyWindow();
  }
}

// The start the launcher makes gives the main thread its block pools and
// the shared registry its pools, in the client's order; a later start in the
// same process leaves them (blocks may be out from them).
TEST(LauncherLink, TheLaunchedStartConfiguresTheMainThreadsAndTheSharedBlockPools) {
  test::LauncherSession session("1A2E");
  ASSERT_TRUE(session.Start());
  ManualClock clock;
  const auto expectPools = [] {
    ASSERT_EQ(ThreadBlockPoolCount(), 1 + std::size(kClientThreadBlockPools));
    EXPECT_EQ(ThreadBlockPoolEntry(0)->registeredBlockSize, 256u);
    EXPECT_EQ(ThreadBlockPoolEntry(0)->pool.blockCount(), kClientFirstPoolBlocks);
    for (size_t i = 0; i < std::size(kClientThreadBlockPools); ++i) {
      const BlockPoolEntry* entry = ThreadBlockPoolEntry(i + 1);
      EXPECT_EQ(entry->registeredBlockSize, kClientThreadBlockPools[i].blockSize) << i;
      EXPECT_EQ(entry->pool.blockCount(), kClientThreadBlockPools[i].blockCount) << i;
    }
    ASSERT_EQ(GlobalBlockPoolCount(), 1 + std::size(kClientSharedBlockPools));
    EXPECT_EQ(GlobalBlockPoolEntry(0)->registeredBlockSize, 256u);
    EXPECT_EQ(GlobalBlockPoolEntry(0)->pool.blockCount(), kClientFirstSharedPoolBlocks);
    for (size_t i = 0; i < std::size(kClientSharedBlockPools); ++i) {
      const BlockPoolEntry* entry = GlobalBlockPoolEntry(i + 1);
      EXPECT_EQ(entry->registeredBlockSize, kClientSharedBlockPools[i].blockSize) << i;
      EXPECT_EQ(entry->pool.blockCount(), kClientSharedBlockPools[i].blockCount) << i;
    }
  };
  {
    LauncherApp app(clock, session.folder);
    ASSERT_TRUE(session.Init(app));
    expectPools();
    // The pools serve the main thread's requests of their sizes: a 600-byte
    // block from the 664-byte pool, a shared one of 90 bytes from the 96-byte one.
    const BlockHandle own = BlockAllocate(600);
    EXPECT_EQ(own.kind, BlockHandle::kRegion);
    ASSERT_NE(own.pool, nullptr);
    EXPECT_EQ(own.pool->blockSize(), 664u);
    const BlockHandle shared = GlobalBlockAllocate(90);
    EXPECT_EQ(shared.kind, BlockHandle::kRegion);
    ASSERT_NE(shared.pool, nullptr);
    EXPECT_EQ(shared.pool->blockSize(), 96u);
    BlockFree(own.address);
    BlockFree(shared.address);
    EXPECT_FALSE(ConfigureClientBlockPools()) << "once per thread";
    app.Shutdown();
    app.DestroyWindow();
  }
  // A later start (here one without the launcher) keeps them.
  {
    LauncherApp app(clock, session.folder);
    InitParams params;
    params.arguments = {"hlxclient"};
    app.SetThreadPool(session.pool);
    ASSERT_TRUE(app.Init(params));
    expectPools();
    app.Shutdown();
    app.DestroyWindow();
  }
}

TEST(StartExitStatus, ACloseDuringTheStartIsNoFailure) {
  EXPECT_EQ(StartExitStatus(true, false, 0), 0);
  EXPECT_EQ(StartExitStatus(false, true, 0), 0);
  EXPECT_EQ(StartExitStatus(false, false, 0), 1);
  EXPECT_EQ(StartExitStatus(false, true, 3), 3);
}

}  // namespace
}  // namespace hlx
