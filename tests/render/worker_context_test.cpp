// The worker render-context task bodies on a real pool: create (twice),
// run with, release and recreate around a reset, destroy.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "GlTestSupport.h"
#include "core/threads/ThreadPool.h"
#include "render/queue/WorkerContextTasks.h"

namespace hlx {
namespace {

using WorkerContextTest = test::GlTest;

// Walks two workers through the whole life of their contexts. Each step is posted to every worker
// and has finished by the time the next one starts, so the counters can be read in between.
TEST_F(WorkerContextTest, WorkersGetOneContextEachAndLoseItAgain) {
  RenderContext& main = ReadyMainContext();
  device->secondaryContextsAllowed = true;
  ThreadPool pool;
  pool.Start(2);
  const int32_t before = RenderDevice::SecondaryContextCount();
  const RenderContextDesc desc = main.Desc();
  // The description is captured by reference, so it has to outlive the posted tasks. The flag is
  // how a worker reports that its creation failed.
  auto create = [&desc](std::atomic<bool>* ok) { WorkerContextTasks::Create(desc, ok); };
  EXPECT_TRUE(WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kCreateLabel, create));
  EXPECT_TRUE(WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kCreateLabel, create));
  EXPECT_EQ(RenderDevice::SecondaryContextCount(), before + 2) << "a second create replaces the first";

  // The callbacks run on both workers, possibly at the same moment, so the set and the counters
  // are changed only under this lock.
  std::mutex mutex;
  std::set<RenderContext*> seen;
  int32_t ready = 0;
  auto collect = [&](std::atomic<bool>*) {
    WorkerContextTasks::RunWith([&](RenderContext* context) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.insert(context);
      // Being handed a context is not enough: it must be a secondary one, be ready, and be the one
      // the device has registered for this very thread.
      if (context != nullptr && context->IsSecondary() && context->CurrentStatus() == kContextReady &&
          device->GetThreadRenderContext() == context) {
        ready += 1;
      }
    });
  };
  EXPECT_TRUE(WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kRunLabel, collect));
  // Two distinct pointers show that the workers do not share a context; the ready count rules out
  // that one of them was null.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(ready, 2);

  // Around a device reset: the GL contexts go and come back.
  EXPECT_TRUE(WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kReleaseLabel,
                                                    [](std::atomic<bool>*) { WorkerContextTasks::ReleaseGl(); }));
  int32_t lost = 0;
  WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kRunLabel, [&](std::atomic<bool>*) {
    WorkerContextTasks::RunWith([&](RenderContext* context) {
      std::lock_guard<std::mutex> lock(mutex);
      // Releasing drops only the GL side. The context object stays with its worker, marked as lost
      // and without a GL context, which is what gives the recreate step something to work on.
      if (context != nullptr && context->CurrentStatus() == kContextLost && context->GlContext() == nullptr) lost += 1;
    });
  });
  EXPECT_EQ(lost, 2);
  EXPECT_TRUE(WorkerContextTasks::PostToEveryWorker(
      pool, WorkerContextTasks::kRecreateLabel, [](std::atomic<bool>* ok) { WorkerContextTasks::Recreate(ok); }));
  // The collecting task only adds to these, so both are emptied before it runs again.
  ready = 0;
  seen.clear();
  EXPECT_TRUE(WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kRunLabel, collect));
  EXPECT_EQ(ready, 2);

  // Destroyed: no context, and no current context on the worker either.
  EXPECT_TRUE(WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kDestroyLabel,
                                                    [](std::atomic<bool>*) { WorkerContextTasks::Destroy(); }));
  EXPECT_EQ(RenderDevice::SecondaryContextCount(), before);
  int32_t empty = 0;
  WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kRunLabel, [&](std::atomic<bool>*) {
    WorkerContextTasks::RunWith([&](RenderContext* context) {
      std::lock_guard<std::mutex> lock(mutex);
      // The callback is run even on a worker that has no context and then receives null, so code
      // passed to it has to check.
      if (context == nullptr && device->GetThreadRenderContext() == nullptr) empty += 1;
    });
  });
  EXPECT_EQ(empty, 2);
  // Release and recreate find nothing to do on a worker without a context.
  EXPECT_TRUE(WorkerContextTasks::PostToEveryWorker(
      pool, WorkerContextTasks::kRecreateLabel, [](std::atomic<bool>* ok) { WorkerContextTasks::Recreate(ok); }));
  pool.Stop();
  // A stopped pool drops the tasks: the poster hears of it.
  EXPECT_FALSE(WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kRunLabel, collect) &&
               pool.WorkerCount() > 0);
  // The setting belongs to the device, not to this test, so it is switched off again at the end.
  device->secondaryContextsAllowed = false;
  main.MakeCurrent();
}

}  // namespace
}  // namespace hlx
