// The scene renderer's steady state: its 20 ms tick and its frame end (the
// shared objects' query read-back, the depth sharing check and the target
// pool's ageing) on a real GL context, with the heap allocations per frame
// counted. Goal: none once the renderer is built.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/common/BenchTable.h"
#include "bench/common/CountingAllocator.h"
#include "core/memory/AllocatorStack.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderWindow.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {
namespace {

constexpr int kWarmUpFrames = 20;

class BenchWindow final : public RenderWindow {
 public:
  explicit BenchWindow(SDL_Window* window) : window_(window) {}
  SDL_Window* GetSdlWindow() const override { return window_; }
  bool GetSize(RenderContextDesc&) override { return false; }

 private:
  SDL_Window* window_;
};

class WindowHost final : public SceneRendererHost {
 public:
  bool DisplaySettings(WindowDisplaySettings& out) override {
    out = WindowDisplaySettings{};
    return true;
  }
};

// A hidden 64 x 64 window with a render device whose immediate main context
// is initialised on it.
struct GlSetup {
  GlSetup() {
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoUp) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdlWindow = SDL_CreateWindow("renderer bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (sdlWindow == nullptr) return;
    window = std::make_shared<BenchWindow>(sdlWindow);
    RenderDevice& device = RenderDevice::Create();
    RenderContextConfig config;
    config.width = 64;
    config.height = 64;
    config.window = window;
    device.SetMainContext(std::make_unique<RenderContext>(config));
    device.SetThreadRenderContext(device.MainContext());
    ready = device.MainContext()->DetectGpuCapabilities();
    context = device.MainContext();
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

void BM_SceneRendererTickAndFrameEnd(benchmark::State& state) {
  GlSetup gl;
  if (!gl.ready) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return;
  }
  WindowHost host;
  SceneRendererSetup setup;
  setup.renderContext = gl.context;
  setup.host = &host;
  setup.hardwareThreads = 4;
  {
    SceneRenderer renderer(setup);
    if (!renderer.SetUp(nullptr)) {
      state.SkipWithError("the renderer's scene targets could not be made");
      return;
    }
    // Objects in use by a drawer, each with a query record waiting for its result.
    std::shared_ptr<PooledGpuObject> users[4];
    for (std::shared_ptr<PooledGpuObject>& user : users) {
      user = renderer.sharedObjects.Take();
      user->queries.push_back(std::make_unique<PooledQueryRecord>());
    }
    for (int i = 0; i < kWarmUpFrames; ++i) {
      renderer.Tick();
      renderer.OnFrameEnd();
    }
    CountingAllocator allocator;
    AllocatorStack::Current()->PushAllocator(&allocator);
    int64_t frames = 0;
    for (auto _ : state) {
      renderer.Tick();
      renderer.OnFrameEnd();
      ++frames;
    }
    AllocatorStack::Current()->PopAllocator();
    const double allocations = frames > 0 ? static_cast<double>(allocator.count.load()) / static_cast<double>(frames) : 0;
    state.counters["allocs/frame"] = allocations;
    state.SetItemsProcessed(frames);
    bench::RecordFigure("scene renderer tick and frame end: heap allocations per frame", allocations, "0",
                        allocations == 0.0);
  }
}
BENCHMARK(BM_SceneRendererTickAndFrameEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hlx
