// The asset workers as threads: named "AssetWorker-%d", started through the
// worker registry (at most 8), and stopped before the pool lets go of
// anything, whether by the pool itself or by a registry-wide stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/WorkerRegistry.h"
#include "tests/assets/AssetTestTypes.h"

namespace hlx {
namespace {

using test::MakeRequest;
using test::TestRequest;
using test::UpdateUntil;

TEST(AssetPoolThreads, WorkersAreNamedAndRegisteredUpToEight) {
  struct Case {
    int32_t asked;
    int32_t started;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{6, 6}, Case{8, 8}, Case{12, 8}, Case{-3, 0}}) {
    SCOPED_TRACE(c.asked);
    WorkerRegistry registry;
    auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, c.asked, &registry);
    EXPECT_EQ(pool->ThreadCount(), c.started);
    EXPECT_EQ(registry.RunningCount(), static_cast<size_t>(c.started));
    if (c.started == 0) continue;
    std::vector<SharedRef<TestRequest>> requests;
    for (int32_t i = 0; i < 64; ++i) {
      requests.push_back(MakeRequest(1, i));
      pool->Submit(requests.back());
    }
    ASSERT_TRUE(UpdateUntil(*pool, [&] { return pool->Count() == 0; }));
    std::set<std::string> names;
    for (const auto& r : requests) names.insert(r->ranOn);
    for (const std::string& name : names) {
      const int index = name.size() > 12 ? std::stoi(name.substr(12)) : -1;
      EXPECT_EQ(name.substr(0, 12), "AssetWorker-");
      EXPECT_TRUE(index >= 0 && index < c.started) << name;
    }
    pool.reset();
    EXPECT_EQ(registry.RunningCount(), 0u);
  }
}

TEST(AssetPoolThreads, RegistryWideStopEndsTheWorkersBeforeThePoolGoes) {
  WorkerRegistry registry;
  auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, 6, &registry);
  SharedRef<TestRequest> waiting = MakeRequest(1);
  waiting->script.final = test::Answer::kPending;  // keeps a worker busy re-running it
  pool->Submit(waiting);
  ASSERT_TRUE(UpdateUntil(*pool, [&] { return waiting->runs.load() > 0; }));
  registry.StopAll();  // the shutdown's first stage
  EXPECT_EQ(registry.RunningCount(), 0u);
  // Work submitted now waits; nothing runs it.
  SharedRef<TestRequest> late = MakeRequest(1);
  pool->Submit(late);
  pool->Update();
  EXPECT_EQ(late->State(), kAssetStateJobMade);
  pool.reset();
  EXPECT_EQ(waiting->State(), kAssetStateRunning);
  EXPECT_EQ(waiting.UseCount(), 1);
  EXPECT_EQ(late.UseCount(), 1);
}

// The main thread wakes one sleeping worker for a hand-over; the others are
// woken by the workers that find more work behind their share. Here no
// Update runs while they wake, so only that chain can bring all six in.
TEST(AssetPoolThreads, EveryWorkerWakesForABatchHandedOverWhileAllSleep) {
  constexpr int32_t kWorkers = 6;
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, kWorkers, &registry);
  pool.SetCap(AssetWorkerPool::kNoCap);
  // Past the workers' watch: every one of them waits on the condition.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::atomic<bool> open{false};
  std::vector<SharedRef<TestRequest>> requests;
  for (int32_t i = 0; i < 8 * kWorkers; ++i) {
    requests.push_back(MakeRequest(1, i));
    requests.back()->script.hold = &open;  // each worker stays in its first run
    pool.Submit(requests.back());
  }
  pool.Update();
  auto started = [&] {
    int32_t runs = 0;
    for (const auto& r : requests) runs += r->runs.load();
    return runs;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (started() < kWorkers && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(started(), kWorkers);
  open.store(true);
  ASSERT_TRUE(UpdateUntil(pool, [&] { return pool.Count() == 0; }));
  std::set<std::string> names;
  for (const auto& r : requests) names.insert(r->ranOn);
  EXPECT_EQ(names.size(), static_cast<size_t>(kWorkers));
}

// A detached job that tells which thread ran it and which one let it go.
class SideJob final : public AssetJob {
 public:
  SideJob(std::atomic<int32_t>& runs, std::string& ranOn, std::thread::id& endedOn)
      : runs_(runs), ranOn_(ranOn), endedOn_(endedOn) {}
  ~SideJob() override { endedOn_ = std::this_thread::get_id(); }
  int32_t GetKind() const override { return kAssetJobModelRelease; }
  const AssetStatus& Run(void*) override {
    ranOn_ = CurrentThreadName();
    runs_.fetch_add(1);
    return kAssetDone;
  }

 private:
  std::atomic<int32_t>& runs_;
  std::string& ranOn_;
  std::thread::id& endedOn_;
};

// Batches handed over while the workers fall asleep between them, with a
// detached job beside each: every batch finishes within the ticks of a few
// seconds. A wake claimed for work that another worker took first must not
// keep later work from waking anybody.
TEST(AssetPoolThreads, BatchesBetweenSleepsAllFinish) {
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 6, &registry);
  pool.SetCap(AssetWorkerPool::kNoCap);
  std::atomic<int32_t> detachedRuns{0};
  std::string ranOn;
  std::thread::id endedOn;
  for (int32_t round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    std::vector<SharedRef<TestRequest>> requests;
    for (int32_t i = 0; i < 24; ++i) {
      requests.push_back(MakeRequest(1, i));
      pool.Submit(requests.back());
    }
    pool.RunDetached(MakeShared<SideJob>(detachedRuns, ranOn, endedOn));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pool.Count() != 0 && std::chrono::steady_clock::now() < deadline) {
      pool.Update();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_EQ(pool.Count(), 0u);
    // Past the workers' watch now and then, so that some of them sleep.
    if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  ASSERT_TRUE(UpdateUntil(pool, [&] { return detachedRuns.load() == 150; }));
}


TEST(AssetPoolThreads, DetachedJobsRunOnAWorkerBesideTheQueueAndEndOnTheMainThread) {
  struct Case {
    int32_t workers;
    const char* ranOn;  // the thread name's start
  };
  for (const Case& c : {Case{2, "AssetWorker-"}, Case{0, ""}}) {
    SCOPED_TRACE(c.workers);
    WorkerRegistry registry;
    AssetWorkerPool pool(nullptr, nullptr, c.workers, &registry);
    // A full queue: the detached job neither waits for room nor takes any.
    pool.SetCap(1);
    SharedRef<TestRequest> queued = MakeRequest(1);
    queued->pollAnswer = test::Answer::kPending;  // stays queued
    pool.Submit(queued);
    std::atomic<int32_t> runs{0};
    std::string ranOn = "unset";
    std::thread::id endedOn;
    pool.RunDetached(MakeShared<SideJob>(runs, ranOn, endedOn));
    EXPECT_EQ(pool.Count(), 1u);
    // Set when the job is let go of, which the pool does on this thread.
    ASSERT_TRUE(UpdateUntil(pool, [&] { return endedOn != std::thread::id(); }));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(ranOn.substr(0, std::string(c.ranOn).size()), c.ranOn);
    EXPECT_EQ(endedOn, std::this_thread::get_id());
    EXPECT_EQ(queued->State(), kAssetStateQueued);
  }
}

TEST(AssetPoolThreads, DetachedJobOfAStoppedPoolIsDroppedUnrun) {
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 2, &registry);
  pool.Stop();
  std::atomic<int32_t> runs{0};
  std::string ranOn;
  std::thread::id endedOn;
  pool.RunDetached(MakeShared<SideJob>(runs, ranOn, endedOn));
  EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(endedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace hlx
