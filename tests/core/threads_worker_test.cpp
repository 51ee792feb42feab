/*
 * Runs real worker threads under a registry and checks the order of messages and ticks, thread
 * names, replies to the main thread, and how threads end. A test posts messages to a recording
 * worker, blocks on one of the worker's events, and usually stops the registry before it reads the
 * records. The worker writes its records under a mutex before it signals, so the wait or the stop
 * orders those writes ahead of the test's unlocked reads. Messages are posted as raw pointers, so
 * the tests keep them alive past handling.
 */
#include "core/threads/SyncPrimitives.h"
#include "core/memory/ThreadState.h"
#include "core/threads/ThreadIdentity.h"
#include "core/threads/WorkerRegistry.h"
#include "core/threads/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <fstream>
#include <string>
#include <vector>

namespace hlx {
namespace {

// Asks the kernel for the name of a thread of this process. The comm file ends in a newline, which
// getline drops. A tid with no live thread gives an empty string, so the call has to come while
// the thread still runs.
std::string KernelName(int64_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

struct TextMessage : WorkerMessage {
  explicit TextMessage(std::string t) : text(std::move(t)) {}
  std::string text;
  // Starts true so that a message no handler ever saw fails the tests' EXPECT_FALSE.
  bool markedAtHandling = true;
};

// Records what happens on its thread; signals `handled` after `expected` messages.
class RecordingWorker : public WorkerThread {
 public:
  // As the tests use it, an interval of -1 never ticks, 0 ticks on every pass, and a positive
  // value counts milliseconds.
  explicit RecordingWorker(int32_t interval, int32_t priority = 0, size_t expected = 1) : expected_(expected) {
    tickInterval_ = interval;
    realTimePriority_ = priority;
  }
  void Tick(uint64_t nowNs, float elapsed) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back("T");
    tickTimes.push_back(nowNs);
    elapsedSeconds.push_back(elapsed);
    // Equality makes this fire once although ticking goes on, so tickTimes may hold more than
    // three entries by the time the worker stops.
    if (tickTimes.size() == 3) threeTicks.Signal();
  }
  void HandleMessage(WorkerMessage* message) override {
    auto* text = static_cast<TextMessage*>(message);
    // Posted before handled is signalled, so a test that wakes from that event knows the reply is
    // already waiting for delivery.
    if (text->text == "to-main") PostToMainThread(nullptr, &reply);
    {
      std::lock_guard<std::mutex> lock(mutex);
      text->markedAtHandling = text->queued != nullptr;
      events.push_back(text->text);
      threadName = GetThreadName();
      kernelName = KernelName(GetThreadId());
      // Counted after the names are stored, so a test waking from the event can read them at once.
      // With expected_ at 3, the first two messages just raise the count.
      if (++handledCount == expected_) handled.Signal();
    }
  }
  void HandleOnMainThread(WorkerMessage* message) override {
    // Takes no lock because delivery runs on the test's own thread; the suffix records which
    // thread that was.
    mainSeen.push_back(static_cast<TextMessage*>(message)->text + (IsMainThread() ? "@main" : ""));
  }
  void OnFinished() override { finishedCalled = true; }

  // Drops the ticks and keeps the message texts in handling order. A message whose text is "T"
  // would be taken for a tick.
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : events) if (e != "T") out.push_back(e);
    return out;
  }

  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<uint64_t> tickTimes;
  std::vector<float> elapsedSeconds;
  std::string threadName, kernelName;
  size_t handledCount = 0;
  Event handled;
  Event threeTicks;
  TextMessage reply{"reply"};
  std::vector<std::string> mainSeen;
  bool finishedCalled = false;

 private:
  size_t expected_;
};

TEST(WorkerThread, WithoutIntervalSleepsUntilAPostAndNeverTicks) {
  WorkerRegistry registry;
  auto worker = std::make_shared<RecordingWorker>(-1);
  ASSERT_TRUE(registry.StartThread("Sleeper", worker));
  TextMessage message("hello");
  worker->PostMessage(nullptr, &message);
  worker->handled.Wait();
  EXPECT_FALSE(message.markedAtHandling);  // cleared before the handler runs
  registry.StopAll();  // RequestStop wakes the sleeping worker
  EXPECT_TRUE(worker->IsFinished());
  EXPECT_TRUE(worker->tickTimes.empty());
  EXPECT_EQ(worker->threadName, "Sleeper");
  EXPECT_EQ(worker->kernelName, "Sleeper");
}

TEST(WorkerThread, MessagesAreHandledInOrderOnePerPass) {
  WorkerRegistry registry;
  auto worker = std::make_shared<RecordingWorker>(0, 0, 3);
  TextMessage a("A"), b("B"), c("C");
  // Queued before the thread starts, so all three wait together.
  worker->PostMessage(nullptr, &a);
  worker->PostMessage(nullptr, &b);
  worker->PostMessage(nullptr, &c);
  EXPECT_NE(a.queued, nullptr);
  EXPECT_NE(c.queued, nullptr);
  ASSERT_TRUE(registry.StartThread("Ordered", worker));
  worker->handled.Wait();
  registry.StopAll();
  EXPECT_EQ(worker->Messages(), (std::vector<std::string>{"A", "B", "C"}));
  // Interval 0 ticks on every pass, so a tick separates consecutive messages.
  std::vector<std::string> events = worker->events;
  // Index of the first event equal to m. For T, A, T, B, T, C it gives 1, 3 and 5, so the entries
  // checked below are 0, 2 and 4.
  auto at = [&](const char* m) { return std::find(events.begin(), events.end(), m) - events.begin(); };
  EXPECT_EQ(events[at("A") - 1], "T");
  EXPECT_EQ(events[at("B") - 1], "T");
  EXPECT_EQ(events[at("C") - 1], "T");
  for (TextMessage* m : {&a, &b, &c}) {
    EXPECT_FALSE(m->markedAtHandling);
    EXPECT_EQ(m->queued, nullptr);
  }
}

TEST(WorkerThread, PeriodicTickStartsAtOnceAndKeepsItsInterval) {
  WorkerRegistry registry;
  auto worker = std::make_shared<RecordingWorker>(10);
  ASSERT_TRUE(registry.StartThread("Ticker", worker));
  worker->threeTicks.Wait();
  registry.StopAll();
  ASSERT_GE(worker->tickTimes.size(), 3u);
  // The first tick measures from 0, so its elapsed time is the whole clock value.
  EXPECT_GT(worker->elapsedSeconds[0], 0.0f);
  for (size_t i = 1; i < worker->tickTimes.size(); ++i) {
    // 10 ms is 10000000 ns. Only a lower bound is checked, since a busy machine may delay a tick;
    // the seconds get a little slack for float rounding.
    EXPECT_GE(worker->tickTimes[i] - worker->tickTimes[i - 1], 10000000u);
    EXPECT_GE(worker->elapsedSeconds[i], 0.0099f);
  }
}

TEST(WorkerThread, ASecondWaitingMessageTakesAHeapNode) {
  WorkerRegistry registry;
  auto worker = std::make_shared<RecordingWorker>(-1, 0, 2);
  TextMessage first("1"), second("2");
  auto owner = std::make_shared<int>(0);
  worker->PostMessage(owner, &first);
  EXPECT_EQ(worker->HeapNodesInUse(), 0u);
  worker->PostMessage(owner, &second);
  EXPECT_EQ(worker->HeapNodesInUse(), 1u);
  // The worker has not started, so both messages still wait: the local pointer plus one holder per
  // message makes 3.
  EXPECT_EQ(owner.use_count(), 3);
  ASSERT_TRUE(registry.StartThread("Nodes", worker));
  worker->handled.Wait();
  registry.StopAll();
  EXPECT_EQ(worker->HeapNodesInUse(), 0u);
  EXPECT_EQ(owner.use_count(), 1);
  TextMessage third("3");
  worker->PostMessage(owner, &third);
  // The worker has stopped, so this message stays queued and the count cannot change under the
  // check.
  EXPECT_EQ(worker->HeapNodesInUse(), 0u);  // the inline node again
}

TEST(WorkerThread, DestroyingAWorkerReleasesItsQueuedHolders) {
  auto owner = std::make_shared<int>(0);
  TextMessage a("a"), b("b");
  {
    // Never started, so its destructor has to release both holders, the one in the inline node and
    // the one in the heap node.
    RecordingWorker worker(-1);
    worker.PostMessage(owner, &a);
    worker.PostMessage(owner, &b);
    EXPECT_EQ(owner.use_count(), 3);
  }
  EXPECT_EQ(owner.use_count(), 1);
}

TEST(WorkerRegistry, RolesStaySortedAndUnique) {
  WorkerRegistry registry;
  int built = 0;
  auto factory = [&](int which) {
    // which is captured by value because the returned lambda outlives the call that received it.
    return [&built, which]() -> std::shared_ptr<WorkerThread> {
      built = which;
      return std::make_shared<RecordingWorker>(-1);
    };
  };
  for (const char* name : {"Vs5WorkerThread", "MixerWorker", "AssetWorkerThread", "VorbisWorker"}) {
    EXPECT_TRUE(registry.Register(name, factory(1)));
  }
  EXPECT_TRUE(registry.Register("MixerWorker", factory(2)));
  // Sorted by character, so "VorbisWorker" comes before "Vs5WorkerThread" ('o' < 's'). Four names
  // after five registrations show that the repeated one added no entry.
  EXPECT_EQ(registry.RoleNames(), (std::vector<std::string>{"AssetWorkerThread", "MixerWorker",
                                                            "VorbisWorker", "Vs5WorkerThread"}));
  ASSERT_TRUE(registry.FindRole("MixerWorker"));
  registry.FindRole("MixerWorker")();
  // The factory stores its own number when run, so 2 proves that the later registration replaced
  // the earlier one.
  EXPECT_EQ(built, 2);
  EXPECT_FALSE(registry.FindRole("Nobody"));
}

TEST(WorkerRegistry, RoleNamesShowInProcAndRealTimeRequestsNeverBlockAStart) {
  WorkerRegistry registry;
  auto mixer = std::make_shared<RecordingWorker>(1, 1);
  auto asset = std::make_shared<RecordingWorker>(-1);
  ASSERT_TRUE(registry.StartThread("MixerWorker", mixer));
  ASSERT_TRUE(registry.StartThread("AssetWorkerThread", asset));
  TextMessage m1("m"), m2("a");
  mixer->PostMessage(nullptr, &m1);
  asset->PostMessage(nullptr, &m2);
  mixer->handled.Wait();
  asset->handled.Wait();
  EXPECT_EQ(mixer->kernelName, "MixerWorker");
  EXPECT_EQ(asset->threadName, "AssetWorkerThread");
  EXPECT_EQ(asset->kernelName, "AssetWorkerThre");  // the kernel keeps 15 characters
  registry.StopAll();
}

TEST(WorkerRegistry, MessagesToTheMainThreadArriveInOrderAtDelivery) {
  WorkerRegistry registry;
  auto worker = std::make_shared<RecordingWorker>(-1, 0, 1);
  ASSERT_TRUE(registry.StartThread("Poster", worker));
  TextMessage go("to-main");
  worker->PostMessage(nullptr, &go);
  worker->handled.Wait();
  // The reply is already posted here, yet nothing has run: it waits for the explicit delivery
  // call.
  EXPECT_TRUE(worker->mainSeen.empty());
  registry.DeliverMainThreadMessages();
  EXPECT_EQ(worker->mainSeen, std::vector<std::string>{"reply@main"});
  EXPECT_EQ(worker->reply.queued, nullptr);
  registry.StopAll();
}

// Set by a worker thread's thread-local destructor, which runs after the
// thread body has returned; slow on purpose, so a thread left running on its
// own would still be in it when the collector returns.
std::atomic<int> gThreadExitsDone{0};
struct SlowThreadExit {
  ~SlowThreadExit() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Raised after the sleep, so the count moves only once the slow part of the exit is over.
    ++gThreadExitsDone;
  }
};

class OneShotWorker : public WorkerThread {
 public:
  void Run() override {
    // Being thread_local inside Run, it is built on the worker's thread and destroyed when that
    // thread exits.
    static thread_local SlowThreadExit exit;
    (void)&exit;
    ran.Signal();
  }  // leaves the exit request set: the body ends
  void OnFinished() override { finishedOnMain = IsMainThread(); }
  Event ran;
  bool finishedOnMain = false;
};

TEST(WorkerRegistry, AWorkerEndingOnItsOwnIsCollected) {
  WorkerRegistry registry;
  auto worker = std::make_shared<OneShotWorker>();
  ASSERT_TRUE(registry.StartThread("OneShot", worker));
  worker->ran.Wait();
  while (!worker->IsFinished()) std::this_thread::yield();
  // Finished is not the same as collected: the worker still counts as running until
  // CollectFinished takes it out.
  EXPECT_EQ(registry.RunningCount(), 1u);
  const int exitsBefore = gThreadExitsDone.load();
  registry.CollectFinished();
  EXPECT_EQ(gThreadExitsDone.load(), exitsBefore + 1) << "the thread was not joined";
  EXPECT_EQ(registry.RunningCount(), 0u);
  EXPECT_TRUE(worker->finishedOnMain);
}

TEST(WorkerRegistry, StopAllJoinsEveryWorker) {
  WorkerRegistry registry;
  std::vector<std::shared_ptr<RecordingWorker>> workers;
  for (int i = 0; i < 3; ++i) {
    // Gives intervals -1, 1 and 2, so the stop has to end a sleeping worker as well as ticking
    // ones.
    workers.push_back(std::make_shared<RecordingWorker>(i == 0 ? -1 : i));
    ASSERT_TRUE(registry.StartThread("Stopper", workers.back()));
  }
  // The factory is never called; the role is there to show that StopAll empties the role table
  // too.
  registry.Register("Role", [] { return std::shared_ptr<WorkerThread>(); });
  EXPECT_EQ(registry.RunningCount(), 3u);
  registry.StopAll();
  EXPECT_EQ(registry.RunningCount(), 0u);
  EXPECT_TRUE(registry.RoleNames().empty());
  for (auto& worker : workers) {
    EXPECT_TRUE(worker->IsStarted());
    EXPECT_TRUE(worker->IsFinished());
  }
}

TEST(WorkerRegistry, SharedRegistryIsOne) { EXPECT_EQ(&WorkerRegistry::Get(), &WorkerRegistry::Get()); }

}  // namespace
}  // namespace hlx
