// Submit → finish round trips of the asset worker pool with 1, 6 and 8
// workers, against the core ThreadPool of the same size running the same
// empty jobs (posted, run, their results collected on the calling thread).
// Each iteration is one batch of 256 requests (the queue's cap); the counters
// give requests per second and the heap allocations per request in the
// steady state (target 0), counted by an allocator pushed on the allocator
// stack while the benchmark's threads exist. Allocations that bypass the
// allocator stack (operator new in a build without the process hooks) are
// not seen.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "bench/common/BenchTable.h"
#include "bench/common/CountingAllocator.h"
#include "core/memory/AllocatorStack.h"
#include "core/memory/FixedPool.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

constexpr int32_t kBatch = 256;
constexpr int32_t kSlots = 1024;
constexpr int32_t kWarmUpBatches = 50;

// Pushed before the threads start, popped after they are joined.
class CountAllocations {
 public:
  CountAllocations() { AllocatorStack::Current()->PushAllocator(&allocator_); }
  ~CountAllocations() { AllocatorStack::Current()->PopAllocator(); }
  uint64_t Count() const { return allocator_.count.load(); }

 private:
  CountingAllocator allocator_;
};

struct EmptyObject : AssetObject {};

class EmptyJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobModelBuild; }
  const AssetStatus& Run(void*) override {
    result = input;
    return kAssetDone;
  }
};

class EmptyRequest final : public AssetRequest {
 public:
  EmptyRequest() : AssetRequest(kAssetJobModelBuild, 4096) {}
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override {
    input = FixedPool<EmptyObject, kSlots>::Acquire();
    return kAssetDone;
  }
  SharedRef<AssetJob> CreateJob() override { return FixedPool<EmptyJob, kSlots>::Acquire(); }
};

void RunPoolBatch(AssetWorkerPool& pool, std::vector<SharedRef<EmptyRequest>>& batch) {
  for (int32_t i = 0; i < kBatch; ++i) {
    batch[i] = FixedPool<EmptyRequest, kSlots>::Acquire();
    pool.Submit(batch[i]);
  }
  while (pool.Count() != 0) pool.Update();
  pool.Update();  // the last completion handles
  for (auto& r : batch) r.Reset();
}

void BM_AssetPoolRoundTrip(benchmark::State& state) {
  const auto workers = static_cast<int32_t>(state.range(0));
  CountAllocations counter;
  uint64_t steadyAllocations = 0;
  {
    WorkerRegistry registry;
    auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, workers, &registry);
    std::vector<SharedRef<EmptyRequest>> batch(kBatch);
    // Warm-up: list nodes, pool slots, and every worker's start-up (its block
    // pools), which may come only after the first batches.
    for (int32_t i = 0; i < kWarmUpBatches; ++i) RunPoolBatch(*pool, batch);
    const uint64_t before = counter.Count();
    for (auto _ : state) RunPoolBatch(*pool, batch);
    steadyAllocations = counter.Count() - before;
  }
  const double requests = static_cast<double>(state.iterations()) * kBatch;
  state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["allocs/request"] = static_cast<double>(steadyAllocations) / requests;
}
BENCHMARK(BM_AssetPoolRoundTrip)->Arg(1)->Arg(6)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ThreadPoolRoundTrip(benchmark::State& state) {
  const auto workers = static_cast<uint32_t>(state.range(0));
  CountAllocations counter;
  uint64_t steadyAllocations = 0;
  {
    ThreadPool threads;
    threads.Start(workers);
    std::vector<SharedRef<EmptyJob>> jobs(kBatch);
    std::vector<std::future<void>> futures(kBatch);
    auto batch = [&] {
      for (int32_t i = 0; i < kBatch; ++i) {
        jobs[i] = FixedPool<EmptyJob, kSlots>::Acquire();
        jobs[i]->input = FixedPool<EmptyObject, kSlots>::Acquire();
        EmptyJob* job = jobs[i].get();
        futures[i] = threads.Post([job] { job->Run(nullptr); });
      }
      for (int32_t i = 0; i < kBatch; ++i) {
        futures[i].get();
        benchmark::DoNotOptimize(jobs[i]->result.get());
        jobs[i].Reset();
      }
    };
    for (int32_t i = 0; i < kWarmUpBatches; ++i) batch();
    const uint64_t before = counter.Count();
    for (auto _ : state) batch();
    steadyAllocations = counter.Count() - before;
    threads.Stop();
  }
  const double requests = static_cast<double>(state.iterations()) * kBatch;
  state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["allocs/request"] = static_cast<double>(steadyAllocations) / requests;
}
BENCHMARK(BM_ThreadPoolRoundTrip)->Arg(1)->Arg(6)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The asset pool against the core thread pool of the same size, per batch.
const bool kVerdictRows = [] {
  for (const char* workers : {"1", "6", "8"}) {
    const std::string tail = std::string("/") + workers + "/real_time";
    hlx::bench::Compare({std::string("asset pool round trips vs thread pool, ") + workers + " workers",
                         "BM_AssetPoolRoundTrip" + tail, "BM_ThreadPoolRoundTrip" + tail, 0.8});
  }
  return true;
}();

}  // namespace
}  // namespace hlx
