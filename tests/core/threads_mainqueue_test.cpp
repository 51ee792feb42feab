#include "core/threads/MainThreadQueue.h"
#include "core/threads/SyncPrimitives.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace hlx {
namespace {

struct FakeApp {
  std::vector<std::string> ran;
};

TEST(MainThreadQueue, RunsAtOnceOnTheMainThread) {
  MainThreadQueue<FakeApp> queue;
  FakeApp app;
  queue.RunOnMainThread(app, [](FakeApp& a) { a.ran.push_back("now"); });
  EXPECT_EQ(app.ran, std::vector<std::string>{"now"});
  queue.DrainMainThreadQueue(app);
  EXPECT_EQ(app.ran.size(), 1u);
}

TEST(MainThreadQueue, WorkerTasksRunInOrderOnTheMainThreadAtTheDrain) {
  MainThreadQueue<FakeApp> queue;
  FakeApp app;
  std::thread([&] {
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
      queue.RunOnMainThread(app, [name](FakeApp& a) {
        EXPECT_TRUE(IsMainThread());
        a.ran.push_back(name);
      });
    }
  }).join();
  EXPECT_TRUE(app.ran.empty());
  EXPECT_EQ(queue.HeapNodesInUse(), 2u);  // four inline nodes, then the heap
  queue.DrainMainThreadQueue(app);
  EXPECT_EQ(app.ran, (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
  EXPECT_EQ(queue.HeapNodesInUse(), 0u);
}

TEST(MainThreadQueue, TasksQueuedDuringADrainRunInTheSameDrain) {
  MainThreadQueue<FakeApp> queue;
  FakeApp app;
  Event queuedFromWorker;
  std::thread worker;
  std::thread([&] {
    queue.RunOnMainThread(app, [&](FakeApp& a) {
      a.ran.push_back("first");
      // While this task runs, another thread queues one more task.
      worker = std::thread([&] {
        queue.RunOnMainThread(app, [](FakeApp& b) { b.ran.push_back("late"); });
        queuedFromWorker.Signal();
      });
      queuedFromWorker.Wait();
      // A task that posts again on the main thread runs the inner task at once.
      queue.RunOnMainThread(a, [](FakeApp& b) { b.ran.push_back("inner"); });
    });
  }).join();
  queue.DrainMainThreadQueue(app);
  worker.join();
  EXPECT_EQ(app.ran, (std::vector<std::string>{"first", "inner", "late"}));
}

TEST(MainThreadQueue, QueuedTasksAreDestroyedUnrunWithTheQueue) {
  auto owned = std::make_shared<int>(1);
  FakeApp app;
  {
    MainThreadQueue<FakeApp> queue;
    std::thread([&] { queue.RunOnMainThread(app, [owned](FakeApp& a) { a.ran.push_back("x"); }); })
        .join();
    EXPECT_EQ(owned.use_count(), 2);
  }
  EXPECT_EQ(owned.use_count(), 1);
  EXPECT_TRUE(app.ran.empty());
}

}  // namespace
}  // namespace hlx
