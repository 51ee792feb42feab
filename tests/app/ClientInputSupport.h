// For tests that build the interface runtime on a bare application rather
// than through the client init: the client object whose input records take
// the window's events, and the event loop's polling of one frame with the
// frame's hand-on of those records to the interfaces.
#pragma once

#include <SDL2/SDL.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/EventLoop.h"
#include "app/Window.h"
#include "app/client/ClientObject.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/ClientInit.h"
#include "tests/app/ClientHarness.h"

namespace hlx::test {

// The client members with the client object alone; the application's
// shutdown releases them.
inline void AttachClientObject(ClientApplication& app) {
  if (!Inside(app).itemContainers) Inside(app).itemContainers = std::make_unique<ItemContainerStore>(nullptr);
  if (!Inside(app).clientMembers) Inside(app).clientMembers = std::make_unique<ClientMembers>();
  Inside(app).clientMembers->clientObject =
      std::make_unique<ClientObject>(Inside(app).clientHost, *Inside(app).itemContainers, Inside(app).inputListeners,
                                     Inside(app).inputSink, "Tamberlot");
}

// The events waiting in SDL's queue, as one frame of the event loop takes them.
inline void PollFrameInput(ClientApplication& app) {
  PollEvents(app);
  app.TakeInput();
}

// The display's own pointer is moved to (x, y) in the window, a motion to
// there is queued as well, and the frames poll until the client's mouse
// record has it there. The test programs share one display server, whose
// pointer the others move too, and a warp onto the spot the pointer already
// holds reports nothing: so both are repeated every tenth of the wait. Ten
// seconds is only a bound for a pointer that never arrives. False when it
// never arrived.
inline bool MovePointerTo(ClientApplication& app, int32_t x, int32_t y) {
  const ClientMouseState& mouse = Inside(app).clientMembers->clientObject->mouse;
  for (int i = 0; i < 1000; ++i) {
    if (i % 10 == 0) {
      SDL_WarpMouseInWindow(app.window->handle->sdlWindow, x, y);
      SDL_Event motion{};
      motion.type = SDL_MOUSEMOTION;
      motion.motion.windowID = SDL_GetWindowID(app.window->handle->sdlWindow);
      motion.motion.x = x;
      motion.motion.y = y;
      SDL_PushEvent(&motion);
    }
    PollFrameInput(app);
    if (mouse.windowX == static_cast<float>(x) && mouse.windowY == static_cast<float>(y)) return true;
    SDL_Delay(10);
  }
  return false;
}

}  // namespace hlx::test
