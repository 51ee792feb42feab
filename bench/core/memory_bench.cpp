// Allocation costs beside the C library's, like for like: the same sizes,
// the same pattern (one allocate/free pair, or a burst of 64 allocations
// freed in order), the same thread counts (1 and one per hardware thread).
// Neither side touches the memory. The verdict table gives each client time
// as a speed ratio to malloc/free of the same case.
#include "bench/common/BenchTable.h"
#include "core/memory/Allocator.h"
#include "core/memory/BlockAllocator.h"

#include <benchmark/benchmark.h>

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
struct Block {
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

void SizesAndThreads(benchmark::internal::Benchmark* b) {
  for (int64_t size : kSizes) b->Arg(size);
  b->Threads(1)->Threads(kThreads)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_Pair, Malloc)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Pair, Allocate)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Pair, Block)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Burst, Malloc)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Burst, Allocate)->Apply(SizesAndThreads);
BENCHMARK_TEMPLATE(BM_Burst, Block)->Apply(SizesAndThreads);

const bool kVerdictRows = [] {
  for (const char* pattern : {"Pair", "Burst"}) {
    for (const char* way : {"Allocate", "Block"}) {
      const char* label = std::strcmp(way, "Allocate") == 0 ? "Allocate/Free" : "BlockAllocate/BlockFree";
      for (int64_t size : kSizes) {
        for (int threads : {1, kThreads}) {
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
