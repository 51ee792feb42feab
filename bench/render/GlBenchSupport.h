// A hidden SDL window with a render device whose main context is
// initialised on it, for the render benchmarks (one per benchmark run).
#pragma once

#include <SDL2/SDL.h>

#include <memory>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderWindow.h"

namespace hlx {

// Heap allocations of the benchmark program so far; -1 when not counted.
int64_t BenchAllocationCount();

class BenchWindow : public RenderWindow {
 public:
  explicit BenchWindow(SDL_Window* window) : window_(window) {}
  SDL_Window* GetSdlWindow() const override { return window_; }
  bool GetSize(RenderContextDesc&) override { return false; }

 private:
  SDL_Window* window_;
};

// A new device whose main context is initialised on the window: on this
// thread, or by its own render thread when `deferred`.
inline bool CreateDeviceOn(const std::shared_ptr<BenchWindow>& window, bool deferred = false) {
  RenderDevice& device = RenderDevice::Create();
  RenderContextConfig config;
  config.width = 64;
  config.height = 64;
  config.window = window;
  config.flags[RenderContextConfig::kRenderThreadFlag] = deferred ? 1 : 0;
  device.SetMainContext(std::make_unique<RenderContext>(config));
  if (deferred) return device.MainContext()->StartRenderThread();
  device.SetThreadRenderContext(device.MainContext());
  return device.MainContext()->DetectGpuCapabilities();
}

struct GlSetup {
  explicit GlSetup(bool deferred = false) {
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoUp) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdlWindow = SDL_CreateWindow("render bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (sdlWindow == nullptr) return;
    window = std::make_shared<BenchWindow>(sdlWindow);
    ready = CreateDeviceOn(window, deferred);
    context = RenderDevice::Get()->MainContext();
  }
  ~GlSetup() {
    RenderDevice::Destroy();
    window.reset();
    if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
  }
  SDL_Window* sdlWindow = nullptr;
  std::shared_ptr<BenchWindow> window;
  RenderContext* context = nullptr;
  bool ready = false;
};

}  // namespace hlx
