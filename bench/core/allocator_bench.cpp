/*
 * Times one allocate-and-free pair per iteration, through hlx::Allocate and through plain malloc,
 * for requests of 16 to 4096 bytes.
 */
#include "core/memory/Allocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

static void BM_AllocateFree(benchmark::State& state) {
  const auto size = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    void* p = hlx::Allocate(size);
    benchmark::DoNotOptimize(p);
    hlx::Free(p);
  }
}
BENCHMARK(BM_AllocateFree)->Arg(16)->Arg(257)->Arg(600)->Arg(4096);

static void BM_MallocFree(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    // Without this the compiler may remove the unused malloc and free pair.
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
// Keep these sizes equal to BM_AllocateFree's, so that the rows pair up.
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(257)->Arg(600)->Arg(4096);
