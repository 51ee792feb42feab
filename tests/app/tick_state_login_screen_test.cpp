// Entering the login screen through the client object's state observer on a
// real application: a real window on the X server named by DISPLAY and the
// fake launcher of tools/fake_launcher on the other end of the pipes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/ClientApplication.h"
#include "app/Window.h"
#include "app/client/ClientObject.h"
#include "app/client/ItemContainerStore.h"
#include "core/threads/ThreadPool.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/LauncherTestApp.h"
#include "tests/app/ManualClock.h"
#include "tests/net/TestPeer.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

using LauncherApp = test::LauncherTestApp;

class Tree final : public InterfaceTreeRoot {
 public:
  int32_t RootInterfaceId() const override { return root; }
  int32_t root = -1;
};

TEST(ClientStateLoginScreen, EnteringTenShowsTheWindowAndTellsTheLauncherOnce) {
  test::LauncherSession session("5C");
  ASSERT_TRUE(session.Start());
  test::TestPeer& launcher = session.launcher;
  ManualClock clock;
  {
    LauncherApp app(clock, session.folder);
    app.startHidden = true;
    ASSERT_TRUE(session.Init(app));
    SDL_Window* window = app.GetWindowHandle()->sdlWindow;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(app.ticksOnly);
    ASSERT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);

    ItemContainerStore containers;
    ClientObject client(Inside(app).clientHost, containers, Inside(app).inputListeners, Inside(app).inputSink,
                        "Tamberlot");
    Inside(app).clientState.AddObserver(client);
    Tree tree;
    Inside(app).interfaceTree = &tree;
    app.tickLengthMs = 40;
    app.ticksPerSecond = 25;
    app.ticksDone = 7;

    // The login interface is not loaded yet: the login screen waits for it.
    app.SetClientState(ClientState::kDefinitionsLoaded);
    app.SetClientState(ClientState::kLoginScreen);
    EXPECT_TRUE(app.ticksOnly);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_EQ(app.tickLengthMs, 40u);

    tree.root = 7;
    containers.Reset(3, 0);
    app.SetClientState(ClientState::kLobby);
    EXPECT_TRUE(containers.Containers().empty()) << "every change empties the item containers";
    app.SetClientState(ClientState::kLoginScreen);
    EXPECT_FALSE(app.ticksOnly);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_EQ(app.tickLengthMs, 20u);
    EXPECT_EQ(app.ticksPerSecond, 50);
    EXPECT_EQ(app.ticksDone, 0u);
    EXPECT_EQ(app.tickClockStartMs, clock.NowMs() - 20);

    // Again from the lobby: the tick clock is already at 20 ms and stays
    // untouched, and the launcher has been told.
    const uint64_t origin = app.tickClockStartMs;
    app.ticksDone = 9;
    clock.AdvanceMs(500);
    ServerVariableDefinition variable;
    variable.id = 4;
    TypedValue value;
    value.SetInt(12);
    Inside(app).serverVariables.Set(variable, value);
    app.SetClientState(ClientState::kLobby);
    app.SetClientState(ClientState::kLoginScreen);
    EXPECT_EQ(app.ticksDone, 9u);
    EXPECT_EQ(app.tickClockStartMs, origin);
    EXPECT_EQ(Inside(app).serverVariables.PendingCount(), 0u) << "the server variables are forgotten on a change";
    EXPECT_TRUE(Inside(app).serverVariables.Get(variable).IsEmpty());

    // The placement message follows every earlier message down the pipe: once
    // it has arrived, a second window-shown message would have too.
    app.OnWindowMoved(*app.GetWindow());
    ASSERT_FALSE(launcher.WaitForRecord([](const Json::Value& r) { return test::FromClient(r, 26); }).isNull());
    int shown = 0;
    for (const Json::Value& r : launcher.Records()) shown += test::FromClient(r, 3) ? 1 : 0;
    EXPECT_EQ(shown, 1);

    EXPECT_TRUE(test::PumpUntil([&] { return client.Variables().Enabled(); }));
    app.Shutdown();
    app.DestroyWindow();
  }
}

}  // namespace
}  // namespace hlx
