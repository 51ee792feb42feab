// The real window and GL contexts, on the X server named by DISPLAY (Xvfb in
// the test runs).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/Application.h"
#include "app/EventLoop.h"
#include "app/WindowPlacement.h"
#include "app/Window.h"
#include "core/threads/ThreadPool.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TestApplication.h"

namespace hlx {
namespace {

// Drives an application through a real SDL window and GL context, then reads the result back from
// SDL, from the render device and from the application's own counters. The fixture builds a
// started thread pool and an application on a manual clock for each test, but leaves Init to the
// test body, so that placement, title and flags can be set first. The last test uses no fixture:
// it runs the client binary as a child process and checks its exit status.
constexpr uint32_t kPoolWorkers = 2;

class DrawingApp : public test::TestApplication {
 public:
  explicit DrawingApp(SteadyClock& clock) : TestApplication(clock) {}
  void Tick(bool) override { ++ticks; }
  // Uses the main context unchecked, so frames that draw may run only after a successful Init.
  void Draw(float) override {
    ++draws;
    MainContext()->Clear();
  }
  uint32_t ticks = 0;
  uint32_t draws = 0;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(0), 0);
    pool = std::make_unique<ThreadPool>();
    pool->Start(kPoolWorkers);
    app = std::make_unique<DrawingApp>(clock);
    app->SetThreadPool(*pool);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp failed, and then app is still null. The
    // application goes before the pool because it was handed the pool by reference.
    if (app) {
      app->Shutdown();
      app->DestroyWindow();
      app.reset();
    }
    pool.reset();
    // SDL stays up: quitting it would unload the GL driver, whose lasting
    // allocations the leak checker could then no longer name.
  }
  bool InitWith(std::vector<uint8_t> placement) {
    app->placement = std::move(placement);
    return app->Init(InitParams{});
  }

  // Declared before app and so destroyed after it: the application is constructed with a reference
  // to this clock.
  ManualClock clock;
  std::unique_ptr<ThreadPool> pool;
  std::unique_ptr<DrawingApp> app;
};

TEST_F(WindowTest, OpensWithItsAttributesAndTitle) {
  ASSERT_TRUE(InitWith({}));
  SDL_Window* window = app->GetWindowHandle()->sdlWindow;
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "HlxApp");
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  const Uint32 flags = SDL_GetWindowFlags(window);
  EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_FALSE(flags & SDL_WINDOW_HIDDEN);
  EXPECT_NE(app->GetWindowHandle()->nativeWindow, 0u);
  // An ignored event type is dropped by SDL, so the SDL_QUIT that SDL raises when the last window
  // closes never reaches the queue.
  EXPECT_EQ(SDL_EventState(SDL_QUIT, SDL_QUERY), SDL_IGNORE);

  int doubleBuffer = 0, depth = 0, major = 0, minor = 0;
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
  EXPECT_EQ(doubleBuffer, 1);
  // A requested depth size is a minimum and the driver may give more bits, hence no exact match.
  EXPECT_GE(depth, 24);
  // Major 2 and minor 1 give 2 * 10 + 1 = 21.
  EXPECT_EQ(major * 10 + minor, 21);
  RenderContext* main = app->MainContext();
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->GlVersion().empty());
  EXPECT_EQ(RenderDevice::Get()->GetThreadRenderContext(), main);
  EXPECT_EQ(main->Width(), 1280);
  EXPECT_EQ(app->renderWidth, 1280u);
}

TEST_F(WindowTest, HiddenStartAndOwnTitle) {
  app->startHidden = true;
  app->title = HeapString("Other");
  ASSERT_TRUE(InitWith({}));
  SDL_Window* window = app->GetWindowHandle()->sdlWindow;
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Other");
}

TEST_F(WindowTest, SavedPlacementOverlappingADisplayIsUsed) {
  struct Case {
    const char* name;
    std::vector<uint8_t> placement;
    bool used;
  };
  const std::vector<uint8_t> onScreen = BuildPlacementRecord(40, 30, 800, 600);
  // Spans x from -5000 to -4200, so it overlaps no display and the default size must win.
  const std::vector<uint8_t> offScreen = BuildPlacementRecord(-5000, -5000, 800, 600);
  const std::vector<uint8_t> shortRecord(onScreen.begin(), onScreen.begin() + 15);
  const Case cases[] = {{"on screen", onScreen, true},
                        {"on no display", offScreen, false},
                        {"short record", shortRecord, false}};
  for (const Case& c : cases) {
    // A placement is read for a fresh application, so each case rebuilds the fixture. The first
    // pass replaces the one made by the framework, and the framework's own TearDown ends the last.
    TearDown();
    SetUp();
    ASSERT_TRUE(InitWith(c.placement)) << c.name;
    SDL_Window* window = app->GetWindowHandle()->sdlWindow;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, c.used ? 800 : 1280) << c.name;
    EXPECT_EQ(h, c.used ? 600 : 720) << c.name;
  }
}

TEST_F(WindowTest, ModeListIsTheDesktopModeAndItsHalf) {
  ASSERT_TRUE(InitWith({}));
  SDL_DisplayMode desktop;
  ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &desktop), 0);
  std::vector<DisplayMode> modes;
  app->GetWindowHandle()->GetDisplayModes(modes);
  // The vectors compare in order, so the desktop mode must come first. The halves use integer
  // division.
  const std::vector<DisplayMode> expected = {{desktop.w, desktop.h}, {desktop.w / 2, desktop.h / 2}};
  EXPECT_EQ(modes, expected);
  EXPECT_EQ(app->GetWindow()->GetMode(), Window::kModeWindowed);
}

TEST_F(WindowTest, OneSecondaryContextPerPoolWorker) {
  // The client's workers hold no GL context; the path stays for a device that allows it.
  RenderDevice::Create().secondaryContextsAllowed = true;
  ASSERT_TRUE(InitWith({}));
  EXPECT_EQ(RenderDevice::SecondaryContextCount(), static_cast<int32_t>(kPoolWorkers));
  // Each worker holds its own context, current on that worker only.
  std::vector<std::future<bool>> checks;
  for (uint32_t i = 0; i < kPoolWorkers; ++i) {
    // Posting to worker i by index makes each worker check itself. The current GL context is per
    // thread, so one worker running both checks would prove nothing about the other.
    checks.push_back(pool->PostToWorker(i, [] {
      RenderContext* context = RenderDevice::Get()->GetThreadRenderContext();
      return context != nullptr && context->IsSecondary() && context->Width() == 1 &&
             context->ExecuteCommands() && SDL_GL_GetCurrentContext() == context->GlContext();
    }));
  }
  pool->WakeAll();
  for (auto& check : checks) EXPECT_TRUE(check.get());
  // TearDown calls Shutdown again after this, so it has to tolerate a second call.
  app->Shutdown();
  EXPECT_EQ(RenderDevice::SecondaryContextCount(), 0);
}

TEST_F(WindowTest, NoSecondaryContextsWhenNotAllowed) {
  RenderDevice::Create().secondaryContextsAllowed = false;
  ASSERT_TRUE(InitWith({}));
  EXPECT_EQ(RenderDevice::SecondaryContextCount(), 0);
}

TEST_F(WindowTest, NormalFramesDrawAndPresentTicksOnlyFramesNever) {
  ASSERT_TRUE(InitWith({}));
  app->ticksOnly = true;
  for (int i = 0; i < 3; ++i) app->RunFrame(0.0f);
  EXPECT_EQ(app->draws, 0u);
  // The count stands at 1 although nothing was drawn; the three normal frames below take it to 1 +
  // 3 = 4.
  EXPECT_EQ(app->framesPresented, 1u);
  app->ticksOnly = false;
  for (int i = 0; i < 3; ++i) app->RunFrame(0.0f);  // no tick due: still drawn
  EXPECT_EQ(app->draws, 3u);
  EXPECT_EQ(app->framesPresented, 4u);
  // The test never advances the clock, so all six frames together yield a single tick while
  // drawing goes on.
  EXPECT_EQ(app->ticks, 1u);
}

TEST_F(WindowTest, CloseRequestGoesThroughTheCloseListeners) {
  ASSERT_TRUE(InitWith({}));
  app->SetActive(true);
  SDL_Event close = {};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(app->GetWindowHandle()->sdlWindow);
  SDL_PushEvent(&close);
  // No frame or poll runs between the push and this check, so the close must be handled inside
  // SDL_PushEvent itself, where SDL calls its event filters and watches.
  EXPECT_FALSE(app->running);
  // Consumed by the listener: nothing is left in the queue for it.
  SDL_Event event;
  bool closeQueued = false;
  // Drains the whole queue, since unrelated window events may be waiting in it; just a leftover
  // close request counts.
  while (SDL_PollEvent(&event)) {
    closeQueued |= event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
  }
  EXPECT_FALSE(closeQueued);
}

TEST_F(WindowTest, RenderSizeFollowsTheWindowDividedByTheScale) {
  InitParams params;
  params.scale = 2.0f;
  ASSERT_TRUE(app->Init(params));
  EXPECT_EQ(app->renderWidth, 640u);
  EXPECT_EQ(app->renderHeight, 360u);
  SDL_SetWindowSize(app->GetWindowHandle()->sdlWindow, 1000, 500);
  // The new size is checked after one frame: 1000 / 2 = 500 and 500 / 2 = 250.
  app->RunFrame(0.0f);
  EXPECT_EQ(app->renderWidth, 500u);
  EXPECT_EQ(app->renderHeight, 250u);
}

TEST(EntryPoint, AFailedStartExitsNonZero) {
  // The start names a launcher, and this build has no launcher link. The
  // client runs as a fresh program: a forked copy of this test process would
  // inherit locks held by its other threads (pool workers, SDL, the
  // allocator) and could wait on them for ever.
  const std::string path = std::string(HLX_BINARY_DIR) + "/hlxclient";
  // posix_spawn takes non-const argument pointers, so the strings are mutable locals that outlive
  // the call, and the array must end in null.
  std::string program = path;
  std::string name = "launcher";
  std::string value = "1A2B";
  char* argv[] = {program.data(), name.data(), value.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit code is valid only after a normal exit. A child killed by a signal fails here and
  // does not pass for a non-zero exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace hlx
