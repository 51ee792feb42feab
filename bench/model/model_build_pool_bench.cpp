// Model build requests through the asset worker pool with 1, 2, 4 and 6
// workers, over a mix of the test world's models (tools/defgen/modelgen.py):
// each iteration submits a batch of requests over files fetched before its
// clock starts, updates the pool as the tick does until all are finished and
// counts requests per second. The verdict rows give the pool's overhead with
// 2, 4 and 6 workers against the same builds without the pool on the same
// workers (each worker building its share alone), from rounds of both
// alternated in one run, with the main thread's CPU time per request in
// those rounds (make, submit, the updates that finish it, and letting go of
// the request and its model); the main thread's time to let go of a round's
// models through the release queue against freeing them at once; and the
// main thread's CPU time per request with 6 workers in rounds of the pool
// alone, whose counters split it by phase and give the ticks a round took
// (ticksPerRound).
// For information: the main thread's and the workers' CPU time per build;
// the speed-up of the same builds without the pool over one worker (each
// worker building its share alone), dropping each model once built (its
// memory still in the core's cache for the next), keeping the models to the
// next round as the pool's requesters do, and keeping them with each share
// on a worker of its own, so that a worker lets go of only the models it
// built; and how long a cache line written on the first of the run's cores
// takes to reach each of the others (nearest and farthest): every request
// crosses between the main thread and a worker a few times, so how fast n
// workers build against one moves with where the host places the threads,
// which the overhead rows leave out.
//   build/test/bench/model_bench --benchmark_filter='PoolModelBuild'
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
#include "bench/model/GeneratedModels.h"
#include "core/buffer/ByteBuffer.h"
#include "core/threads/SpinMutex.h"
#include "model/jobs/ModelBuildRequest.h"
#include "model/jobs/ModelReleaseQueue.h"

namespace hlx {
namespace {

// CPU seconds of the whole process and of the calling thread: their
// difference over a run is what the pool's workers spent.
double CpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool PinCallingThread(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

// The one-way time (ns) for a line that the calling thread's core (it is
// pinned to one) writes to be seen by core `to`, from round trips of a flag
// between it and a thread there: the fastest of a few passes, so that a
// pass the host interrupted does not count.
double HandOverNs(int to) {
  constexpr int32_t kWarmUpTrips = 200;
  constexpr int32_t kTrips = 4000;
  double fastest = 0;
  for (int32_t pass = 0; pass < 3; ++pass) {
    alignas(64) std::atomic<int32_t> flag{0};
    std::thread partner([&] {
      PinCallingThread(to);
      for (int32_t i = 0; i < kTrips; ++i) {
        while (flag.load(std::memory_order_acquire) != 2 * i + 1) SpinMutex::Pause();
        flag.store(2 * i + 2, std::memory_order_release);
      }
    });
    std::chrono::steady_clock::time_point start;
    for (int32_t i = 0; i < kTrips; ++i) {
      if (i == kWarmUpTrips) start = std::chrono::steady_clock::now();
      flag.store(2 * i + 1, std::memory_order_release);
      while (flag.load(std::memory_order_acquire) != 2 * i + 2) SpinMutex::Pause();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      (2.0 * (kTrips - kWarmUpTrips));
    partner.join();
    fastest = pass == 0 ? ns : std::min(fastest, ns);
  }
  return fastest;
}

// Enough builds a batch that the workers' part outweighs the few ticks any
// batch spends between its poll and its finish (a batch of 96 of these small
// models was done within two or three ticks even on one worker, which made
// every worker count look alike).
constexpr int32_t kPoolBuildBatch = 1536;

// One pool with its requesters' side: each Round submits a batch of
// requests, updates the pool as the tick does until all are finished and
// answers the seconds it took.
class PoolBuildRounds {
 public:
  explicit PoolBuildRounds(int32_t workers) : pool_(nullptr, nullptr, workers) {
    context_.materials = &table_;
    pool_.SetCap(AssetWorkerPool::kNoCap);  // the whole batch queued at once
    requests_.reserve(kPoolBuildBatch);
    cached_.reserve(kPoolBuildBatch);
  }
  ~PoolBuildRounds() { pool_.Stop(); }

  double Round() {
    const auto& files = bench::TestWorldModels().files;
    // The requesters' fetch of the files from the cache comes before the
    // round's clock starts: it is the cache's work, not the pool's, and no
    // number of workers changes it (the pool's share leaves it out too).
    double cpu = ThreadCpuSeconds();
    for (int32_t i = 0; i < kPoolBuildBatch; ++i) fetched_[i] = DataBlockList{files[static_cast<size_t>(i) % files.size()]};
    cpu = Phase(fetchCpu_, cpu);
    const auto start = std::chrono::steady_clock::now();
    // What the client's requesters do with a finished request: its model
    // goes to a cache and the request is dropped; the cache lets go of the
    // models later, here at the start of the next round. Both happen on
    // this thread, whose released models leave their meshes and themselves
    // to the workers as in the client (the pool's ticker flushes the queue
    // each tick).
    ModelReleaseQueue release(pool_);
    cached_.clear();
    const auto cleared = std::chrono::steady_clock::now();
    cpu = Phase(clearCpu_, cpu);
    for (int32_t i = 0; i < kPoolBuildBatch; ++i) {
      // Level 3, as location models: the main thread's GL stage is not part of the figure.
      auto request = MakeModelBuildRequest(4096, 3, 1, &context_, fetched_[i], MakePooledModel());
      pool_.Submit(SharedRef<AssetRequest>(request));
      requests_.push_back(std::move(request));
    }
    const auto submitted = std::chrono::steady_clock::now();
    cpu = Phase(submitCpu_, cpu);
    // Requests finish about in the order they were queued, and a finished one
    // stays finished: each tick looks from the first one not yet seen
    // finished on, instead of reading every request's state again (which
    // cost the main thread a cache miss per request and tick). As the
    // client's model handles do at the tick that sees it finished, its model
    // goes to the cache and the request is dropped then, while the workers
    // still build the rest.
    size_t finished = 0;
    while (finished < requests_.size()) {
      release.Flush();
      pool_.Update();
      ++ticks_;
      while (finished < requests_.size() && requests_[finished]->State() == kAssetStateFinished) {
        cached_.push_back(std::move(requests_[finished]->model));
        requests_[finished].Reset();
        ++finished;
      }
      // The client updates the pool once per tick, not flat out; the
      // sleep's own CPU time is not the pool's.
      if (finished < requests_.size()) {
        cpu = Phase(updateCpu_, cpu);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        cpu = ThreadCpuSeconds();
      }
    }
    cpu = Phase(updateCpu_, cpu);
    requests_.clear();
    const auto end = std::chrono::steady_clock::now();
    Phase(collectCpu_, cpu);
    clearSeconds_ += std::chrono::duration<double>(cleared - start).count();
    submitSeconds_ += std::chrono::duration<double>(submitted - cleared).count();
    const double poolSeconds = std::chrono::duration<double>(end - submitted).count();
    fastestPoolSeconds_ = rounds_ == 0 ? poolSeconds : std::min(fastestPoolSeconds_, poolSeconds);
    ++rounds_;
    return std::chrono::duration<double>(end - start).count();
  }

  // Times the main thread letting go of the models the last round built:
  // through a release queue, which hands them (and their meshes) to the workers, or
  // freeing them here. The next Round waits for the workers' part.
  double ReleaseTimed(bool throughQueue) {
    std::optional<ModelReleaseQueue> release;
    if (throughQueue) release.emplace(pool_);
    const auto start = std::chrono::steady_clock::now();
    cached_.clear();
    if (release) release->Flush();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Main-thread time per request before any worker has a job: the cache
  // letting go of the last round's models, and making and submitting the
  // round's requests.
  double ClearNsPerRequest() const { return PerRequestNs(clearSeconds_); }
  double SubmitNsPerRequest() const { return PerRequestNs(submitSeconds_); }
  // The main thread's CPU time per request, by phase: fetching the files
  // (untimed, not the pool's share), letting go of the last round's models,
  // making and submitting the requests, the ticks' updates until all are
  // finished with each finished request's model taken and the request dropped
  // (sleeps left out), and clearing the round's list of requests.
  struct MainCpu {
    double clear, fetch, submit, update, collect;
    // Make, submit, finish and release: every phase but the fetch.
    double Share() const { return clear + submit + update + collect; }
  };
  MainCpu MainCpuNsPerRequest() const {
    return {PerRequestNs(clearCpu_), PerRequestNs(fetchCpu_), PerRequestNs(submitCpu_), PerRequestNs(updateCpu_),
            PerRequestNs(collectCpu_)};
  }
  // The fastest round's time from the last submit to the last finish: the
  // pool's own part, with the main thread's updates and finishes in it.
  double FastestPoolSeconds() const { return fastestPoolSeconds_; }
  // Its workers, for the same builds without the pool (DirectBuildRounds).
  AssetWorkerPool& Pool() { return pool_; }
  // The ticks (updates) a round took, on average. A round's time moves in
  // steps of a tick: whether six workers' builds are all done by the second
  // tick or only by the third decides much of their speed-up.
  double TicksPerRound() const {
    return rounds_ == 0 ? 0.0 : static_cast<double>(ticks_) / static_cast<double>(rounds_);
  }

 private:
  double PerRequestNs(double seconds) const {
    return rounds_ == 0 ? 0.0 : seconds * 1e9 / static_cast<double>(rounds_ * kPoolBuildBatch);
  }
  static double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
  // Adds the CPU time since `since` to `phase`; answers the time now.
  static double Phase(double& phase, double since) {
    const double now = ThreadCpuSeconds();
    phase += now - since;
    return now;
  }

  MaterialTable table_;
  ModelContext context_;
  AssetWorkerPool pool_;
  std::vector<SharedRef<ModelBuildRequest>> requests_;
  std::vector<SharedRef<RenderModel>> cached_;
  std::vector<DataBlockList> fetched_ = std::vector<DataBlockList>(kPoolBuildBatch);
  double clearCpu_ = 0, fetchCpu_ = 0, submitCpu_ = 0, updateCpu_ = 0, collectCpu_ = 0;
  double clearSeconds_ = 0;
  double submitSeconds_ = 0;
  double fastestPoolSeconds_ = 0;
  int64_t rounds_ = 0;
  int64_t ticks_ = 0;
};

// Builds model i of the mix (level 3, as the pool's requests do) on the
// calling thread, as a build job does, and answers it.
SharedRef<RenderModel> BuildModelOfTheMix(const ModelContext& context, int32_t i) {
  const auto& files = bench::TestWorldModels().files;
  auto in = MakeShared<ModelCompositionRecipe>();
  in->materialTable = context.materials;
  in->parts.push_back(files[static_cast<size_t>(i) % files.size()]);
  in->buildLevel = 3;
  in->sortMeshes = 1;
  in->target = MakePooledModel();
  SharedRef<RenderModel> model = in->target;
  ModelCompositionJob job;
  job.input = in;
  benchmark::DoNotOptimize(&job.Run(nullptr));
  return model;
}

// Request i of a pool round built on the calling thread, every step the pool
// would take with it here: the request made as the requesters make theirs,
// polled, its job made from the same pools and run, the request finished,
// and its model answered. What the pool adds to these (its queue, the
// hand-overs between the main thread and the workers, the ticks) is left out.
SharedRef<RenderModel> BuildRequestOfTheMix(ModelContext& context, DataBlockList& data) {
  SharedRef<ModelBuildRequest> request = MakeModelBuildRequest(4096, 3, 1, &context, data, MakePooledModel());
  if (!request || IsFailed(request->Poll(nullptr, nullptr))) return {};
  SharedRef<AssetJob> job = request->CreateJob();
  if (!job) return {};
  job->Run(nullptr);
  request->Finish(job->result);
  return std::move(request->model);
}

// The same work without the pool: each worker builds its share of a
// round's models by itself, one detached job per worker, with no request,
// hand-over or finish per model. Its speed-up with n workers tells how far
// the builds themselves scale here (caches, memory, the host's placement of
// the threads), apart from the pool. Dropping each model as soon as it is
// built, the next build reuses its memory while it is still in the core's
// cache; keeping the share's models until the next round, as the pool's
// requesters keep theirs, each share first lets go of the models that
// whichever worker ran it last time built, and builds into memory that
// other workers let go of.
class DirectBuildRounds {
 public:
  // On a pool of its own with `workers` workers; the main thread waits for
  // the shares flat out.
  DirectBuildRounds(int32_t workers, bool keepModels)
      : workers_(workers), keepModels_(keepModels), ownPool_(std::in_place, nullptr, nullptr, workers),
        pool_(*ownPool_) {
    context_.materials = &table_;
  }
  // On the workers of another pool (all `workers` of them), the main thread
  // updating it and sleeping between as PoolBuildRounds's ticks do, so that
  // both see the end of a round alike. Each worker claims the next request
  // of the round as it finishes one, as the pool's workers take the next
  // job (on a loaded machine a fixed share waits for its worker while the
  // others stand idle, which the pool's rounds do not), and builds it as
  // BuildRequestOfTheMix does, over files fetched before the clock starts
  // as PoolBuildRounds's are.
  DirectBuildRounds(AssetWorkerPool& pool, int32_t workers, bool keepModels)
      : workers_(workers), keepModels_(keepModels), tick_(true), pool_(pool) {
    context_.materials = &table_;
  }
  ~DirectBuildRounds() {
    if (ownPool_) ownPool_->Stop();
  }

  double Round() {
    std::atomic<int32_t> left{workers_};
    std::atomic<int32_t> next{0};
    if (tick_) {
      const auto& files = bench::TestWorldModels().files;
      fetched_.resize(kPoolBuildBatch);
      for (int32_t i = 0; i < kPoolBuildBatch; ++i) {
        fetched_[static_cast<size_t>(i)] = DataBlockList{files[static_cast<size_t>(i) % files.size()]};
      }
    }
    const auto start = std::chrono::steady_clock::now();
    for (int32_t w = 0; w < workers_; ++w) {
      const int32_t first = kPoolBuildBatch * w / workers_;
      const int32_t end = kPoolBuildBatch * (w + 1) / workers_;
      pool_.RunDetached(MakeShared<ShareJob>(context_, first, end, left, keepModels_ ? &kept_[w] : nullptr,
                                             tick_ ? &next : nullptr, fetched_));
    }
    // Update wakes a worker for the detached jobs, which wakes the next.
    pool_.Update();
    while (left.load(std::memory_order_acquire) > 0) {
      if (tick_) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        pool_.Update();
      } else {
        std::this_thread::yield();
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pool_.Update();  // lets go of the jobs
    return seconds;
  }

 private:
  // Builds models first..end of the mix, one at a time, as a build job does.
  class ShareJob final : public AssetJob {
   public:
    // `kept`: where the share's models stay until its next run (null: each
    // is dropped once built). `next` (null: the share is first..end, each
    // built as BuildModelOfTheMix does): the round's next unclaimed request,
    // below kPoolBuildBatch, built from its file in `fetched`.
    ShareJob(ModelContext& context, int32_t first, int32_t end, std::atomic<int32_t>& left,
             std::vector<SharedRef<RenderModel>>* kept, std::atomic<int32_t>* next,
             std::vector<DataBlockList>& fetched)
        : context_(context), first_(first), end_(end), left_(left), kept_(kept), next_(next), fetched_(fetched) {}
    int32_t GetKind() const override { return kAssetJobModelRelease; }
    const AssetStatus& Run(void*) override {
      if (kept_ != nullptr) kept_->clear();
      const auto keep = [&](SharedRef<RenderModel> model) {
        if (kept_ != nullptr) kept_->push_back(std::move(model));
      };
      if (next_ != nullptr) {
        for (int32_t i; (i = next_->fetch_add(1, std::memory_order_relaxed)) < kPoolBuildBatch;) {
          keep(BuildRequestOfTheMix(context_, fetched_[static_cast<size_t>(i)]));
        }
      } else {
        for (int32_t i = first_; i < end_; ++i) keep(BuildModelOfTheMix(context_, i));
      }
      left_.fetch_sub(1, std::memory_order_acq_rel);
      return kAssetDone;
    }

   private:
    ModelContext& context_;
    int32_t first_;
    int32_t end_;
    std::atomic<int32_t>& left_;
    std::vector<SharedRef<RenderModel>>* kept_;
    std::atomic<int32_t>* next_;
    std::vector<DataBlockList>& fetched_;
  };

  int32_t workers_;
  bool keepModels_;
  bool tick_ = false;  // wait as the pool's ticks do, not flat out
  MaterialTable table_;
  ModelContext context_;
  std::vector<DataBlockList> fetched_;  // the round's files, when claimed one by one
  std::optional<AssetWorkerPool> ownPool_;
  AssetWorkerPool& pool_;
  // Each share's models while they are kept; a share's job is its only
  // user while it runs. Freed here, after the last round (and, on a pool
  // of its own, after its workers have stopped).
  std::vector<SharedRef<RenderModel>> kept_[AssetWorkerPool::kMaxThreads];
};

// The same builds without the pool, each share always on the same worker:
// one job per worker stays on it for the rounds' whole run, and each round
// lets go of the models that very worker built the round before, then builds
// the share again. Nothing a worker frees or builds into was last written by
// another, so its speed-up tells how far the builds scale here when no
// memory crosses between the workers' caches: a bound for the pool, whose
// requesters let go of models that any worker built.
class OwnShareBuildRounds {
 public:
  explicit OwnShareBuildRounds(int32_t workers) : workers_(workers), pool_(nullptr, nullptr, workers) {
    context_.materials = &table_;
    for (int32_t w = 0; w < workers_; ++w) {
      // Handed over at once: each wakes a worker or is taken by one watching.
      // A worker takes one job at a time from a run queue this short, so
      // each job holds a worker of its own (two on one would never end).
      const int32_t first = kPoolBuildBatch * w / workers_;
      pool_.RunDetached(MakeShared<ShareJob>(*this, first, kPoolBuildBatch * (w + 1) / workers_));
    }
  }
  ~OwnShareBuildRounds() {
    // Each job lets go of its models and ends; Stop joins the workers and
    // drops the jobs (one not yet started, unrun).
    stop_.store(true, std::memory_order_release);
    round_.fetch_add(1, std::memory_order_acq_rel);
    round_.notify_all();
    pool_.Stop();
  }

  double Round() {
    left_.store(workers_, std::memory_order_release);
    const auto start = std::chrono::steady_clock::now();
    round_.fetch_add(1, std::memory_order_acq_rel);
    round_.notify_all();
    while (left_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  // Holds its worker: it sleeps until each round (the other side's rounds
  // run meanwhile) and builds its share.
  class ShareJob final : public AssetJob {
   public:
    ShareJob(OwnShareBuildRounds& rounds, int32_t first, int32_t end) : rounds_(rounds), first_(first), end_(end) {}
    int32_t GetKind() const override { return kAssetJobModelRelease; }
    const AssetStatus& Run(void*) override {
      std::vector<SharedRef<RenderModel>> kept;
      kept.reserve(static_cast<size_t>(end_ - first_));
      uint64_t seen = 0;
      for (;;) {
        rounds_.round_.wait(seen, std::memory_order_acquire);
        if (rounds_.stop_.load(std::memory_order_acquire)) break;
        ++seen;
        kept.clear();
        for (int32_t i = first_; i < end_; ++i) kept.push_back(BuildModelOfTheMix(rounds_.context_, i));
        rounds_.left_.fetch_sub(1, std::memory_order_acq_rel);
      }
      return kAssetDone;  // the last round's models go here, on this worker
    }

   private:
    OwnShareBuildRounds& rounds_;
    int32_t first_;
    int32_t end_;
  };

  int32_t workers_;
  MaterialTable table_;
  ModelContext context_;
  std::atomic<uint64_t> round_{0};
  std::atomic<int32_t> left_{0};
  std::atomic<bool> stop_{false};
  AssetWorkerPool pool_;  // last: its workers stop before the rest goes
};

// The speed-up of range(0) workers over one: rounds of each alternated, so
// that both see the same machine. `record` gets the worker count, the
// ratios and both sides' rounds; `extra`, the rest of both sides' arguments.
template <typename Rounds, typename Record, typename... Extra>
void RunSpeedUp(benchmark::State& state, Record&& record, Extra... extra) {
  if (bench::TestWorldModels().files.empty()) {
    state.SkipWithError("no model files");
    return;
  }
  const int32_t workers = static_cast<int32_t>(state.range(0));
  Rounds many(workers, extra...);
  Rounds one(1, extra...);
  const bench::InterleavedRatios ratios =
      bench::RunInterleaved(state, [&] { return many.Round(); }, [&] { return one.Round(); });
  if (!ratios.timed) return;
  // The fastest round of each side, which the ratio divides.
  state.counters["many_ms"] = ratios.fastestClientSeconds * 1e3;
  state.counters["one_ms"] = ratios.fastestReferenceSeconds * 1e3;
  record(workers, ratios, many, one);
}

// For information: the speed-up of n workers each building its share
// alone, dropping each model once built or (range(1) = 1) keeping them to
// the next round.
void BM_DirectModelBuildSpeedUp(benchmark::State& state) {
  const bool keep = state.range(1) != 0;
  RunSpeedUp<DirectBuildRounds>(
      state,
      [&](int32_t workers, const bench::InterleavedRatios& ratios, const DirectBuildRounds&,
          const DirectBuildRounds&) {
        state.counters["buildsPerSecond"] = kPoolBuildBatch / ratios.fastestClientSeconds;
        bench::RecordRatio(std::string("  the same builds without the pool, each worker its share") +
                               (keep ? ", its models kept to the next round: " : ", each model dropped once built: ") +
                               std::to_string(workers) + " workers against 1",
                           ratios.fastest, 0);
      },
      keep);
}

// For information: the speed-up of n workers each building its share on a
// worker of its own and freeing only the models that worker built.
void BM_OwnShareModelBuildSpeedUp(benchmark::State& state) {
  RunSpeedUp<OwnShareBuildRounds>(state, [&](int32_t workers, const bench::InterleavedRatios& ratios,
                                             const OwnShareBuildRounds&, const OwnShareBuildRounds&) {
    bench::RecordRatio("  the same builds without the pool, each worker its share, freeing only what it built: " +
                           std::to_string(workers) + " workers against 1",
                       ratios.fastest, 0);
  });
}

// Requests per second with 1, 2, 4 and 6 workers.
void BM_PoolModelBuild(benchmark::State& state) {
  if (bench::TestWorldModels().files.empty()) {
    state.SkipWithError("no model files");
    return;
  }
  PoolBuildRounds rounds(static_cast<int32_t>(state.range(0)));
  const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double mainStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  for (auto _ : state) state.SetIterationTime(rounds.Round());
  const double mainSeconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart;
  const double workerSeconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart - mainSeconds;
  state.SetItemsProcessed(state.iterations() * kPoolBuildBatch);
  const double builds = static_cast<double>(state.iterations() * kPoolBuildBatch);
  // CPU time per build: the main thread's, and all workers' together
  // (their waiting for work included).
  state.counters["mainNsPerReq"] = mainSeconds * 1e9 / builds;
  state.counters["workerNsPerReq"] = workerSeconds * 1e9 / builds;
  state.counters["clearNsPerReq"] = rounds.ClearNsPerRequest();
  state.counters["submitNsPerReq"] = rounds.SubmitNsPerRequest();
  const PoolBuildRounds::MainCpu main = rounds.MainCpuNsPerRequest();
  state.counters["cpuClearNs"] = main.clear;
  state.counters["cpuFetchNs"] = main.fetch;
  state.counters["cpuSubmitNs"] = main.submit;
  state.counters["cpuUpdateNs"] = main.update;
  state.counters["cpuCollectNs"] = main.collect;
  state.counters["ticksPerRound"] = rounds.TicksPerRound();
  if (state.range(0) == 6) {
    // A quarter of the 1.87 us the main thread spent per request when the
    // pool's speed-up stalled near 1.7.
    bench::RecordFigure("main thread CPU per model build request, 6 workers: make, submit, finish, release (ns)",
                        main.Share(), "<= 470", main.Share() <= 470.0);
  }
}
BENCHMARK(BM_PoolModelBuild)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseManualTime();

// The pool's overhead with n workers: its rounds against the same builds
// without it (each worker claiming the round's next build by itself, with
// no request, hand-over or finish, keeping its models to the next round as
// the pool's requesters keep theirs) on the very same workers, rounds of both alternated in one run. Both sides' threads are
// the same threads on whatever cores the host gives them that second, so
// the ratio leaves out the placement that moved the pool's speed-ups over
// one worker from run to run, and both see a round's end at the same tick
// (an update, then a sleep of 100 us that the kernel makes about 180). The
// verdict is the median of the rounds' own ratios, each round against the
// one beside it: a round of six workers takes about three ticks, and the
// fastest round of either side is one whose end fell just before a tick, a
// step of a third of the round that the other side's fastest may not have
// had. The ratio of the fastest rounds stands beside it.
void BM_PoolModelBuildOverhead(benchmark::State& state) {
  if (bench::TestWorldModels().files.empty()) {
    state.SkipWithError("no model files");
    return;
  }
  const int32_t workers = static_cast<int32_t>(state.range(0));
  // A batch of four times as many builds made the main thread's share per
  // request half as large again (its requests no longer fit its caches),
  // and the pool's rounds 50 % longer than the builds alone with 6 workers.
  PoolBuildRounds pooled(workers);
  DirectBuildRounds direct(pooled.Pool(), workers, true);
  const bench::InterleavedRatios ratios =
      bench::RunInterleaved(state, [&] { return pooled.Round(); }, [&] { return direct.Round(); });
  if (!ratios.timed) return;
  // The ratios are the direct rounds' times over the pool's: the overhead
  // is how much longer the pool's took. Below zero, the pool's were the
  // shorter: its main thread makes the requests and their jobs while the
  // workers build, where the builds alone have the workers make their own.
  const double overhead = 100.0 * (1.0 / ratios.median - 1.0);
  const double fastestOverhead = 100.0 * (1.0 / ratios.fastest - 1.0);
  state.counters["pool_ms"] = ratios.fastestClientSeconds * 1e3;
  state.counters["direct_ms"] = ratios.fastestReferenceSeconds * 1e3;
  state.counters["overhead_fastest_pct"] = fastestOverhead;
  state.counters["ticksPerRound"] = pooled.TicksPerRound();
  const std::string label = std::to_string(workers) + " workers";
  bench::RecordFigure("model builds through the pool against the same builds without it on the same workers, " +
                          label + ": overhead, median of the rounds (%)",
                      overhead, "<= 10", overhead <= 10.0);
  bench::RecordFigure("  the same from the fastest round of each side, " + label + " (%)", fastestOverhead, "(info)",
                      true);
  const double share = pooled.MainCpuNsPerRequest().Share();
  state.counters["mainShareNs"] = share;
  bench::RecordFigure("  main thread CPU per request in those rounds, " + label +
                          ": make, submit, finish, release (ns)",
                      share, "<= 470", share <= 470.0);
}
// What the frame pays when many built models go at once (a map square, a
// cache's evictions): the main thread's time to let go of a round of 1,536
// models, freeing them at once (the reference) against handing their meshes
// to the release queue, with the client's 6 workers. Each side's round then
// builds the next models, untimed; the workers free the queue's part before
// that round's builds.
void BM_ModelReleaseOnMainThread(benchmark::State& state) {
  if (bench::TestWorldModels().files.empty()) {
    state.SkipWithError("no model files");
    return;
  }
  PoolBuildRounds rounds(6);
  rounds.Round();
  const bench::InterleavedRatios ratios = bench::RunInterleaved(
      state,
      [&] {
        const double seconds = rounds.ReleaseTimed(true);
        rounds.Round();
        return seconds;
      },
      [&] {
        const double seconds = rounds.ReleaseTimed(false);
        rounds.Round();
        return seconds;
      });
  if (!ratios.timed) return;
  bench::RecordRatio("main thread letting go of 1,536 built models: release queue against freeing at once",
                     ratios.fastest, 2.0);
}
BENCHMARK(BM_ModelReleaseOnMainThread)->Unit(benchmark::kMillisecond)->Iterations(60);

BENCHMARK(BM_PoolModelBuildOverhead)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(120);

// For information: how far the builds alone scale over one worker here.
BENCHMARK(BM_DirectModelBuildSpeedUp)
    ->ArgsProduct({{2, 4, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

BENCHMARK(BM_OwnShareModelBuildSpeedUp)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(60);

// For information: the nearest and farthest of the run's cores from the
// first one, as a written line travels. On a virtual machine the host may
// place its cores on different dies, and a worker on a far one costs the
// main thread that much more per line of a request it reads back.
void BM_CoreHandOver(benchmark::State& state) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    state.SkipWithError("the run's cores are unknown");
    return;
  }
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  double nearest = 0;
  double farthest = 0;
  if (!cpus.empty()) PinCallingThread(cpus[0]);
  for (auto _ : state) {
    for (size_t k = 1; k < cpus.size(); ++k) {
      const double ns = HandOverNs(cpus[k]);
      nearest = k == 1 ? ns : std::min(nearest, ns);
      farthest = std::max(farthest, ns);
    }
  }
  sched_setaffinity(0, sizeof allowed, &allowed);
  if (cpus.size() < 2) return;  // one core: nothing travels
  state.counters["nearest_ns"] = nearest;
  state.counters["farthest_ns"] = farthest;
  bench::RecordFigure("  a written cache line reaching another of the run's cores, nearest (ns)", nearest, "(info)",
                      true);
  bench::RecordFigure("  a written cache line reaching another of the run's cores, farthest (ns)", farthest,
                      "(info)", true);
}
BENCHMARK(BM_CoreHandOver)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
