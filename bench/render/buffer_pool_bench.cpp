// The recycled buffer pools in a steady frame loop on Mesa: each frame takes
// 64 vertex buffers of a few sizes from the pool (creating one on a miss),
// returns them and ends the frame, as the 2-D renderer does. Counters: GL
// buffers created per frame and heap allocations per frame in the steady
// state (target 0 for both), counted by an allocator pushed on the allocator
// stack; allocations that bypass it (operator new in a sanitizer build,
// which has no process hooks) are not seen.
//   xvfb-run -a build/release/bench/render_bench --benchmark_filter=BufferPool
#include <benchmark/benchmark.h>

#include <array>

#include "GlBenchSupport.h"
#include "bench/common/CountingAllocator.h"
#include "core/memory/AllocatorStack.h"
#include "render/resources/BufferPool.h"

namespace hlx {
namespace {

constexpr int kBuffersPerFrame = 64;
constexpr int kWarmUpFrames = 20;

struct Frame {
  std::array<GlBuffer, kBuffersPerFrame> buffers;
  uint64_t created = 0;

  void Run(GpuBufferPool& pool) {
    for (int i = 0; i < kBuffersPerFrame; ++i) {
      const uint32_t size = 4096u << (i % 4);
      if (!pool.Take(buffers[i], size)) {
        GlBuffer::Create(buffers[i], kGlArrayBuffer, 0x88E4, 0x88E8, size, GlBuffer::kDynamic | GlBuffer::kNotTracked,
                         nullptr);
        ++created;
      }
    }
    for (GlBuffer& buffer : buffers) VertexBuffer::ReleaseOrRecycle(buffer);
    RenderDevice::Get()->NotifyFrameListeners();
  }
};

void BM_BufferPoolSteadyFrame(benchmark::State& state) {
  GlSetup setup;
  if (!setup.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  GpuBufferPool& pool = VertexBufferPool();
  Frame frame;
  for (int i = 0; i < kWarmUpFrames; ++i) frame.Run(pool);
  const uint64_t createdBefore = frame.created;
  CountingAllocator allocator;
  AllocatorStack::Current()->PushAllocator(&allocator);
  int64_t frames = 0;
  for (auto _ : state) {
    frame.Run(pool);
    ++frames;
  }
  AllocatorStack::Current()->PopAllocator();
  const double perFrame = frames > 0 ? 1.0 / static_cast<double>(frames) : 0.0;
  state.counters["allocs/frame"] = static_cast<double>(allocator.count.load()) * perFrame;
  state.counters["created/frame"] = static_cast<double>(frame.created - createdBefore) * perFrame;
  state.SetItemsProcessed(frames * kBuffersPerFrame);
}
BENCHMARK(BM_BufferPoolSteadyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hlx
