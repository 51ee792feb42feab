// Allocation costs beside the C library's, like for like: the same sizes,
// the same pattern (one allocate/free pair, or a burst of 64 allocations
// freed in order), the same thread counts (1 and one per hardware thread).
// Neither side touches the memory. The verdict table gives each client time
// as a speed ratio to malloc/free of the same case. The block pools are
// measured through AllocateBlock, which answers a pointer as malloc does;
// BlockAllocate's handle form is shown beside it for information.
#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
#include "core/memory/Allocator.h"
#include "core/memory/BlockAllocator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

template <class Way>
void BM_Pair(benchmark::State& state) {
  EnsureThreadPools();
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = Way::Get(size);
    benchmark::DoNotOptimize(p);
    Way::Put(p);
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Way>
void BM_Burst(benchmark::State& state) {
  EnsureThreadPools();
  const auto size = static_cast<size_t>(state.range(0));
  void* blocks[kBurst];
  for (auto _ : state) {
    // The array is written through a plain store: DoNotOptimize on a
    // reference into it does not reliably write the value back.
    for (int i = 0; i < kBurst; ++i) {
      void* p = Way::Get(size);
      benchmark::DoNotOptimize(p);
      blocks[i] = p;
    }
    benchmark::ClobberMemory();
    for (int i = 0; i < kBurst; ++i) Way::Put(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

// One thread's block pool pairs with both sides in one run: blocks of pairs
// of the client's way and of malloc/free alternate (bench/common/Interleave.h), so
// that both see the same load and frequency; the verdict compares the
// fastest block of each side. The separate BM_Pair runs at one thread stay in
// the console output; on a shared machine they are taken at other moments.
template <class Way>
void BM_PairInterleaved(benchmark::State& state) {
  EnsureThreadPools();
  constexpr int kPairsPerBlock = 2048;  // a block takes about 10 microseconds
  const auto size = static_cast<size_t>(state.range(0));
  using Clock = std::chrono::steady_clock;
  auto timeBlock = [size](auto way) {
    using Side = decltype(way);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kPairsPerBlock; ++i) {
      void* p = Side::Get(size);
      benchmark::DoNotOptimize(p);
      Side::Put(p);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const hlx::bench::InterleavedRatios ratios =
      hlx::bench::RunInterleaved(state, [&] { return timeBlock(Way{}); }, [&] { return timeBlock(Malloc{}); });
  if (!ratios.timed) return;
  char what[112];
  std::snprintf(what, sizeof what, "%s Pair %lld B, 1 thr vs malloc/free, interleaved (fastest blocks)", Way::kLabel,
                static_cast<long long>(size));
  hlx::bench::RecordRatio(what, ratios.fastest, Way::kGoal);
}

void SizesAndThreads(benchmark::internal::Benchmark* b) {
  for (int64_t size : kSizes) b->Arg(size);
  b->Threads(1)->Threads(kThreads)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_Pair, Malloc)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Pair, Allocate)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Pair, Block)->Apply(SizesAndThreads);

void SizesInterleaved(benchmark::internal::Benchmark* b) {
  for (int64_t size : kSizes) b->Arg(size);
  b->Iterations(2000);  // rounds
}
BENCHMARK_TEMPLATE(BM_PairInterleaved, Block)->Apply(SizesInterleaved);
BENCHMARK_TEMPLATE(BM_PairInterleaved, BlockByHandle)->Apply(SizesInterleaved);

BENCHMARK_TEMPLATE(BM_Burst, Malloc)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Burst, Allocate)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Burst, Block)->Apply(SizesAndThreads);

const bool kVerdictRows = [] {
  for (const char* pattern : {"Pair", "Burst"}) {
    for (const char* way : {"Allocate", "Block"}) {
      const char* label = std::strcmp(way, "Allocate") == 0 ? "Allocate/Free" : "AllocateBlock/BlockFree";
      for (int64_t size : kSizes) {
        for (int threads : {1, kThreads}) {
          // The block pools' pairs on one thread are judged interleaved.
          if (std::strcmp(pattern, "Pair") == 0 && threads == 1 && std::strcmp(way, "Block") == 0) continue;
          char what[96], client[96], reference[96];
          std::snprintf(what, sizeof what, "%s %s %lld B, %d thr vs malloc/free", label, pattern,
                        static_cast<long long>(size), threads);
          std::snprintf(client, sizeof client, "BM_%s<%s>/%lld/real_time/threads:%d", pattern, way,
                        static_cast<long long>(size), threads);
          std::snprintf(reference, sizeof reference, "BM_%s<Malloc>/%lld/real_time/threads:%d", pattern,
                        static_cast<long long>(size), threads);
          hlx::bench::Compare({what, client, reference, 1.0});
        }
      }
    }
  }
  return true;
}();

}  // namespace
