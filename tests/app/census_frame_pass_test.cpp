// Steps of the running client's frame pass. A new render scale leaves
// the window's size alone, so the next frame forces a size check whose
// notification reaches the scene renderer, which sizes its scene for the
// scale. A new interface size reaches the renderer's interface scale with
// its next tick, and the 2-D layer and the pointer follow it. A client set to borderless full screen switches once, before any
// frame has been presented, to the full-screen size it was given, or to the
// first display mode's when the display does not offer that size.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/Window.h"
#include "app/client/ClientObject.h"
#include "app/input/ClientMouseState.h"
#include "app/tick/Interface2D.h"
#include "core/math/InterfaceScale.h"
#include "interface/InterfaceManager.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/ClientSettingsWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "render/gl/RenderContext.h"
#include "renderer/core/SceneRenderer.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, ANewRenderScaleForcesASizeCheckThatResizesTheScene) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer);
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  ASSERT_EQ(settings.Value(GraphicsSettingId::GameRenderScale), 100);
  Client().RunFor(50);
  const uint32_t fullWidth = renderer->renderWidth;
  const uint32_t fullHeight = renderer->renderHeight;
  ASSERT_GT(fullWidth, 1u);
  ASSERT_GT(fullHeight, 1u);

  settings.Set(GraphicsSettingId::GameRenderScale, 50);
  EXPECT_TRUE(Inside(App()).rendering.frameRenderer->resizePending) << "the scale alone does not resize the window";
  const uint32_t halfWidth = static_cast<uint32_t>(static_cast<float>(fullWidth) * 0.5f);
  const uint32_t halfHeight = static_cast<uint32_t>(static_cast<float>(fullHeight) * 0.5f);
  EXPECT_TRUE(Client().RunUntil([&] { return renderer->renderWidth == halfWidth; }, 10))
      << "the scene is still " << renderer->renderWidth << " wide";
  EXPECT_EQ(renderer->renderHeight, halfHeight);
  EXPECT_FALSE(Inside(App()).rendering.frameRenderer->resizePending) << "the frame that forced the check cleared it";

  settings.Set(GraphicsSettingId::GameRenderScale, 100);
  EXPECT_TRUE(Client().RunUntil([&] { return renderer->renderWidth == fullWidth; }, 10));
  EXPECT_EQ(renderer->renderHeight, fullHeight);
}

// 150 % asks for two thirds of the window's pixels as interface units (never
// fewer than 800 x 600): the 2-D layer's virtual screen shrinks by the
// scale, so everything drawn on it grows, and a window position maps onto
// the smaller screen. 100 % gives the whole window back.
TEST_F(HostCensus, TheInterfaceSizeSettingScalesTheInterfaceLayerAndThePointer) {
  SceneRenderer* renderer = ClientRenderer(App());
  RenderContext* context = App().MainContext();
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  ASSERT_TRUE(Inside(App()).rendering.interface2D && Inside(App()).rendering.interface2D->Renderer());
  ASSERT_TRUE(Members().clientObject);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  InterfaceScaleController& scale = renderer->interfaceScale;
  Renderer2D& drawing = *Inside(App()).rendering.interface2D->Renderer();
  const InterfaceTransform& pointer = Members().clientObject->interfaceTransform;
  const float width = static_cast<float>(context->Width());
  const float height = static_cast<float>(context->Height());
  InterfaceScaleController expected(nullptr);
  expected.requestedScale = 100.0f / 150.0f;
  expected.RecomputeFor(width, height);
  ASSERT_LT(expected.scale, 1.0f) << "a " << width << " x " << height << " window cannot show a larger interface";

  settings.Set(GraphicsSettingId::InterfaceScale, 150);
  EXPECT_EQ(scale.pendingPercent, 150) << "the percentage waits for the renderer's tick";
  ASSERT_TRUE(Client().RunUntil(
      [&] { return scale.pendingPercent == 0 && drawing.Owner().viewport.scale == scale.inverseScale; }, 10));
  EXPECT_NEAR(scale.requestedScale, 0.6667f, 1e-4f);
  EXPECT_FLOAT_EQ(scale.scale, expected.scale);
  Client().RunFor(50);  // a frame whose 2-D pass follows the scale
  EXPECT_FLOAT_EQ(drawing.Owner().viewport.scale, expected.inverseScale);
  const int32_t interfaceWidth = ScaleToInterface(expected.inverseScale, context->Width());
  const int32_t interfaceHeight = ScaleToInterface(expected.inverseScale, context->Height());
  EXPECT_LT(interfaceWidth, context->Width());
  EXPECT_EQ(drawing.VirtualWidth(), interfaceWidth);
  EXPECT_EQ(drawing.VirtualHeight(), interfaceHeight);
  // The interfaces are laid out on that smaller screen.
  auto* interfaces = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(interfaces, nullptr);
  EXPECT_EQ(interfaces->Manager().LaidOutWidth(), interfaceWidth);
  EXPECT_EQ(interfaces->Manager().LaidOutHeight(), interfaceHeight);
  ASSERT_LE(pointer.fixedWidth, 0);
  EXPECT_FLOAT_EQ(pointer.scale, expected.scale);
  float x = width;
  float y = height;
  WindowToInterface(pointer, x, y);
  EXPECT_NEAR(x, width * expected.scale, 0.01f);
  EXPECT_NEAR(y, height * expected.scale, 0.01f);

  settings.Set(GraphicsSettingId::InterfaceScale, 100);
  ASSERT_TRUE(Client().RunUntil([&] { return scale.pendingPercent == 0 && scale.scale == 1.0f; }, 10));
  EXPECT_FLOAT_EQ(scale.requestedScale, 0.0f);
  Client().RunFor(50);
  EXPECT_FLOAT_EQ(drawing.Owner().viewport.scale, 1.0f);
  EXPECT_EQ(drawing.VirtualWidth(), context->Width());
  EXPECT_EQ(drawing.VirtualHeight(), context->Height());
  EXPECT_EQ(interfaces->Manager().LaidOutWidth(), context->Width());
  EXPECT_FLOAT_EQ(pointer.scale, 1.0f);
}

TEST_F(HostCensus, BorderlessFullScreenIsEnteredOnceBeforeTheFirstPresentedFrame) {
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  Window* window = App().GetWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->handle);
  ASSERT_EQ(window->GetMode(), Window::kModeWindowed);
  std::vector<DisplayMode> modes;
  window->handle->GetDisplayModes(modes);
  ASSERT_FALSE(modes.empty()) << SDL_GetError();
  const int savedWidth = settings.FullScreenWidth();
  const int savedHeight = settings.FullScreenHeight();

  // Past the first presented frame the setting alone changes nothing.
  settings.SetFullScreenSize(1234, 567);
  settings.Set(GraphicsSettingId::WindowMode, Window::kModeDesktopFullscreen);
  ASSERT_EQ(settings.Value(GraphicsSettingId::WindowMode), Window::kModeDesktopFullscreen);
  Client().RunFor(50);
  EXPECT_EQ(window->GetMode(), Window::kModeWindowed);
  EXPECT_EQ(settings.FullScreenWidth(), 1234);

  // As before the first presented frame: a size the display does not offer
  // gives way to the first mode's, written back into the settings.
  const uint32_t presented = App().framesPresented;
  App().framesPresented = 1;
  Client().RunUntil([&] { return App().framesPresented > 1; }, 10);
  App().framesPresented += presented;
  EXPECT_EQ(settings.FullScreenWidth(), modes[0].width);
  EXPECT_EQ(settings.FullScreenHeight(), modes[0].height);
  EXPECT_EQ(window->handle->fullscreenWidth, modes[0].width);
  EXPECT_EQ(window->handle->fullscreenHeight, modes[0].height);
  EXPECT_EQ(window->GetMode(), Window::kModeDesktopFullscreen) << SDL_GetError();
  EXPECT_TRUE(window->handle->isFullscreen);
  EXPECT_NE(SDL_GetWindowFlags(window->handle->sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

  // The windowed mode leaves full screen again.
  settings.Set(GraphicsSettingId::WindowMode, Window::kModeWindowed);
  EXPECT_EQ(window->GetMode(), Window::kModeWindowed);
  EXPECT_EQ(SDL_GetWindowFlags(window->handle->sdlWindow) & SDL_WINDOW_FULLSCREEN, 0u);
  settings.SetFullScreenSize(savedWidth, savedHeight);
  Client().RunFor(200);
}

// The settings scripts' full-screen switch is the window's own: the mode the
// window answers follows it both ways. Asked again while full screen, it
// only has the main context check the window's size.
TEST_F(HostCensus, TheScriptsFullScreenSwitchIsTheWindowsMode) {
  Window* window = App().GetWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->handle && window->handle->sdlWindow != nullptr);
  SDL_Window* sdl = window->handle->sdlWindow;
  RenderContext* main = App().MainContext();
  ASSERT_NE(main, nullptr);
  ClientSettingsOperationHost host(ClientSettingsParts{App().StartupParts(), Inside(App()).gameProtocol});
  ASSERT_EQ(window->GetMode(), Window::kModeWindowed);
  // A window smaller than the display, so that full screen changes its size.
  int savedWidth = 0;
  int savedHeight = 0;
  SDL_GetWindowSize(sdl, &savedWidth, &savedHeight);
  SDL_SetWindowSize(sdl, 640, 480);
  ASSERT_TRUE(Client().RunUntil([&] { return main->Width() == 640 && main->Height() == 480; }, 10));

  ASSERT_TRUE(host.EnterFullScreen(800, 600));
  EXPECT_EQ(window->GetMode(), Window::kModeDesktopFullscreen);
  EXPECT_TRUE(host.IsFullScreen());
  int fullWidth = 0;
  int fullHeight = 0;
  SDL_GetWindowSize(sdl, &fullWidth, &fullHeight);
  EXPECT_EQ(main->Width(), 640) << "no frame ran: the context still has the windowed size";
  EXPECT_TRUE(host.EnterFullScreen(800, 600));
  EXPECT_NE(fullWidth, 640);
  EXPECT_EQ(main->Width(), fullWidth);
  EXPECT_EQ(main->Height(), fullHeight);
  EXPECT_EQ(window->GetMode(), Window::kModeDesktopFullscreen);

  host.LeaveFullScreen();
  EXPECT_EQ(window->GetMode(), Window::kModeWindowed);
  EXPECT_FALSE(host.IsFullScreen());
  SDL_SetWindowSize(sdl, savedWidth, savedHeight);
  EXPECT_TRUE(Client().RunUntil([&] { return main->Width() == savedWidth && main->Height() == savedHeight; }, 10));
  Client().RunFor(100);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Every frame the pass reads the renderer's pending submissions into its
// state: queued active work reads 1, an incomplete entry without it 2, and
// once every entry is complete (or the list is empty) 0.
TEST_F(HostCensus, TheFramePassRecordsThePendingSubmissionsState) {
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->pendingSubmissions.empty());
  const struct {
    PendingSubmission entry;
    int32_t state;
  } steps[] = {{{false, 0, {3}, true}, 1}, {{true, 0, {3}, false}, 2}, {{true, 1, {3}, true}, 0}};
  for (const auto& step : steps) {
    renderer->pendingSubmissions = {step.entry};
    EXPECT_TRUE(Client().RunUntil([&] { return renderer->pendingSubmitState == step.state; }, 10)) << step.state;
  }
  renderer->pendingSubmissions.clear();
  EXPECT_TRUE(Client().RunUntil([&] { return renderer->pendingSubmitState == 0; }, 10));
}

}  // namespace
}  // namespace hlx
