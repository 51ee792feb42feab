// Window and WindowHandle: the application's window as two objects.
//
// The Window belongs to the application (Application::window) and carries
// what the application decided about it: size, flags, title, saved placement
// and its resize and close listeners. The WindowHandle is the SDL window
// itself with its cursor state; it is shared (std::shared_ptr) because the
// application, the window and every render context hold it, and the SDL
// window is destroyed when the last reference goes. The handle keeps a weak
// reference to itself to hand out new shared references.
//
// Main thread, except: the SDL event watch runs on whichever thread pushes an
// event and only reports moves to the owner; the close listeners run under
// their list's mutex from the event filter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/WindowListenerList.h"
#include "core/buffer/ByteBuffer.h"
#include "app/WindowDescription.h"
#include "core/text/String.h"
#include "render/gl/RenderWindow.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Cursor;
union SDL_Event;

namespace hlx {

class Application;
class RenderContext;
class Window;

struct DisplayMode {
  int32_t width;
  int32_t height;
  bool operator==(const DisplayMode&) const = default;
};

class WindowHandle final : public RenderWindow, public std::enable_shared_from_this<WindowHandle> {
 public:
  WindowHandle(Window* window, void* inputSink);
  ~WindowHandle() override;
  WindowHandle(const WindowHandle&) = delete;
  WindowHandle& operator=(const WindowHandle&) = delete;

  SDL_Window* GetSdlWindow() const override { return sdlWindow; }
  bool GetSize(RenderContextDesc& desc) override;
  // Appends the desktop mode of the window's display and the same halved.
  void GetDisplayModes(std::vector<DisplayMode>& modes) const;

  // Installs the event watch and filter for this handle; removed by the destructor.
  void WatchEvents();

  Window* window;
  void* inputSink;  // the application's input sink, when it has one
  uint8_t bytes[4] = {0, 0, 0, 0};
  float scale = 1.0f;
  int32_t fullscreenWidth = 0;
  int32_t fullscreenHeight = 0;
  int32_t exclusiveWidth = 0;
  int32_t exclusiveHeight = 0;
  bool isFullscreen = false;  // SDL accepted the last switch to fullscreen
  SDL_Window* sdlWindow = nullptr;
  uint64_t nativeWindow = 0;  // the X11 window id
  SDL_Surface* cursorSurface = nullptr;
  SDL_Cursor* cursor = nullptr;
  uint64_t value = 0;

 private:
  bool watching_ = false;
};

class Window : public WindowDescription {
 public:
  static constexpr const char* kDefaultTitle = "HlxApp";
  static constexpr int kModeExclusive = 1;
  static constexpr int kModeWindowed = 2;
  static constexpr int kModeDesktopFullscreen = 3;

  explicit Window(Application* owner);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int GetMode() const;
  // Fullscreen on the desktop resolution; when already on, only asks the main
  // context to check its size.
  void EnterDesktopFullscreen(RenderContext* mainContext);
  void LeaveFullscreen();

  WindowListenerList<int32_t, int32_t> resizeListeners;  // width, height
  WindowListenerList<> closeListeners;
  std::shared_ptr<WindowHandle> handle;
  float width = 0.0f;
  float height = 0.0f;
  uint64_t value = 0;
  uint8_t byte1 = 1;
  Application* owner;
  bool desktopFullscreen = false;
  bool handleReady = false;  // window events are reported only once the handle is attached
  ByteBuffer placement;  // saved x, y, width, height, big-endian, read position 0
};

// The SDL hooks of a window handle (public for the tests' sake).
int WindowEventWatch(void* handle, SDL_Event* event);
int WindowEventFilter(void* handle, SDL_Event* event);

}  // namespace hlx
