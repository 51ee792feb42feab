// The start-up full-screen switch on a real SDL window under Xvfb with the
// graphics settings in their settings file: its gates (only before the first
// presented frame, only for borderless full screen), a configured size the
// display offers kept as it is, and a window already full screen left so.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/StartupFullScreen.h"
#include "app/Window.h"
#include "settings/GraphicsSettings.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"

namespace hlx {
namespace {

// Each test gets its own window, settings and home directory. The settings are given the host and
// the feature set, which are declared before them and so outlive them.
class StartupFullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, but TearDown still runs, which is why it checks each pointer
    // and whether video was started.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = std::make_unique<Window>(nullptr);
    window->handle = std::make_shared<WindowHandle>(window.get(), nullptr);
    // Created without flags, so each test starts from a plain 320 by 200 window that is not full
    // screen.
    window->handle->sdlWindow = SDL_CreateWindow("full screen test", 0, 0, 320, 200, 0);
    ASSERT_NE(window->handle->sdlWindow, nullptr) << SDL_GetError();
    window->handle->GetDisplayModes(modes);
    // The tests use the first and the second mode as two different sizes, so they rely on the
    // display offering exactly two.
    ASSERT_EQ(modes.size(), 2u);
    settings = std::make_unique<GraphicsSettings>("Tamberlot", host, features, false);
    // The settings load in the background, and the tests change them only once that is done.
    ASSERT_TRUE(test::PumpUntil([&] { return settings->Loaded(); }));
  }
  void TearDown() override {
    if (window && window->handle && window->handle->sdlWindow != nullptr) {
      SDL_DestroyWindow(window->handle->sdlWindow);
      // The window is destroyed here by hand, so the handle must not keep a pointer to it when the
      // objects are released below.
      window->handle->sdlWindow = nullptr;
    }
    window.reset();
    settings.reset();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool SdlFullScreen() const {
    // The desktop flag contains the bit of ordinary full screen as well as its own, so a plain
    // nonzero test would also accept the ordinary kind. Both bits must be set.
    return (SDL_GetWindowFlags(window->handle->sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
  }

  test::TempHome home;
  test::TestGraphicsHost host;
  test::TestFeatureSet features;
  std::unique_ptr<GraphicsSettings> settings;
  std::unique_ptr<Window> window;
  std::vector<DisplayMode> modes;
};

// Each call breaks one condition and meets the other: windowed mode with frame number 1, then
// borderless mode with frame number 2. The stored width of 0 at the end shows that neither call
// got as far as passing on the configured size.
TEST_F(StartupFullScreenTest, TheGatesSkipTheSwitch) {
  settings->SetFullScreenSize(modes[1].width, modes[1].height);
  settings->Set(GraphicsSettingId::WindowMode, Window::kModeWindowed);
  EXPECT_FALSE(SwitchToFullScreenAtStartup(*window, nullptr, *settings, 1)) << "windowed";
  settings->Set(GraphicsSettingId::WindowMode, Window::kModeDesktopFullscreen);
  EXPECT_FALSE(SwitchToFullScreenAtStartup(*window, nullptr, *settings, 2)) << "a frame was presented";
  EXPECT_EQ(window->GetMode(), Window::kModeWindowed);
  EXPECT_FALSE(SdlFullScreen());
  EXPECT_EQ(window->handle->fullscreenWidth, 0);
}

TEST_F(StartupFullScreenTest, AnOfferedSizeIsKeptAndAFullScreenWindowStaysSo) {
  settings->SetFullScreenSize(modes[1].width, modes[1].height);
  settings->Set(GraphicsSettingId::WindowMode, Window::kModeDesktopFullscreen);
  ASSERT_TRUE(SwitchToFullScreenAtStartup(*window, nullptr, *settings, 1));
  EXPECT_EQ(settings->FullScreenWidth(), modes[1].width) << "the display offers it";
  EXPECT_EQ(settings->FullScreenHeight(), modes[1].height);
  EXPECT_EQ(window->handle->fullscreenWidth, modes[1].width);
  EXPECT_EQ(window->handle->fullscreenHeight, modes[1].height);
  EXPECT_EQ(window->GetMode(), Window::kModeDesktopFullscreen) << SDL_GetError();
  EXPECT_TRUE(window->handle->isFullscreen);
  EXPECT_TRUE(SdlFullScreen());

  // Already full screen: the window stays so and takes the size again.
  settings->SetFullScreenSize(modes[0].width, modes[0].height);
  // The call reports success again although the mode does not change, and the handle takes the
  // newly configured size.
  ASSERT_TRUE(SwitchToFullScreenAtStartup(*window, nullptr, *settings, 1));
  EXPECT_EQ(window->handle->fullscreenWidth, modes[0].width);
  EXPECT_EQ(window->GetMode(), Window::kModeDesktopFullscreen);
  EXPECT_TRUE(SdlFullScreen());
}

}  // namespace
}  // namespace hlx
