// RenderWindow and RenderContextDesc (RenderContextConfig): what a render
// context knows of the window it draws into, and the parameters from which
// its GL context is created and re-created.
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
  int32_t value3 = 0;  // swap-interval mode: -1 adaptive, 0 .. 3
  // [0..2]: draw-API flags, [3]: shared (secondary) context that never
  // presents, [4]: deferred (has its own render thread)
  uint8_t flags[5] = {0, 0, 0, 0, 0};
  std::shared_ptr<RenderWindow> window;  // the reference held for the window
  void* windowObject = nullptr;          // the application's window object, when there is one

  static constexpr int kSecondaryFlag = 3;
  static constexpr int kRenderThreadFlag = 4;
  bool IsSecondary() const { return flags[kSecondaryFlag] != 0; }
  bool HasRenderThread() const { return flags[kRenderThreadFlag] != 0; }
  bool IsDeferred() const { return HasRenderThread(); }
  int32_t SwapIntervalMode() const { return value3; }
};

using RenderContextConfig = RenderContextDesc;

}  // namespace hlx
