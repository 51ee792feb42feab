// Allocation costs beside the C library's, like for like: the same sizes,
// the same pattern (one allocate/free pair, or a burst of 64 allocations
// freed in order), the same thread counts (1 and one per hardware thread).
// Neither side touches the memory. Every case runs both sides in one
// benchmark, alternated round by round, and the verdict table gives the
// client's speed ratio to malloc/free of the same case from the fastest
// round of each side. The block pools are measured through AllocateBlock,
// which answers a pointer as malloc does; BlockAllocate's handle form is
// shown beside it for information.
#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
#include "core/memory/Allocator.h"
#include "core/memory/BlockAllocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kThreads = std::thread::hardware_concurrency() > 1 ? static_cast<int>(std::thread::hardware_concurrency()) : 2;
constexpr int kBurst = 64;
constexpr int64_t kSizes[] = {16, 64, 257, 600, 4096};

// Every benchmark thread makes its own block pools, sized like the client's.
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

struct Malloc {
  static void* Get(size_t size) { return std::malloc(size); }
  static void Put(void* p) { std::free(p); }
};
struct Allocate {
  static constexpr const char* kLabel = "Allocate/Free";
  static constexpr double kGoal = 1.0;
  static void* Get(size_t size) { return hlx::Allocate(size); }
  static void Put(void* p) { hlx::Free(p); }
};
// The pointer entry point, as the containers call it (and as malloc answers).
struct Block {
  static constexpr const char* kLabel = "AllocateBlock/BlockFree";
  static constexpr double kGoal = 1.0;
  static void* Get(size_t size) { return hlx::AllocateBlock(size); }
  static void Put(void* p) { hlx::BlockFree(p); }
};
// The handle entry point, whose handle passes through memory on its way to
// the caller: shown for information beside the pointer form.
struct BlockByHandle {
  static constexpr const char* kLabel = "BlockAllocate (handle)/BlockFree";
  static constexpr double kGoal = 0.0;  // for information
  static void* Get(size_t size) { return hlx::BlockAllocate(size).address; }
  static void Put(void* p) { hlx::BlockFree(p); }
};

// One block of one thread's work: `count` allocate/free pairs, or `count`
// bursts of kBurst allocations freed in order. Neither touches the memory.
struct Pair {
  static constexpr const char* kName = "Pair";
  static constexpr int kOpsPerUnit = 1;
  template <class Side>
  static void Run(size_t size, int count) {
    for (int i = 0; i < count; ++i) {
      void* p = Side::Get(size);
      benchmark::DoNotOptimize(p);
      Side::Put(p);
    }
  }
};
struct Burst {
  static constexpr const char* kName = "Burst";
  static constexpr int kOpsPerUnit = kBurst;
  template <class Side>
  static void Run(size_t size, int count) {
    void* blocks[kBurst];
    for (int n = 0; n < count; ++n) {
      // The array is written through a plain store: DoNotOptimize on a
      // reference into it does not reliably write the value back.
      for (int i = 0; i < kBurst; ++i) {
        void* p = Side::Get(size);
        benchmark::DoNotOptimize(p);
        blocks[i] = p;
      }
      benchmark::ClobberMemory();
      for (int i = 0; i < kBurst; ++i) Side::Put(blocks[i]);
    }
  }
};

// A round on several threads: the calling thread and threads - 1 helpers
// start one side's block together and the round ends when the last one is
// done, so each side always runs under the same contention (all threads on
// that side, never a mix). The helpers live for one benchmark, keep their
// thread-local pools and caches between rounds (as malloc keeps its own),
// and spin, then yield, between rounds. Only the calling thread reads the
// wall clock; every thread adds the processor time of its block, which leaves
// out the time a thread waits switched out when the machine is busier than
// its hardware threads (then every round has one, and the fastest round
// measures the scheduler more than the allocators).
class RoundCrew {
 public:
  using Work = void (*)(size_t size, int count);

  RoundCrew(int threads, size_t size, int count) : size_(size), count_(count) {
    for (int i = 1; i < threads; ++i) helpers_.emplace_back([this] { HelperLoop(); });
  }
  ~RoundCrew() {
    stop_.store(true, std::memory_order_release);
    round_.fetch_add(1, std::memory_order_acq_rel);
    for (std::thread& helper : helpers_) helper.join();
  }
  RoundCrew(const RoundCrew&) = delete;
  RoundCrew& operator=(const RoundCrew&) = delete;

  // Seconds from the start of `work` on every thread to the last thread's end.
  double TimeRound(Work work) {
    using Clock = std::chrono::steady_clock;
    work_.store(work, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    cpuNanoseconds_.store(0, std::memory_order_relaxed);
    const Clock::time_point start = Clock::now();
    round_.fetch_add(1, std::memory_order_acq_rel);
    RunTimed(work);
    const int helpers = static_cast<int>(helpers_.size());
    for (uint32_t spins = 0; done_.load(std::memory_order_acquire) != helpers; ++spins) Wait(spins);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lastCpuSeconds_ = static_cast<double>(cpuNanoseconds_.load(std::memory_order_relaxed)) * 1e-9;
    return seconds;
  }
  // Processor seconds of the last round, all threads together.
  double LastCpuSeconds() const { return lastCpuSeconds_; }

 private:
  static void Wait(uint32_t spins) {
    if (spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
  static int64_t ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }
  void RunTimed(Work work) {
    const int64_t start = ThreadCpuNanoseconds();
    work(size_, count_);
    cpuNanoseconds_.fetch_add(ThreadCpuNanoseconds() - start, std::memory_order_relaxed);
  }
  void HelperLoop() {
    EnsureThreadPools();
    uint64_t seen = 0;  // rounds counted since the crew was made, none missed
    for (;;) {
      uint64_t now;
      for (uint32_t spins = 0; (now = round_.load(std::memory_order_acquire)) == seen; ++spins) Wait(spins);
      seen = now;
      if (stop_.load(std::memory_order_acquire)) return;
      RunTimed(work_.load(std::memory_order_relaxed));
      done_.fetch_add(1, std::memory_order_acq_rel);
    }
  }

  const size_t size_;
  const int count_;
  std::atomic<Work> work_{nullptr};
  std::atomic<uint64_t> round_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> cpuNanoseconds_{0};
  double lastCpuSeconds_ = 0.0;
  std::vector<std::thread> helpers_;
};

// The client's way and malloc/free in one run, alternated round by round
// (bench/common/Interleave.h): on one thread a round is one block; on
// several, every thread runs a block of the same side at once (RoundCrew).
// The verdict compares the fastest round of each side; the median of the
// rounds' own ratios is a counter, and so is each side's fastest time per
// operation and thread (ns). On several threads the ratio of the fastest
// rounds' processor times is a counter too (ratio_cpu_fastest): the same
// comparison without the time threads spend switched out (nor, on either
// side, asleep on a lock, so the verdict stays on the wall-clock rounds).
template <class Pattern, class Way>
void BM_Interleaved(benchmark::State& state) {
  EnsureThreadPools();
  const auto size = static_cast<size_t>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  // A block takes some 10 microseconds on one thread; on several, ~100, so
  // that starting and collecting the threads stays a small part of a round.
  const int opsPerBlock = threads == 1 ? 2048 : 16384;
  const int count = opsPerBlock / Pattern::kOpsPerUnit;
  RoundCrew crew(threads, size, count);
  double clientCpu = 1e30;
  double referenceCpu = 1e30;
  auto timeSide = [&crew](RoundCrew::Work work, double& fastestCpu) {
    const double seconds = crew.TimeRound(work);
    fastestCpu = std::min(fastestCpu, crew.LastCpuSeconds());
    return seconds;
  };
  const hlx::bench::InterleavedRatios ratios = hlx::bench::RunInterleaved(
      state, [&] { return timeSide(&Pattern::template Run<Way>, clientCpu); },
      [&] { return timeSide(&Pattern::template Run<Malloc>, referenceCpu); });
  if (!ratios.timed) return;
  if (threads > 1 && clientCpu > 0) state.counters["ratio_cpu_fastest"] = referenceCpu / clientCpu;
  state.counters["client_ns_per_op"] = ratios.fastestClientSeconds * 1e9 / opsPerBlock;
  state.counters["malloc_ns_per_op"] = ratios.fastestReferenceSeconds * 1e9 / opsPerBlock;
  char what[128];
  if (std::strcmp(Pattern::kName, "Pair") == 0 && threads == 1 && std::strcmp(Way::kLabel, "Allocate/Free") != 0) {
    std::snprintf(what, sizeof what, "%s Pair %lld B, 1 thr vs malloc/free, interleaved (fastest blocks)", Way::kLabel,
                  static_cast<long long>(size));
  } else {
    std::snprintf(what, sizeof what, "%s %s %lld B, %d thr vs malloc/free", Way::kLabel, Pattern::kName,
                  static_cast<long long>(size), threads);
  }
  hlx::bench::RecordRatio(what, ratios.fastest, Way::kGoal);
}

void SizesAndThreads(benchmark::internal::Benchmark* b) {
  for (int threads : {1, kThreads}) {
    for (int64_t size : kSizes) b->Args({size, threads});
  }
  b->ArgNames({"size", "threads"})->Iterations(1000);  // rounds
}
void SizesOneThread(benchmark::internal::Benchmark* b) {
  for (int64_t size : kSizes) b->Args({size, 1});
  b->ArgNames({"size", "threads"})->Iterations(2000);  // rounds
}

BENCHMARK_TEMPLATE(BM_Interleaved, Pair, Allocate)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Interleaved, Pair, Block)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Interleaved, Pair, BlockByHandle)->Apply(SizesOneThread);
BENCHMARK_TEMPLATE(BM_Interleaved, Burst, Allocate)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Interleaved, Burst, Block)->Apply(SizesAndThreads);

}  // namespace
