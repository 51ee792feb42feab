// Frame pacing under a cap of 60 (a real window and GL context; needs an X
// display such as Xvfb) with the CPU the process uses meanwhile, and the CPU
// the ticks-only loop uses while idle.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/Application.h"
#include "app/SteadyClock.h"
#include "core/threads/ThreadPool.h"
#include "tests/app/TestApplication.h"

namespace {

uint64_t NowNs() { return hlx::SteadyClock::System().NowNs(); }

uint64_t ProcessCpuNs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// Nothing is drawn, taken or prepared: the loop's pacing alone is measured.
class BenchApp : public hlx::test::TestApplication {
 public:
  void Tick(bool) override { ++ticks; }
  uint64_t ticks = 0;
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Wall-clock intervals between the ends of consecutive frames, capped at 60.
void BM_FramePacingCap60(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr || SDL_Init(0) != 0) {
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return;
  }
  hlx::ThreadPool pool;
  pool.Start(1);
  std::vector<double> intervalsMs;
  uint64_t cpu = 0;
  uint64_t wall = 0;
  {
    BenchApp app;
    app.SetThreadPool(pool);
    if (!app.Init(hlx::InitParams{})) {
      state.SkipWithError("no GL context");
      return;
    }
    app.maxForegroundFps = 60;
    app.maxBackgroundFps = 60;
    const int frames = static_cast<int>(state.range(0));
    for (auto _ : state) {
      uint64_t last = NowNs();
      const uint64_t startCpu = ProcessCpuNs();
      const uint64_t start = last;
      for (int i = 0; i < frames; ++i) {
        app.RunFrame(0.0f);
        const uint64_t now = NowNs();
        intervalsMs.push_back(static_cast<double>(now - last) * 1e-6);
        last = now;
      }
      wall += NowNs() - start;
      cpu += ProcessCpuNs() - startCpu;
    }
    app.Shutdown();
    app.DestroyWindow();
  }
  intervalsMs.erase(intervalsMs.begin());  // the first frame has no predecessor
  std::vector<double> deviation;
  for (double ms : intervalsMs) deviation.push_back(std::abs(ms - 1000.0 / 60.0));
  state.counters["interval_p50_ms"] = Percentile(intervalsMs, 0.50);
  state.counters["interval_p99_ms"] = Percentile(intervalsMs, 0.99);
  state.counters["jitter_p50_ms"] = Percentile(deviation, 0.50);
  state.counters["jitter_p99_ms"] = Percentile(deviation, 0.99);
  // Processor use of the whole process (main thread, pool, driver threads)
  // while it draws an idle frame at 60: it must sleep out each frame's rest.
  state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
}
BENCHMARK(BM_FramePacingCap60)->Arg(180)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU share of the ticks-only loop over a stretch of wall time: it sleeps
// 1 ms whenever no tick is due.
void BM_TicksOnlyIdleCpu(benchmark::State& state) {
  BenchApp app;
  app.ticksOnly = true;
  const uint64_t stretchNs = static_cast<uint64_t>(state.range(0)) * 1000000u;
  uint64_t cpu = 0;
  uint64_t wall = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const uint64_t startCpu = ProcessCpuNs();
    const uint64_t start = NowNs();
    while (NowNs() - start < stretchNs) {
      app.RunFrame(0.0f);
      ++frames;
    }
    wall += NowNs() - start;
    cpu += ProcessCpuNs() - startCpu;
  }
  state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
  state.counters["ticks_per_s"] = static_cast<double>(app.ticks) * 1e9 / static_cast<double>(wall);
  state.counters["loops_per_s"] = static_cast<double>(frames) * 1e9 / static_cast<double>(wall);
}
BENCHMARK(BM_TicksOnlyIdleCpu)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
