// The main render context on Mesa: GL calls and time per draw when the state
// repeats and when it changes, heap allocations of a steady frame (target 0),
// the time of capability detection (a fresh device and GL context each
// time), compile + link time per program, and the recording cost per draw
// on a deferred context against running it on an immediate one. Needs an X
// display:
//   xvfb-run -a build/test/bench/render_bench
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/resources/GpuBuffer.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "bench/common/BenchTable.h"
#include "tests/support/GlLeakSuppressions.h"
#include "GlBenchSupport.h"

#if !defined(HLX_PROCESS_HOOKS)
// Counting allocations: only where the process does not replace operator new itself.
namespace {
std::atomic<uint64_t> gAllocations{0};
}
namespace {
void* CountedAllocate(std::size_t size) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace
// Every unaligned form, so that each new meets its own delete.
void* operator new(std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#define HLX_COUNTS_ALLOCATIONS 1
#endif

namespace hlx {
// Heap allocations so far, or -1 when this build does not count them.
int64_t BenchAllocationCount() {
#if defined(HLX_COUNTS_ALLOCATIONS)
  return static_cast<int64_t>(gAllocations.load());
#else
  return -1;
#endif
}
}  // namespace hlx

namespace hlx {
namespace {

// One draw with its state: the same blocks every time, or a blend block
// that alternates between two.
void DrawWithState(RenderContext& context, bool change, int i) {
  BlendState blend;
  if (change && (i & 1) != 0) blend.writeMask = 0x7;
  context.SetBlendState(blend);
  RasterState raster;
  raster.cullFace = 0;
  context.SetRasterState(raster);
  context.SetDepthStencilState(DepthStencilState{});
  context.SetScissor(false, 0, 0, 0, 0);
  context.DrawArrays(GL_TRIANGLES, 3);
}

void RunDraws(benchmark::State& state, bool change) {
  GlSetup setup;
  if (!setup.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  RenderContext& context = *setup.context;
  VertexBuffer buffer;
  const float vertices[9] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0};
  GpuBuffer::Create(buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof vertices, 0, vertices);
  context.BeginFrame();
  Gl().BindBuffer(GL_ARRAY_BUFFER, buffer.name);
  Gl().EnableVertexAttribArray(0);
  Gl().VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  // GL calls per draw, counted on a separate pass.
  constexpr int kCounted = 256;
  GlCallCounter::Install();
  for (int i = 0; i < kCounted; ++i) DrawWithState(context, change, i);
  const double callsPerDraw = static_cast<double>(GlCallCounter::Total()) / kCounted;
  GlCallCounter::Uninstall();
  int i = 0;
  for (auto _ : state) {
    DrawWithState(context, change, i++);
    if ((i & 1023) == 0) Gl().Finish();
  }
  Gl().Finish();
  state.counters["gl_calls_per_draw"] = callsPerDraw;
  Gl().DisableVertexAttribArray(0);
  Gl().BindBuffer(GL_ARRAY_BUFFER, 0);
  context.EndFrame();
  VertexBuffer::Release(buffer);
}

void BM_DrawRepeatedState(benchmark::State& state) { RunDraws(state, false); }
void BM_DrawChangedState(benchmark::State& state) { RunDraws(state, true); }
BENCHMARK(BM_DrawRepeatedState);
BENCHMARK(BM_DrawChangedState);

void BM_SteadyFrame(benchmark::State& state) {
  GlSetup setup;
  if (!setup.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  RenderContext& context = *setup.context;
  const Viewport viewport{0, 0, 64, 64, 0.0f, 1.0f};
  auto frame = [&] {
    context.BeginFrame();
    context.SetViewports(&viewport, 1);
    context.Clear(nullptr, 0.0f, 0.0f, 0.0f, 1.0f);
    context.SetBlendState(BlendState{});
    context.SetProgram(nullptr);
    context.EndFrame();
    RenderDevice::Get()->NotifyFrameListeners();
  };
  for (int i = 0; i < 8; ++i) frame();  // warm-up: vectors reach their size
#if defined(HLX_COUNTS_ALLOCATIONS)
  const uint64_t before = gAllocations.load();
#endif
  uint64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
#if defined(HLX_COUNTS_ALLOCATIONS)
  state.counters["allocations_per_frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames == 0 ? 1 : frames);
#endif
  Gl().Finish();
}
BENCHMARK(BM_SteadyFrame);

void BM_CapabilityDetection(benchmark::State& state) {
  static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!videoUp) {
    state.SkipWithError("no video");
    return;
  }
  SDL_Window* sdlWindow = SDL_CreateWindow("detect", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  auto window = std::make_shared<BenchWindow>(sdlWindow);
  for (auto _ : state) {
    const bool ok = CreateDeviceOn(window);
    benchmark::DoNotOptimize(ok);
    RenderDevice::Destroy();
  }
  window.reset();
  SDL_DestroyWindow(sdlWindow);
}
BENCHMARK(BM_CapabilityDetection)->Unit(benchmark::kMillisecond)->Iterations(5);

// Compile and link of one program with the prelude, a texture lookup and a
// few uniforms; every iteration's texts differ, so nothing is shared.
void BM_CompileAndLinkProgram(benchmark::State& state) {
  GlSetup setup;
  if (!setup.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  const char* const attributes[] = {"aVertexPosition", "aTextureUV"};
  uint64_t serial = 0;
  for (auto _ : state) {
    const std::string tag = "// program " + std::to_string(serial++) + "\n";
    ShaderSourceStream vertex(kVertexStage);
    vertex << tag << "attribute vec2 aVertexPosition;\nattribute vec2 aTextureUV;\nuniform mat4 uMatrix;\n"
           << "out vec2 vUV;\nvoid main() { vUV = aTextureUV; gl_Position = uMatrix * vec4(aVertexPosition, 0.0, 1.0); }\n";
    ShaderSourceStream fragment(kFragmentStage);
    fragment << tag << "in vec2 vUV;\nuniform sampler2D sTexture;\nuniform vec4 uTint;\n"
             << "void main() { gl_FragColor = texture2DLodCompat(sTexture, vUV, 0.0) * uTint; }\n";
    ShaderProgram program;
    const bool built = program.InitFromSource(vertex.str(), fragment.str(), attributes, 2, 0);
    benchmark::DoNotOptimize(built);
    program.Release();
  }
  Gl().Finish();
}
BENCHMARK(BM_CompileAndLinkProgram)->Unit(benchmark::kMillisecond);

// The cost on the calling thread of one draw with its state: recorded for
// the render thread on a deferred context (a frame handed over every 1024
// draws), or run at once on an immediate one.
void RunRecordedDraws(benchmark::State& state, bool deferred) {
  GlSetup setup(deferred);
  if (!setup.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  RenderContext& context = *setup.context;
  context.BeginFrame();
  int i = 0;
  for (auto _ : state) {
    DrawWithState(context, true, i++);
    if ((i & 1023) == 0) {
      context.EndFrame();
      context.BeginFrame();
    }
  }
  context.EndFrame();
  context.Finish();
}

void BM_RecordDrawDeferred(benchmark::State& state) { RunRecordedDraws(state, true); }
void BM_RecordDrawImmediate(benchmark::State& state) { RunRecordedDraws(state, false); }
BENCHMARK(BM_RecordDrawDeferred);
BENCHMARK(BM_RecordDrawImmediate);
const bool kDeferredRow = bench::Compare({"deferred recording vs immediate draw, per draw (information)",
                                          "BM_RecordDrawDeferred", "BM_RecordDrawImmediate", 0.0});

}  // namespace
}  // namespace hlx
