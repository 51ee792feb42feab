// How the pool drives a request through its states: the answers of Poll and
// of the job's Run, cancellation, the hand-over of inputs, and Stop.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/assets/AssetTestTypes.h"

namespace hlx {
namespace {

using test::Answer;
using test::MakeRequest;
using test::TestRequest;
using test::UpdateUntil;

// A pool without workers whose main-thread step runs one job run itself.
std::unique_ptr<AssetWorkerPool> MainThreadPool() {
  auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, 0);
  pool->SetMainThreadJobs(1);
  return pool;
}

TEST(AssetPoolStatus, PollAndJobAnswersEndInStateAndError) {
  struct Case {
    const char* name;
    int32_t pendingPolls;
    Answer poll;
    int32_t pendingRuns;
    Answer run;
    int32_t error;
    int32_t runs;  // times the job ran
  };
  const Case cases[] = {
      {"poll failed", 0, Answer::kFailed, 0, Answer::kDone, kAssetErrorFailed, 0},
      {"poll without input", 0, Answer::kDoneEmpty, 0, Answer::kDone, kAssetErrorNoResult, 0},
      {"poll pending, then done", 3, Answer::kDone, 0, Answer::kDone, kAssetErrorNone, 1},
      {"job done", 0, Answer::kDone, 0, Answer::kDone, kAssetErrorNone, 1},
      {"job done without result", 0, Answer::kDone, 0, Answer::kDoneEmpty, kAssetErrorNoResult, 1},
      {"job failed", 0, Answer::kDone, 0, Answer::kFailed, kAssetErrorFailed, 1},
      {"job pending twice", 0, Answer::kDone, 2, Answer::kDone, kAssetErrorNone, 3},
  };
  const int64_t mainThread = CurrentThreadId();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pool = MainThreadPool();
    SharedRef<TestRequest> r = MakeRequest(1, 42);
    r->pendingPolls = c.pendingPolls;
    r->pollAnswer = c.poll;
    r->script.pendingRuns = c.pendingRuns;
    r->script.final = c.run;
    pool->Submit(r);
    int32_t updates = 0;
    while (r->State() != kAssetStateFinished && updates < 20) {
      pool->Update();
      ++updates;
      // A job that answered Pending waits in state 4 and is not finished.
      if (r->runs.load() > 0 && r->runs.load() <= c.pendingRuns) {
        EXPECT_EQ(r->State(), kAssetStateRunning);
        EXPECT_EQ(r->finishes, 0);
      }
    }
    EXPECT_EQ(r->State(), kAssetStateFinished);
    EXPECT_EQ(r->Error(), c.error);
    EXPECT_EQ(r->runs.load(), c.runs);
    EXPECT_EQ(r->polls, c.pendingPolls + 1);
    // Finish runs, on the main thread, exactly for error 0.
    const bool ok = c.error == kAssetErrorNone;
    EXPECT_EQ(r->finishes, ok ? 1 : 0);
    ASSERT_EQ(static_cast<bool>(r->result), ok);
    if (ok) {
      EXPECT_EQ(r->finishThread, mainThread);
      EXPECT_EQ(static_cast<test::TestResult*>(r->result.get())->value, 42);
    }
    EXPECT_EQ(static_cast<bool>(r->jobResult), ok);
    EXPECT_EQ(r->inputSeen.load(), c.runs > 0 ? 42 : -1);
    // A request ended by its poll still counts until the next Update; one
    // finished from state 5 leaves in the same pass.
    const bool endedByPoll = c.runs == 0;
    EXPECT_EQ(pool->Count(), endedByPoll ? 1u : 0u);
    pool->Update();
    EXPECT_EQ(pool->Count(), 0u);
  }
}

TEST(AssetPoolStatus, OnlyInputKindsReceiveTheInput) {
  struct Case {
    int32_t kind;
    bool takes;
  };
  const Case cases[] = {{0, true},  {10, true},  {12, true}, {30, true}, {40, true},
                        {50, true}, {1, false},  {20, false}, {51, false}, {-1, false}};
  for (const Case& c : cases) {
    TestRequest r(1, 7, c.kind);
    r.input = FixedPool<test::TestInput, 64>::Acquire(7);
    SharedRef<AssetJob> job = r.CreateJob();
    AssetWorkerPool::PrepareJobInput(*job, r);
    EXPECT_EQ(static_cast<bool>(job->input), c.takes) << c.kind;
  }
}

TEST(AssetPoolStatus, CancelledRequestsAreDroppedAndNeverFinished) {
  // Cancelled while queued: never polled again.
  {
    auto pool = MainThreadPool();
    SharedRef<TestRequest> r = MakeRequest(1);
    r->pendingPolls = 100;
    pool->Submit(r);
    pool->Update();
    r->Cancel();
    pool->Update();
    EXPECT_EQ(pool->Count(), 0u);
    EXPECT_EQ(r->polls, 1);
    EXPECT_EQ(r->State(), kAssetStateQueued);
    EXPECT_EQ(r.UseCount(), 1);
  }
  // Cancelled while its job runs on a worker: the job runs to its end, the
  // request stays in state 5 and Finish is never called.
  {
    std::atomic<bool> hold{false};
    AssetWorkerPool pool(nullptr, nullptr, 1);
    SharedRef<TestRequest> r = MakeRequest(1);
    r->script.hold = &hold;
    pool.Submit(r);
    ASSERT_TRUE(UpdateUntil(pool, [&] { return r->runs.load() == 1; }));
    r->Cancel();
    pool.Update();
    EXPECT_EQ(pool.Count(), 0u);
    hold.store(true);
    ASSERT_TRUE(UpdateUntil(pool, [&] { return r->State() == kAssetStateCompleted && r.UseCount() == 1; }));
    pool.Update();
    EXPECT_EQ(r->State(), kAssetStateCompleted);
    EXPECT_EQ(r->Error(), kAssetErrorNone);
    EXPECT_EQ(r->finishes, 0);
  }
}

TEST(AssetPoolStatus, CancelledRequestTakenByAWorkerIsNotRunButPassesThroughCompleted) {
  std::atomic<bool> hold{false};
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SharedRef<TestRequest> blocker = MakeRequest(2);
  blocker->script.hold = &hold;  // keeps the only worker busy
  pool.Submit(blocker);
  ASSERT_TRUE(UpdateUntil(pool, [&] { return blocker->runs.load() == 1; }));
  SharedRef<TestRequest> r = MakeRequest(1);
  pool.Submit(r);
  pool.Update();
  ASSERT_EQ(r->State(), kAssetStateJobMade);
  ASSERT_EQ(pool.RunQueueSize(), 1u);
  r->Cancel();
  hold.store(true);
  // Without Update the completion list keeps both handles.
  while (pool.CompletedSize() < 2) std::this_thread::yield();
  EXPECT_EQ(r->runs.load(), 0);
  EXPECT_EQ(r->State(), kAssetStateJobMade);
  EXPECT_GT(r.UseCount(), 1);
  pool.Update();
  EXPECT_EQ(pool.CompletedSize(), 0u);
  EXPECT_EQ(r.UseCount(), 1);
  EXPECT_EQ(blocker->finishes, 1);
}

// An Update that makes many jobs hands them to the workers as it goes: the
// first job runs while the same walk still polls the last request.
TEST(AssetPoolStatus, ALongWalkHandsItsFirstJobsOverBeforeItEnds) {
  AssetWorkerPool pool(nullptr, nullptr, 1);
  std::vector<SharedRef<TestRequest>> requests;
  for (int32_t i = 0; i < AssetWorkerPool::kHandOverChunk * 2; ++i) requests.push_back(MakeRequest(1, i));
  bool firstRanDuringWalk = false;
  requests.back()->onPoll = [&] {
    for (int64_t i = 0; i < 20000000 && requests.front()->runs.load() == 0; ++i) std::this_thread::yield();
    firstRanDuringWalk = requests.front()->runs.load() == 1;
  };
  for (const auto& r : requests) pool.Submit(r);
  pool.Update();
  EXPECT_TRUE(firstRanDuringWalk);
  ASSERT_TRUE(UpdateUntil(pool, [&] {
    for (const auto& r : requests) {
      if (r->State() != kAssetStateFinished) return false;
    }
    return true;
  }));
  for (const auto& r : requests) EXPECT_EQ(r->finishes, 1);
  pool.Stop();
}

TEST(AssetPoolStatus, StopLeavesQueuedAndRunningRequestsAsTheyAre) {
  const int32_t liveBefore = test::gLiveObjects.load();
  SharedRef<TestRequest> running = MakeRequest(2);
  SharedRef<TestRequest> queued = MakeRequest(1);
  {
    AssetWorkerPool pool(nullptr, nullptr, 1);
    running->script.final = Answer::kPending;  // re-queued for ever
    queued->pollAnswer = Answer::kPending;
    pool.Submit(running);
    pool.Submit(queued);
    ASSERT_TRUE(UpdateUntil(pool, [&] { return running->runs.load() > 0; }));
    pool.Stop();
    EXPECT_FALSE(pool.Running());
    EXPECT_EQ(pool.RunQueueSize(), 0u);
    EXPECT_EQ(pool.Count(), 0u);
  }
  EXPECT_EQ(running->State(), kAssetStateRunning);
  EXPECT_EQ(queued->State(), kAssetStateQueued);
  EXPECT_EQ(running->finishes + queued->finishes, 0);
  EXPECT_FALSE(running->IsCancelled() || queued->IsCancelled());
  EXPECT_EQ(running.UseCount(), 1);
  // The jobs went with the pool; only the two requests and the input remain.
  running.Reset();
  queued.Reset();
  EXPECT_EQ(test::gLiveObjects.load(), liveBefore);
}

}  // namespace
}  // namespace hlx
