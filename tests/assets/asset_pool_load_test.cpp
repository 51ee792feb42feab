// Load: six asset workers run 10,000 jobs that several threads ask for; each
// request is finished once, on the main thread, and nothing is left alive.
//
// Worth running under ThreadSanitizer too (a separate, optional build; the
// process hooks and the address sanitizer stay off there):
//   cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug
//         -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
//         -DHLX_PROCESS_HOOKS=OFF -DHLX_BUILD_BENCH=OFF
//   cmake --build build/tsan --target assets_tests
//   build/tsan/tests/assets_tests
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "core/threads/MainThreadQueue.h"
#include "tests/assets/AssetTestTypes.h"

namespace hlx {
namespace {

using test::Answer;
using test::TestRequest;

// What the submitting threads hand to the main thread.
struct MainSide {
  std::deque<SharedRef<TestRequest>> incoming;
};

constexpr int32_t kRequests = 10000;
constexpr int32_t kSubmitters = 4;
constexpr int32_t kPriority = 4096;

TEST(AssetPoolLoad, SixWorkersFinishTenThousandRequestsOnceEach) {
  RecordMainThread();
  const int64_t mainThread = CurrentThreadId();
  const int32_t liveBefore = test::gLiveObjects.load();

  MainSide side;
  MainThreadQueue<MainSide> toMain;
  auto pool = std::make_unique<AssetWorkerPool>(nullptr, nullptr, AssetWorkerPool::kDefaultThreadCount);
  ASSERT_EQ(pool->ThreadCount(), 6);

  std::vector<std::thread> submitters;
  for (int32_t s = 0; s < kSubmitters; ++s) {
    submitters.emplace_back([&toMain, &side, s] {
      for (int32_t i = s; i < kRequests; i += kSubmitters) {
        SharedRef<TestRequest> r = MakeShared<TestRequest>(kPriority, i);
        // A mix of the roads a request can take.
        r->pendingPolls = i % 3;
        r->script.pendingRuns = i % 5 == 0 ? 2 : 0;
        r->script.final = i % 7 == 0 ? Answer::kFailed : Answer::kDone;
        toMain.RunOnMainThread(side, [r](MainSide& main) { main.incoming.push_back(r); });
      }
    });
  }

  std::vector<SharedRef<TestRequest>> inFlight;
  int32_t done = 0;
  int32_t failed = 0;
  int64_t ticks = 0;
  while (done < kRequests && ticks < 50000000) {
    ++ticks;
    toMain.DrainMainThreadQueue(side);
    while (!side.incoming.empty() && pool->HasRoom(kPriority)) {
      pool->Submit(side.incoming.front());
      ASSERT_EQ(side.incoming.front()->State(), kAssetStateQueued);
      inFlight.push_back(std::move(side.incoming.front()));
      side.incoming.pop_front();
    }
    pool->Update();
    for (size_t i = 0; i < inFlight.size();) {
      TestRequest& r = *inFlight[i];
      if (r.State() != kAssetStateFinished) {
        ++i;
        continue;
      }
      const bool shouldFail = r.value % 7 == 0;
      EXPECT_EQ(r.Error(), shouldFail ? kAssetErrorFailed : kAssetErrorNone) << r.value;
      EXPECT_EQ(r.finishes, shouldFail ? 0 : 1) << r.value;
      if (!shouldFail) {
        EXPECT_EQ(r.finishThread, mainThread);
        EXPECT_EQ(static_cast<test::TestResult*>(r.result.get())->value, r.value);
      }
      EXPECT_EQ(r.runs.load(), r.value % 5 == 0 ? 3 : 1) << r.value;
      failed += shouldFail ? 1 : 0;
      ++done;
      inFlight[i] = std::move(inFlight.back());
      inFlight.pop_back();
    }
    std::this_thread::yield();
  }
  for (std::thread& t : submitters) t.join();
  EXPECT_EQ(done, kRequests);
  EXPECT_EQ(failed, (kRequests + 6) / 7);
  EXPECT_EQ(pool->Count(), 0u);
  // A worker hands its handle back just after its request shows finished:
  // the last handles may still be on their way.
  pool->Update();
  for (int32_t i = 0; i < 1000000 && pool->CompletedSize() != 0; ++i) {
    std::this_thread::yield();
    pool->Update();
  }
  EXPECT_EQ(pool->CompletedSize(), 0u);
  pool.reset();
  inFlight.clear();
  EXPECT_EQ(test::gLiveObjects.load(), liveBefore);  // requests, jobs, inputs, results
}

}  // namespace
}  // namespace hlx
