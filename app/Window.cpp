/*
 * Connects one SDL window to the application. A handle's event watch turns moves and size changes
 * into calls on the window's owner, its event filter asks the close listeners whether to swallow a
 * close request, and the window itself switches desktop fullscreen on and off. Both hooks carry a
 * raw handle pointer, so the handle's destructor undoes WatchEvents. They reach the window through
 * a plain back pointer that the window's destructor nulls, hence their null tests.
 */
#include "app/Window.h"

#include <SDL2/SDL.h>

#include "app/Application.h"
#include "render/gl/RenderContext.h"

namespace hlx {

WindowHandle::WindowHandle(Window* window, void* inputSink) : window(window), inputSink(inputSink) {}

WindowHandle::~WindowHandle() {
  if (watching_) {
    // The hooks point at this handle; they must not outlive it.
    SDL_DelEventWatch(&WindowEventWatch, this);
    // SDL has a single filter slot, so it is emptied only while it still names this handle; a
    // filter installed later by another handle stays.
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    if (SDL_GetEventFilter(&filter, &data) == SDL_TRUE && data == this) SDL_SetEventFilter(nullptr, nullptr);
  }
  if (cursor != nullptr || cursorSurface != nullptr) {
    SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow != nullptr) SDL_SetCursor(arrow);
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    if (cursorSurface != nullptr) SDL_FreeSurface(cursorSurface);
  }
  if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
}

void WindowHandle::WatchEvents() {
  SDL_AddEventWatch(&WindowEventWatch, this);
  SDL_SetEventFilter(&WindowEventFilter, this);
  watching_ = true;
}

bool WindowHandle::GetSize(RenderContextDesc& desc) {
  int w = 1;
  int h = 1;
  if (sdlWindow != nullptr) SDL_GetWindowSize(sdlWindow, &w, &h);
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  // The window counts as well as the size: a description that held another handle is rewritten
  // even at equal dimensions.
  if (w == desc.width && h == desc.height && desc.window.get() == this) return false;
  desc.width = w;
  desc.height = h;
  desc.window = weak_from_this().lock();  // empty while the handle is being destroyed
  return true;
}

void WindowHandle::GetDisplayModes(std::vector<DisplayMode>& modes) const {
  if (sdlWindow == nullptr) return;
  int display = SDL_GetWindowDisplayIndex(sdlWindow);
  if (display < 0) return;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return;
  modes.push_back({mode.w, mode.h});
  modes.push_back({mode.w / 2, mode.h / 2});
}

int WindowEventWatch(void* data, SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT) return 0;
  // SDL sends SIZE_CHANGED for user and programmatic resizes alike.
  if (event->window.event != SDL_WINDOWEVENT_MOVED && event->window.event != SDL_WINDOWEVENT_SIZE_CHANGED) {
    return 0;
  }
  WindowHandle* handle = static_cast<WindowHandle*>(data);
  Window* window = handle->window;
  if (window != nullptr && window->handleReady && window->owner != nullptr) {
    window->owner->OnWindowMoved(*window);
  }
  return 0;
}

int WindowEventFilter(void* data, SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_CLOSE) return 1;
  WindowHandle* handle = static_cast<WindowHandle*>(data);
  if (handle->window == nullptr) return 1;
  // Returning 0 drops the event, so a listener answering true keeps the close from reaching the
  // queue; with no listeners it passes.
  return handle->window->closeListeners.Dispatch() ? 0 : 1;
}

Window::Window(Application* owner) : owner(owner) {}

Window::~Window() {
  // The handle may outlive the window in a render context's description.
  if (handle && handle->window == this) handle->window = nullptr;
  handle.reset();
  resizeListeners.Clear();
  closeListeners.Clear();
}

int Window::GetMode() const {
  if (handle && handle->exclusiveWidth != 0 && handle->exclusiveHeight != 0) return kModeExclusive;
  return desktopFullscreen ? kModeDesktopFullscreen : kModeWindowed;
}

void Window::EnterDesktopFullscreen(RenderContext* mainContext) {
  if (desktopFullscreen) {
    if (mainContext != nullptr) mainContext->CheckBackBufferSize(false);
    return;
  }
  if (!handle || handle->sdlWindow == nullptr) return;
  // Set before the SDL call, which can run the event watch before it returns, so GetMode already
  // gives the new mode there; a refusal undoes it.
  desktopFullscreen = true;
  if (SDL_SetWindowFullscreen(handle->sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    desktopFullscreen = false;
  } else {
    handle->isFullscreen = true;
  }
}

void Window::LeaveFullscreen() {
  if (!desktopFullscreen) return;
  desktopFullscreen = false;
  if (!handle || handle->sdlWindow == nullptr) return;
  if (SDL_SetWindowFullscreen(handle->sdlWindow, 0) != 0) {
    desktopFullscreen = true;
  } else {
    handle->isFullscreen = false;
  }
}

}  // namespace hlx
