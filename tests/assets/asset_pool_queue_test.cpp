// The asset worker pool's request queue: the cap of 256 with rejection and
// eviction, HasRoom, ids that wrap after 65535, and submission order. These
// pools start no workers, so every step is the main thread's.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/assets/AssetTestTypes.h"

namespace hlx {
namespace {

using test::MakeRequest;
using test::TestRequest;

// A full queue: 128 requests of priority 20, then 128 of priority 10.
struct FullQueue {
  FullQueue() : pool(std::make_unique<AssetWorkerPool>(nullptr, nullptr, 0)) {
    for (int32_t i = 0; i < 256; ++i) {
      queued.push_back(MakeRequest(i < 128 ? 20 : 10, i));
      pool->Submit(queued.back());
    }
  }
  std::unique_ptr<AssetWorkerPool> pool;
  std::vector<SharedRef<TestRequest>> queued;
};

TEST(AssetPoolQueue, FullQueueRejectsOrEvictsByPriority) {
  struct Case {
    int32_t priority;
    bool queued;  // else rejected; a queued one evicts the newest lowest entry
  };
  const Case cases[] = {{10, false}, {5, false}, {-1, false}, {11, true}, {20, true}, {30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    FullQueue full;
    ASSERT_EQ(full.pool->Count(), 256u);
    for (const auto& r : full.queued) ASSERT_EQ(r->State(), kAssetStateQueued);

    SharedRef<TestRequest> late = MakeRequest(c.priority);
    full.pool->Submit(late);
    EXPECT_EQ(full.pool->Count(), 256u);
    SharedRef<TestRequest>& newestLowest = full.queued[255];
    if (c.queued) {
      EXPECT_FALSE(late->IsCancelled());
      EXPECT_EQ(late->State(), kAssetStateQueued);
      EXPECT_GE(late->id, 0);
      EXPECT_TRUE(newestLowest->IsCancelled());
      EXPECT_EQ(newestLowest->cancels, 1);
      EXPECT_EQ(newestLowest->State(), kAssetStateQueued);  // the state stays where it was
      EXPECT_EQ(newestLowest.UseCount(), 1);                // the pool let go of it
    } else {
      EXPECT_TRUE(late->IsCancelled());
      EXPECT_EQ(late->cancels, 1);
      EXPECT_EQ(late->id, -1);
      EXPECT_EQ(late->State(), kAssetStateNew);
      EXPECT_EQ(late.UseCount(), 1);
      EXPECT_FALSE(newestLowest->IsCancelled());
    }
    // Nobody else was touched.
    for (int32_t i = 0; i < 255; ++i) ASSERT_FALSE(full.queued[i]->IsCancelled()) << i;
  }
}

TEST(AssetPoolQueue, HasRoomComparesWithTheLastEntry) {
  FullQueue full;
  struct Case {
    int32_t priority;
    bool room;
  };
  for (const Case& c : {Case{9, false}, Case{10, false}, Case{11, true}, Case{100, true}}) {
    EXPECT_EQ(full.pool->HasRoom(c.priority), c.room) << c.priority;
  }
  // Below the cap there is always room; a cap of 0 over an empty queue has none.
  AssetWorkerPool open(nullptr, nullptr, 0);
  EXPECT_TRUE(open.HasRoom(-100));
  open.SetCap(0);
  EXPECT_FALSE(open.HasRoom(100));
  open.SetCap(AssetWorkerPool::kNoCap);
  EXPECT_TRUE(open.HasRoom(-100));
}

TEST(AssetPoolQueue, IdsWrapAfter65535) {
  auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, 0);
  pool->SetCap(AssetWorkerPool::kNoCap);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i <= 65536; ++i) {
    SharedRef<TestRequest> r = MakeRequest(1);
    pool->Submit(r);
    ids.push_back(r->id);
    r->Cancel();  // leaves at the next Update
    if (i % 4096 == 0) pool->Update();
  }
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], static_cast<int32_t>((ids[0] + i) % 65536)) << i;
  EXPECT_EQ(ids.back(), ids.front());  // the 65537th repeats the first
}

TEST(AssetPoolQueue, ARequestIsQueuedOnce) {
  auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, 0);
  SharedRef<TestRequest> r = MakeRequest(1);
  pool->Submit(r);
  const int32_t id = r->id;
  pool->Submit(r);
  EXPECT_EQ(pool->Count(), 1u);
  EXPECT_EQ(r->id, id);
  pool->SetMainThreadJobs(1);
  pool->Update();
  pool->Update();
  EXPECT_EQ(r->polls, 1);
  EXPECT_EQ(r->finishes, 1);
}

// A Finish that submits a better request into a full queue would evict the
// very entry Update is finishing; the submission waits for the end of the walk.
TEST(AssetPoolQueue, SubmitFromFinishWaitsForTheEndOfTheWalk) {
  auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, 0);
  pool->SetCap(1);
  pool->SetMainThreadJobs(1);
  SharedRef<TestRequest> first = MakeRequest(1);
  SharedRef<TestRequest> next = MakeRequest(9);
  first->onFinish = [&] {
    pool->Submit(next);
    EXPECT_EQ(next->State(), kAssetStateNew);
  };
  pool->Submit(first);
  pool->Update();  // job made and run
  pool->Update();  // finished; then `next` is queued
  EXPECT_EQ(first->State(), kAssetStateFinished);
  EXPECT_FALSE(first->IsCancelled());
  EXPECT_EQ(next->State(), kAssetStateQueued);
  EXPECT_EQ(pool->Count(), 1u);
}

TEST(AssetPoolQueue, EqualPrioritiesRunInSubmissionOrderBehindHigherOnes) {
  auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, 0);
  pool->SetMainThreadJobs(AssetWorkerPool::kMainThreadJobsPerUpdate);
  std::vector<SharedRef<TestRequest>> requests;
  const int32_t priorities[] = {5, 5, 9, 5, 1, 9};
  for (int32_t p : priorities) {
    requests.push_back(MakeRequest(p));
    pool->Submit(requests.back());
  }
  pool->Update();  // polls, makes the jobs in queue order and runs them
  pool->Update();  // finishes them in queue order
  const int32_t expectedOrder[] = {2, 3, 0, 4, 5, 1};  // rank of each request
  const int32_t first = requests[2]->finishedAt;
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]->State(), kAssetStateFinished) << i;
    EXPECT_EQ(requests[i]->finishedAt - first, expectedOrder[i]) << i;
  }
  EXPECT_EQ(pool->Count(), 0u);
}

}  // namespace
}  // namespace hlx
