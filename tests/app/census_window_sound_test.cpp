// The running client's window and the last two steps of its tick. The
// window carries the client's own icon (the X server holds it as the
// window's icon property). The sound cache's age
// sweep advances the sound manager's use counter once a tick, and the focus
// step tells the sound output that focus came back (the output device,
// paused while the window had no focus, plays again) and remembers whether
// the window holds the keyboard focus. Focus moves through the X server
// (focus taken to no window, then given to the client's window), as a user
// moving between windows moves it.
#include <SDL2/SDL.h>

#include <climits>

#include "app/Window.h"
#include "app/WindowIcon.h"
#include "app/init/audio/SoundWiring.h"
#include "audio/AudioDevice.h"
#include "audio/SoundManager.h"
#include "core/image/Image.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"

// The X headers last: their macros (Bool, None, Status) would rename the
// project's own names.
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace hlx {
namespace {

TEST_F(HostCensus, TheWindowShowsTheClientsIcon) {
  Image icon;
  ASSERT_TRUE(DecodeWindowIcon(icon));
  ASSERT_EQ(icon.Width(), 256);
  ASSERT_EQ(icon.Height(), 256);
  EXPECT_FALSE(SetWindowIcon(nullptr)) << "no window, no icon";
  ASSERT_TRUE(App().windowHandle && App().windowHandle->sdlWindow);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(App().windowHandle->sdlWindow, &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int answer = XGetWindowProperty(display, info.info.x11.window, iconAtom, 0, LONG_MAX / 4, False, XA_CARDINAL,
                                      &type, &format, &count, &after, &data);
  ASSERT_EQ(answer, Success);
  ASSERT_NE(data, nullptr) << "the window has an icon";
  // Width, height, then one 0xAARRGGBB value a pixel (each in a long).
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  EXPECT_EQ(format, 32);
  ASSERT_EQ(count, 2u + 256u * 256u);
  EXPECT_EQ(values[0], 256u);
  EXPECT_EQ(values[1], 256u);
  int differing = 0;
  for (int32_t y = 0; y < icon.Height(); ++y) {
    for (int32_t x = 0; x < icon.Width(); ++x) {
      const uint8_t* p = icon.PixelAt(x, y);
      const unsigned long argb = (static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                                 (static_cast<unsigned long>(p[1]) << 8) | p[2];
      if ((values[2 + static_cast<size_t>(y) * 256 + static_cast<size_t>(x)] & 0xFFFFFFFFul) != argb) ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "the window's icon is the client's picture";
  XFree(data);
  XCloseDisplay(display);
}

TEST_F(HostCensus, TheTicksSoundCacheSweepAdvancesOnceATick) {
  ASSERT_NE(dynamic_cast<ClientTickSound*>(Inside(App()).subsystems.sound.get()), nullptr);
  ASSERT_TRUE(Inside(App()).sound && Inside(App()).sound->manager);
  const SoundManager& sounds = *Inside(App()).sound->manager;
  const uint32_t ticksBefore = App().ticksRun;
  const uint32_t sweepsBefore = sounds.UseCounter();
  ASSERT_TRUE(Client().RunUntil([&] { return App().ticksRun - ticksBefore >= 10; }, 60));
  EXPECT_EQ(sounds.UseCounter() - sweepsBefore, App().ticksRun - ticksBefore) << "one sweep in every tick";
}

TEST_F(HostCensus, TheTicksFocusStepResumesTheSoundOutputWhenFocusComesBack) {
  ASSERT_TRUE(Inside(App()).sound && Inside(App()).sound->manager);
  auto* device = dynamic_cast<SdlAudioDevice*>(Inside(App()).sound->manager->Device());
  ASSERT_NE(device, nullptr) << "needs an audio driver (CTest runs with SDL_AUDIODRIVER=dummy)";
  ASSERT_NE(device->DeviceId(), 0u);
  ASSERT_TRUE(App().windowHandle && App().windowHandle->sdlWindow);
  SDL_Window* window = App().windowHandle->sdlWindow;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);

  // Away: the X server gives the keyboard to no window.
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  XFlush(display);
  ASSERT_TRUE(Client().RunUntil(
      [&] { return SDL_GetKeyboardFocus() != window && !Inside(App()).tickState.focusedLastTick; }, 30))
      << "the tick remembers that the window lost the focus";
  device->Pause();
  ASSERT_EQ(SDL_GetAudioDeviceStatus(device->DeviceId()), SDL_AUDIO_PAUSED);
  Client().RunFor(300);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device->DeviceId()), SDL_AUDIO_PAUSED) << "without the focus nothing resumes";

  // Back: the keyboard goes to the client's window again.
  // Other tests' windows share the display and may take the keyboard in
  // between: the client's window asks for it again until it has it.
  SDL_SetWindowInputFocus(window);
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        if (SDL_GetKeyboardFocus() != window) SDL_SetWindowInputFocus(window);
        return Inside(App()).tickState.focusedLastTick;
      },
      60))
      << "the tick saw the focus come back";
  EXPECT_EQ(SDL_GetKeyboardFocus(), window);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device->DeviceId()), SDL_AUDIO_PLAYING) << "the sound output plays again";
  XCloseDisplay(display);
}

}  // namespace
}  // namespace hlx
