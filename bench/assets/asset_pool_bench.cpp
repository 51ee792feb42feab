// Submit → finish round trips of the asset worker pool with 1, 6 and 8
// workers, against a plain work queue of the same size (one mutex, one
// condition variable, the workers popping job pointers) running the same
// empty jobs with the same hand-over: posted from the calling thread, a
// batch at a time under one lock with one wake-up (as the pool hands over
// the jobs one update made), run on a worker, their results collected on the
// calling thread. Both are judged
// by wall time and by the process's CPU time per batch (workers included),
// so a pool that spins to answer sooner does not pass for a faster one.
// Each iteration is one batch of 256 requests (the queue's cap); the counters
// give requests per second and the heap allocations per request in the
// steady state (target 0), counted by an allocator pushed on the allocator
// stack while the benchmark's threads exist. Allocations that bypass the
// allocator stack (operator new in a build without the process hooks) are
// not seen. The verdicts come from BM_AssetPoolInterleaved, which
// alternates blocks of both in one run; the separate runs give the
// allocation counts and stay in the console output.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "bench/common/BenchTable.h"
#include "bench/common/CountingAllocator.h"
#include "bench/common/Interleave.h"
#include "core/memory/AllocatorStack.h"
#include "core/memory/FixedPool.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

constexpr int32_t kBatch = 256;
constexpr int32_t kSlots = 1024;
constexpr int32_t kWarmUpBatches = 50;

double ProcessCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// CPU microseconds per batch of the asset pool's runs, by worker count, for
// the reference's row (the reference runs after the pool).
std::map<int64_t, double>& PoolCpuPerBatch() {
  static std::map<int64_t, double> figures;
  return figures;
}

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
    const double cpuStart = ProcessCpuUs();
    for (auto _ : state) RunPoolBatch(*pool, batch);
    const double cpu = (ProcessCpuUs() - cpuStart) / static_cast<double>(state.iterations());
    PoolCpuPerBatch()[state.range(0)] = cpu;
    state.counters["cpu_us/batch"] = cpu;
    steadyAllocations = counter.Count() - before;
  }
  const double requests = static_cast<double>(state.iterations()) * kBatch;
  state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["allocs/request"] = static_cast<double>(steadyAllocations) / requests;
}
BENCHMARK(BM_AssetPoolRoundTrip)->Arg(1)->Arg(6)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The reference: a queue of job pointers under one mutex, workers waiting on
// a condition variable, and a count of finished jobs the caller waits on
// (woken when the count it waits for is reached).
class PlainWorkQueue {
 public:
  explicit PlainWorkQueue(int32_t workers) {
    for (int32_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~PlainWorkQueue() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // The whole batch joins the queue under one lock, and one wake-up goes to
  // the sleeping workers: a wake per job cost the caller a system call per
  // job, which the pool, handing its jobs over together, does not pay.
  void PostAll(const std::vector<SharedRef<EmptyJob>>& jobs) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (const SharedRef<EmptyJob>& job : jobs) queue_.push_back(job.get());
    }
    wake_.notify_all();
  }
  void WaitFor(int32_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    awaited_ = count;
    done_.wait(guard, [&] { return finished_ >= count; });
    finished_ = 0;
    awaited_ = 0;
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      AssetJob* job = queue_.front();
      queue_.pop_front();
      guard.unlock();
      job->Run(nullptr);
      guard.lock();
      // The waiting caller is woken once, by the last job it waits for,
      // not by every job: a wake per job made the reference pay the
      // caller's wake-ups rather than the queue's hand-over.
      if (++finished_ == awaited_) done_.notify_one();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<AssetJob*> queue_;
  int32_t finished_ = 0;
  int32_t awaited_ = 0;  // the count WaitFor waits for; 0 while nobody waits
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

void BM_WorkQueueRoundTrip(benchmark::State& state) {
  const auto workers = static_cast<int32_t>(state.range(0));
  CountAllocations counter;
  uint64_t steadyAllocations = 0;
  double cpu = 0;
  {
    PlainWorkQueue queue(workers);
    std::vector<SharedRef<EmptyJob>> jobs(kBatch);
    auto batch = [&] {
      for (int32_t i = 0; i < kBatch; ++i) {
        jobs[i] = FixedPool<EmptyJob, kSlots>::Acquire();
        jobs[i]->input = FixedPool<EmptyObject, kSlots>::Acquire();
      }
      queue.PostAll(jobs);
      queue.WaitFor(kBatch);
      for (int32_t i = 0; i < kBatch; ++i) {
        benchmark::DoNotOptimize(jobs[i]->result.get());
        jobs[i].Reset();
      }
    };
    for (int32_t i = 0; i < kWarmUpBatches; ++i) batch();
    const uint64_t before = counter.Count();
    const double cpuStart = ProcessCpuUs();
    for (auto _ : state) batch();
    cpu = (ProcessCpuUs() - cpuStart) / static_cast<double>(state.iterations());
    steadyAllocations = counter.Count() - before;
  }
  const double requests = static_cast<double>(state.iterations()) * kBatch;
  state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["allocs/request"] = static_cast<double>(steadyAllocations) / requests;
  state.counters["cpu_us/batch"] = cpu;
  const auto pool = PoolCpuPerBatch().find(state.range(0));
  if (pool != PoolCpuPerBatch().end() && pool->second > 0) state.counters["cpu_ratio"] = cpu / pool->second;
}
BENCHMARK(BM_WorkQueueRoundTrip)->Arg(1)->Arg(6)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Both in one run, the pool and the work queue of the same size alive side
// by side (each sleeps while the other runs), alternated block by block
// (Interleave.h) so that both see the same load: the verdicts are the ratios
// of the fastest block of each side, by wall time and by the process's CPU
// time (every thread's, the workers' included). The separate runs above
// stay in the console output.
void BM_AssetPoolInterleaved(benchmark::State& state) {
  constexpr int32_t kBatchesPerBlock = 8;
  const auto workers = static_cast<int32_t>(state.range(0));
  WorkerRegistry registry;
  auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, workers, &registry);
  PlainWorkQueue queue(workers);
  std::vector<SharedRef<EmptyRequest>> requests(kBatch);
  std::vector<SharedRef<EmptyJob>> jobs(kBatch);
  auto queueBatch = [&] {
    for (int32_t i = 0; i < kBatch; ++i) {
      jobs[i] = FixedPool<EmptyJob, kSlots>::Acquire();
      jobs[i]->input = FixedPool<EmptyObject, kSlots>::Acquire();
    }
    queue.PostAll(jobs);
    queue.WaitFor(kBatch);
    for (int32_t i = 0; i < kBatch; ++i) {
      benchmark::DoNotOptimize(jobs[i]->result.get());
      jobs[i].Reset();
    }
  };
  for (int32_t i = 0; i < kWarmUpBatches; ++i) {
    RunPoolBatch(*pool, requests);
    queueBatch();
  }
  double poolCpu = 1e30;
  double queueCpu = 1e30;
  auto timeBlock = [](auto&& batch, double& fastestCpu) {
    const double cpuStart = ProcessCpuUs();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < kBatchesPerBlock; ++i) batch();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fastestCpu = std::min(fastestCpu, ProcessCpuUs() - cpuStart);
    return seconds;
  };
  const bench::InterleavedRatios ratios = bench::RunInterleaved(
      state, [&] { return timeBlock([&] { RunPoolBatch(*pool, requests); }, poolCpu); },
      [&] { return timeBlock(queueBatch, queueCpu); });
  pool.reset();
  if (!ratios.timed || !(poolCpu > 0)) return;
  const std::string tail = std::to_string(workers) + " workers, interleaved";
  hlx::bench::RecordRatio("asset pool round trips vs work queue (wall), " + tail, ratios.fastest, 0.8);
  hlx::bench::RecordRatio("asset pool round trips vs work queue (CPU), " + tail, queueCpu / poolCpu, 0.8);
  state.counters["pool_cpu_us/batch"] = poolCpu / kBatchesPerBlock;
  state.counters["queue_cpu_us/batch"] = queueCpu / kBatchesPerBlock;
}
BENCHMARK(BM_AssetPoolInterleaved)->Arg(1)->Arg(6)->Arg(8)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hlx
