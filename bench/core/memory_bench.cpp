// Allocation costs beside the C library's: Allocate/Free and
// BlockAllocate/BlockFree per size class, on one thread and on one thread per
// hardware thread. After the run a table gives each time as a ratio to
// malloc/free of the same size and thread count.
#include "core/memory/Allocator.h"
#include "core/memory/BlockAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace {

const int kThreads = std::thread::hardware_concurrency() > 1 ? static_cast<int>(std::thread::hardware_concurrency()) : 2;

// The main thread's pool set; every benchmark thread makes its own.
void EnsureThreadPools() {
  thread_local bool ready = false;
  if (ready) return;
  ready = true;
  hlx::InitThreadBlockPools(512, 16);
  const uint64_t pools[][2] = {{4, 4096},    {8, 3072},    {16, 16348},  {32, 16348},  {48, 8192},
                               {64, 8192},   {96, 16348},  {128, 8192},  {192, 1024},  {512, 2048},
                               {664, 8192},  {768, 256},   {1024, 256},  {2048, 16348}, {4096, 192},
                               {8192, 128},  {16384, 256}, {32768, 8},   {65536, 4},   {131072, 2}};
  for (const auto& pool : pools) hlx::AddThreadBlockPool(pool[0], pool[1]);
}

void BM_MallocFree(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

void BM_AllocateFree(benchmark::State& state) {
  const auto size = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    void* p = hlx::Allocate(size);
    benchmark::DoNotOptimize(p);
    hlx::Free(p);
  }
}

void BM_BlockAllocateFree(benchmark::State& state) {
  EnsureThreadPools();
  const auto size = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    void* p = hlx::BlockAllocate(size).address;
    benchmark::DoNotOptimize(p);
    hlx::BlockFree(p);
  }
}

void SizesAndThreads(benchmark::internal::Benchmark* b) {
  for (int64_t size : {16, 64, 257, 600, 4096}) b->Arg(size);
  b->Threads(1)->Threads(kThreads)->UseRealTime();
}

BENCHMARK(BM_MallocFree)->Apply(SizesAndThreads);
BENCHMARK(BM_AllocateFree)->Apply(SizesAndThreads);
BENCHMARK(BM_BlockAllocateFree)->Apply(SizesAndThreads);

// Prints the usual console output, then each run's time over malloc/free's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const std::string name = run.benchmark_name();
      const size_t slash = name.find('/');
      times_[name.substr(0, slash)][name.substr(slash)] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& base = times_["BM_MallocFree"];
    std::printf("\nTime per allocate/free pair as a ratio to malloc/free (lower is faster):\n");
    std::printf("%-36s %12s %12s\n", "size/threads", "Allocate", "BlockAllocate");
    for (const auto& [key, mallocTime] : base) {
      if (mallocTime <= 0) continue;
      std::printf("%-36s %12.2f %12.2f\n", key.c_str(), times_["BM_AllocateFree"][key] / mallocTime,
                  times_["BM_BlockAllocateFree"][key] / mallocTime);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
