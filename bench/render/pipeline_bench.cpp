// Pipeline states on Mesa: time and GL calls per draw for 1k, 5k and 20k
// indexed draws with repeated and changed state, a vertex-array cache lookup
// among 2,048 entries, and heap allocations of a steady frame of pipeline
// draws (target 0). Needs an X display:
//   xvfb-run -a build/test/bench/render_bench --benchmark_filter=Pipeline
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "GlBenchSupport.h"
#include "render/gl/GlFunctions.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexArrayCache.h"
#include "render/resources/VertexLayout.h"

namespace hlx {
namespace {

// The vertex and index buffers are GL objects made in the constructor and released in the
// destructor, so an instance needs a current context for its whole life.
struct QuadGeometry {
  VertexBuffer vertices;
  IndexBuffer indices;
  VertexLayout layout;
  QuadGeometry() {
    // Four corners of five floats each: a position (x, y, z), then a texture coordinate (u, v).
    // The third corner, for instance, is 1, 1, 0 with 1, 1.
    const float quad[20] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
    const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
    GpuBuffer::Create(vertices, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof quad, 0, quad);
    GpuBuffer::Create(indices, kGlElementArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof corners, 0, corners);
    // Must match the uint16_t elements of corners, or the draw would read the indices at the wrong
    // width.
    indices.indexType = GL_UNSIGNED_SHORT;
    layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);
  }
  ~QuadGeometry() {
    VertexBuffer::Release(vertices);
    IndexBuffer::Release(indices);
  }
};

// One frame of `draws` draws: each copies the base state, changes the blend
// preset (every other draw when `change`), draws and releases the copy.
void Frame(RenderContext& context, PipelineState& base, int draws, bool change) {
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  context.BeginFrame();
  for (int i = 0; i < draws; ++i) {
    PipelineState local;
    local.CopyFrom(base);
    // Odd draws take preset 2 and even ones preset 0, so no two neighbouring draws of a frame
    // share a blend state. Only the copy is pointed elsewhere; base keeps its own blend for the
    // next draw.
    if (change) local.GetRenderState().blend = &presets.blend[(i & 1) != 0 ? 2 : 0];
    context.DrawIndexed(local, 0, 6);
    local.Release();
  }
  context.EndFrame();
}

void RunPipelineDraws(benchmark::State& state, bool change) {
  GlSetup setup;
  if (!setup.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  RenderContext& context = *setup.context;
  const int draws = static_cast<int>(state.range(0));
  {
    // The geometry and base state end with this block, while the device still exists; setup
    // destroys it only when the function returns.
    QuadGeometry quad;
    PipelineState base;
    base.GetVertexInput().SetVertexBuffer(&quad.layout, &quad.vertices);
    base.GetVertexInput().SetIndexBuffer(&quad.indices);
    base.GetRenderState().raster = &DefaultRenderStates::Get().raster[3];
    const Viewport full{0, 0, 64, 64, 0.0f, 1.0f};
    base.GetOutput().SetViewports(&full, 1);
    Frame(context, base, draws, change);  // warm-up: vertex array, pools
    // Counting starts after the warm-up frame and ends before the timed loop, so it sees one
    // steady frame and adds nothing to the measured time. The total includes the calls of
    // beginning and ending the frame, spread over the draws.
    GlCallCounter::Install();
    Frame(context, base, draws, change);
    const double callsPerDraw = static_cast<double>(GlCallCounter::Total()) / draws;
    GlCallCounter::Uninstall();
    const int64_t before = BenchAllocationCount();
    uint64_t frames = 0;
    for (auto _ : state) {
      Frame(context, base, draws, change);
      // Waits until GL has carried out the frame, so the time covers its execution and not just
      // its submission.
      Gl().Finish();
      ++frames;
    }
    const int64_t after = BenchAllocationCount();
    state.counters["gl_calls_per_draw"] = callsPerDraw;
    // An inverted rate is seconds per draw: 10 frames of 1,000 draws in 0.05 s are 200,000 draws
    // per second, shown as 5 microseconds.
    state.counters["time_per_draw"] =
        benchmark::Counter(static_cast<double>(frames) * draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // A negative count means allocations are not being counted, so the counter is left out rather
    // than shown as 0.
    if (before >= 0) {
      state.counters["allocations_per_frame"] =
          static_cast<double>(after - before) / static_cast<double>(frames == 0 ? 1 : frames);
    }
    base.Release();
  }
}

void BM_PipelineDrawsRepeatedState(benchmark::State& state) { RunPipelineDraws(state, false); }
void BM_PipelineDrawsChangedState(benchmark::State& state) { RunPipelineDraws(state, true); }
BENCHMARK(BM_PipelineDrawsRepeatedState)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineDrawsChangedState)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PipelineVertexArrayLookup2048(benchmark::State& state) {
  VertexArrayCache cache;
  std::vector<std::unique_ptr<GpuBuffer>> buffers;
  std::vector<VertexArrayKey> keys;
  for (uint32_t i = 0; i < 2048; ++i) {
    buffers.push_back(std::make_unique<GpuBuffer>());
    buffers.back()->name = i + 1;
    VertexArrayKey key;
    key.layout = 0x1234u;
    // The key holds the buffer's raw address, which stays valid as the vector grows because each
    // buffer is allocated on its own.
    key.streams[0] = buffers.back().get();
    key.vertexBuffers[0] = i + 1;
    cache.FindOrInsert(key, MakeVertexArrayHolder());
    keys.push_back(key);
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.Find(keys[i]));
    // 977 is odd and so shares no factor with 2,048: the walk (0, 977, 1954, 883, ...) visits
    // every key once before repeating, without going through them in insertion order. The mask
    // works as a modulo only because the count is a power of two.
    i = (i + 977) & 2047;
  }
  state.counters["entries"] = static_cast<double>(cache.Size());
}
BENCHMARK(BM_PipelineVertexArrayLookup2048);

}  // namespace
}  // namespace hlx
