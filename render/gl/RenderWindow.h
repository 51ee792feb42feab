// RenderWindow and RenderContextDesc: what a render context knows of the
// window it draws into.
//
// The application's window handle derives from RenderWindow, so the render
// code reaches the SDL window and its size without knowing the application's
// classes. A description holds a shared reference to its window; every render
// context keeps its own description, so the handle lives as long as the last
// context that draws into it.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;

namespace hlx {

struct RenderContextDesc;

class RenderWindow {
 public:
  virtual ~RenderWindow() = default;
  virtual SDL_Window* GetSdlWindow() const = 0;
  // Reads the window's size into the description. Answers false when the size
  // is unchanged and the description already refers to this window; otherwise
  // stores the size and a fresh reference to this window and answers true.
  virtual bool GetSize(RenderContextDesc& desc) = 0;
};

struct RenderContextDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t value3 = 0;
  uint8_t flags[5] = {0, 0, 0, 0, 0};  // [3]: secondary context, [4]: has its own render thread
  std::shared_ptr<RenderWindow> window;  // the reference held for the window
  void* windowObject = nullptr;          // the application's window object, when there is one

  static constexpr int kSecondaryFlag = 3;
  static constexpr int kRenderThreadFlag = 4;
  bool IsSecondary() const { return flags[kSecondaryFlag] != 0; }
  bool HasRenderThread() const { return flags[kRenderThreadFlag] != 0; }
};

}  // namespace hlx
