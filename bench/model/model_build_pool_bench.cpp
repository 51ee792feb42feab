// Model build requests through the asset worker pool with 1, 2, 4 and 6
// workers, over a mix of the test world's models (tools/defgen/modelgen.py):
// each iteration submits a batch of requests, updates the pool as the tick
// does until all are finished and counts requests per second. The verdict
// rows give the speed-up of 2, 4 and 6 workers over one (it should scale).
//   build/test/bench/model_bench --benchmark_filter='PoolModelBuild'
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "bench/common/BenchTable.h"
#include "bench/model/GeneratedModels.h"
#include "core/buffer/ByteBuffer.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {
namespace {

// Enough builds a batch that the workers' part outweighs the few ticks any
// batch spends between its poll and its finish (a batch of 96 of these small
// models was done within two or three ticks even on one worker, which made
// every worker count look alike).
constexpr int32_t kPoolBuildBatch = 1536;

void BM_PoolModelBuild(benchmark::State& state) {
  const auto& files = bench::TestWorldModels().files;
  if (files.empty()) {
    state.SkipWithError("no model files");
    return;
  }
  MaterialTable table;
  ModelContext context;
  context.materials = &table;
  AssetWorkerPool pool(nullptr, nullptr, static_cast<int32_t>(state.range(0)));
  pool.SetCap(AssetWorkerPool::kNoCap);  // the whole batch queued at once
  std::vector<SharedRef<ModelBuildRequest>> requests;
  requests.reserve(kPoolBuildBatch);
  // What the client's requesters do with a finished request: its model goes
  // to a cache and the request is dropped; the cache lets go of the models
  // later, here at the start of the next batch. Both happen on this thread.
  std::vector<SharedRef<RenderModel>> cached;
  cached.reserve(kPoolBuildBatch);
  // Time the cache spends letting go of the last batch's models, and time
  // the requesters spend making and submitting the batch's requests, each
  // reported per request: main-thread work before any worker has a job.
  double clearNs = 0;
  double createNs = 0;
  for (auto _ : state) {
    const auto dropStart = std::chrono::steady_clock::now();
    cached.clear();
    clearNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - dropStart).count();
    const auto createStart = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < kPoolBuildBatch; ++i) {
      DataBlockList data{files[static_cast<size_t>(i) % files.size()]};
      // Level 3, as location models: the main thread's GL stage is not part of the figure.
      auto request = MakeModelBuildRequest(4096, 3, 1, &context, data, MakePooledModel());
      pool.Submit(SharedRef<AssetRequest>(request));
      requests.push_back(std::move(request));
    }
    createNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - createStart).count();
    // Requests finish about in the order they were queued, and a finished one
    // stays finished: each tick looks from the first one not yet seen
    // finished on, instead of reading every request's state again (which
    // cost the main thread a cache miss per request and tick).
    size_t finished = 0;
    while (finished < requests.size()) {
      pool.Update();
      while (finished < requests.size() && requests[finished]->State() == kAssetStateFinished) ++finished;
      // The client updates the pool once per tick, not flat out.
      if (finished < requests.size()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (auto& request : requests) cached.push_back(std::move(request->model));
    requests.clear();
  }
  state.SetItemsProcessed(state.iterations() * kPoolBuildBatch);
  state.counters["clearNsPerReq"] = clearNs / static_cast<double>(state.iterations() * kPoolBuildBatch);
  state.counters["createNsPerReq"] = createNs / static_cast<double>(state.iterations() * kPoolBuildBatch);
  pool.Stop();
}
BENCHMARK(BM_PoolModelBuild)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool kPoolBuildCompared2 = bench::Compare({"model builds through the pool: 2 workers against 1 (speed-up)",
                                                 "BM_PoolModelBuild/2/real_time", "BM_PoolModelBuild/1/real_time",
                                                 1.6});
const bool kPoolBuildCompared4 = bench::Compare({"model builds through the pool: 4 workers against 1 (speed-up)",
                                                 "BM_PoolModelBuild/4/real_time", "BM_PoolModelBuild/1/real_time",
                                                 2.5});
const bool kPoolBuildCompared6 = bench::Compare({"model builds through the pool: 6 workers against 1 (speed-up)",
                                                 "BM_PoolModelBuild/6/real_time", "BM_PoolModelBuild/1/real_time",
                                                 3.0});

}  // namespace
}  // namespace hlx
