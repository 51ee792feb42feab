// Requests handed to AssetWorkerPool::Drop: a finished request whose last
// reference is handed in is freed by a worker when it says it may be, else
// handed back and freed by the main thread's Update; any other reference is
// let go at once, and Stop frees what no worker took after the workers end.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "tests/assets/AssetTestTypes.h"

namespace hlx {
namespace {

using test::MakeRequest;
using test::TestRequest;
using test::UpdateUntil;

// A request that has been through the pool and that only `r` holds now.
bool FinishAlone(AssetWorkerPool& pool, const SharedRef<TestRequest>& r) {
  pool.Submit(r);
  return UpdateUntil(pool, [&] { return r->State() == kAssetStateFinished && r.UseCount() == 1; });
}

TEST(AssetPoolDrop, EachRequestIsFreedWhereItsPartsMayBe) {
  enum class Where { kWorker, kMainInUpdate, kMainAtOnce, kStillHeld };
  struct Case {
    const char* name;
    int32_t workers;
    bool finished;
    bool releasable;
    bool otherHolder;  // the test keeps a second reference
    Where where;
    bool asked;  // whether a worker asked the request
  };
  const Case cases[] = {
      {"releasable: a worker frees it", 1, true, true, false, Where::kWorker, true},
      {"releasable, six workers", 6, true, true, false, Where::kWorker, true},
      {"not releasable: the main thread frees it", 1, true, false, false, Where::kMainInUpdate, true},
      {"not releasable, six workers", 6, true, false, false, Where::kMainInUpdate, true},
      {"held elsewhere too: only the caller's share goes", 6, true, true, true, Where::kStillHeld, false},
      {"not finished: dropped at once", 6, false, true, false, Where::kMainAtOnce, false},
      {"no workers: dropped at once", 0, true, true, false, Where::kMainAtOnce, false},
  };
  const int64_t mainThread = CurrentThreadId();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssetWorkerPool pool(nullptr, nullptr, c.workers);
    if (c.workers == 0) pool.SetMainThreadJobs(1);
    std::atomic<int64_t> destroyedOn{0};
    std::atomic<int64_t> askedOn{0};
    SharedRef<TestRequest> r = MakeRequest(1, 7);
    r->destroyedOn = &destroyedOn;
    r->askedOn = &askedOn;
    r->releasable = c.releasable;
    if (c.finished) ASSERT_TRUE(FinishAlone(pool, r));
    SharedRef<TestRequest> other = c.otherHolder ? r : SharedRef<TestRequest>();
    pool.Drop(std::move(r));
    EXPECT_FALSE(r);
    switch (c.where) {
      case Where::kMainAtOnce:
        EXPECT_EQ(destroyedOn.load(), mainThread);
        break;
      case Where::kWorker:
        ASSERT_TRUE(UpdateUntil(pool, [&] { return destroyedOn.load() != 0; }));
        EXPECT_NE(destroyedOn.load(), mainThread);
        break;
      case Where::kMainInUpdate:
        ASSERT_TRUE(UpdateUntil(pool, [&] { return destroyedOn.load() != 0; }));
        EXPECT_EQ(destroyedOn.load(), mainThread);
        break;
      case Where::kStillHeld:
        for (int i = 0; i < 100; ++i) pool.Update();
        EXPECT_EQ(destroyedOn.load(), 0);
        EXPECT_EQ(other.UseCount(), 1);
        other.Reset();
        EXPECT_EQ(destroyedOn.load(), mainThread);
        break;
    }
    if (c.asked) {
      EXPECT_NE(askedOn.load(), 0);
      EXPECT_NE(askedOn.load(), mainThread);
    } else {
      EXPECT_EQ(askedOn.load(), 0);
    }
    EXPECT_EQ(pool.DropQueueSize(), 0u);
  }
}

TEST(AssetPoolDrop, WorkersAskAndFreeManyRequestsOffTheMainThread) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    const int32_t liveBefore = test::gLiveObjects.load();
    AssetWorkerPool pool(nullptr, nullptr, workers);
    constexpr int32_t kCount = 200;  // several chunks of drops, within the queue's cap
    std::vector<std::atomic<int64_t>> destroyedOn(kCount);
    std::vector<SharedRef<TestRequest>> requests;
    for (int32_t i = 0; i < kCount; ++i) {
      requests.push_back(MakeRequest(1, i));
      requests.back()->destroyedOn = &destroyedOn[static_cast<size_t>(i)];
      requests.back()->releasable = i % 3 != 0;  // every third must go back to the main thread
      pool.Submit(requests.back());
    }
    ASSERT_TRUE(UpdateUntil(pool, [&] {
      for (const auto& r : requests) {
        if (r->State() != kAssetStateFinished || r.UseCount() != 1) return false;
      }
      return true;
    }));
    for (auto& r : requests) pool.Drop(std::move(r));
    ASSERT_TRUE(UpdateUntil(pool, [&] {
      for (const auto& d : destroyedOn) {
        if (d.load() == 0) return false;
      }
      return true;
    }));
    const int64_t mainThread = CurrentThreadId();
    for (int32_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      if (i % 3 != 0) {
        EXPECT_NE(destroyedOn[static_cast<size_t>(i)].load(), mainThread);
      } else {
        EXPECT_EQ(destroyedOn[static_cast<size_t>(i)].load(), mainThread);
      }
    }
    pool.Stop();
    EXPECT_EQ(test::gLiveObjects.load(), liveBefore);
  }
}

TEST(AssetPoolDrop, StopFreesWhatNoWorkerTookAfterTheWorkersEnd) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    AssetWorkerPool pool(nullptr, nullptr, workers);
    constexpr int32_t kCount = 10;  // fewer than a chunk: held until the next Update
    std::vector<std::atomic<int64_t>> destroyedOn(kCount);
    std::vector<SharedRef<TestRequest>> requests;
    for (int32_t i = 0; i < kCount; ++i) {
      requests.push_back(MakeRequest(1, i));
      requests.back()->destroyedOn = &destroyedOn[static_cast<size_t>(i)];
      requests.back()->releasable = true;
      ASSERT_TRUE(FinishAlone(pool, requests.back()));
    }
    for (auto& r : requests) pool.Drop(std::move(r));
    for (const auto& d : destroyedOn) EXPECT_EQ(d.load(), 0);
    pool.Stop();
    EXPECT_FALSE(pool.Running());
    for (const auto& d : destroyedOn) EXPECT_EQ(d.load(), CurrentThreadId());
    // After Stop, a drop is immediate.
    std::atomic<int64_t> late{0};
    SharedRef<TestRequest> r = MakeRequest(1, 99);
    r->destroyedOn = &late;
    r->releasable = true;
    pool.Drop(std::move(r));
    EXPECT_EQ(late.load(), CurrentThreadId());
  }
}

}  // namespace
}  // namespace hlx
