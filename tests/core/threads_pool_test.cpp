#include "core/threads/SyncPrimitives.h"
#include "core/memory/BlockAllocator.h"
#include "core/memory/ThreadState.h"
#include "core/threads/ThreadIdentity.h"
#include "core/threads/ThreadPool.h"
#include "core/crash/AltSignalStack.h"
#include "core/diag/ThreadTag.h"
#include "tests/core/ThreadAllocationWatch.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <fstream>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

namespace hlx {
namespace {

std::string KernelName(int64_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Occupies every worker of a pool until released.
class Occupier {
 public:
  explicit Occupier(ThreadPool& pool) : arrived_(pool.WorkerCount() + 1) {
    for (uint32_t i = 0; i < pool.WorkerCount(); ++i) {
      done_.push_back(pool.Post([this] {
        int32_t worker = std::stoi(std::string(GetThreadName()).substr(11));
        {
          std::lock_guard<std::mutex> lock(mutex_);
          order_.push_back(worker);
        }
        arrived_.Arrive();
        release_[worker].Wait();
      }));
    }
    arrived_.Arrive();  // every worker now runs one occupier
  }
  void Release(int32_t worker) { release_[worker].Signal(); }
  void ReleaseAll() {
    for (Event& event : release_) event.Signal();
    for (auto& done : done_) done.wait();
  }

 private:
  Barrier arrived_;
  Event release_[8];
  std::mutex mutex_;
  std::vector<int32_t> order_;
  std::vector<std::future<void>> done_;
};

TEST(ThreadPool, PostsGoRoundRobinOverTheQueues) {
  ThreadPool pool;
  pool.Start(4);
  Occupier busy(pool);
  const size_t expected[8][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 1},
                                 {2, 1, 1, 1}, {2, 2, 1, 1}, {2, 2, 2, 1}, {2, 2, 2, 2}};
  std::vector<std::future<void>> posted;
  for (const auto& lengths : expected) {
    posted.push_back(pool.Post([] {}));
    for (uint32_t q = 0; q < 4; ++q) EXPECT_EQ(pool.QueueLength(q), lengths[q]) << q;
  }
  busy.ReleaseAll();
  for (auto& f : posted) f.get();
}

TEST(ThreadPool, OwnerTakesOldestFirstAndAThiefTakesTheNewest) {
  ThreadPool pool;
  pool.Start(2);
  Occupier busy(pool);  // two posts made: the next goes to queue 0
  std::mutex mutex;
  std::vector<std::string> ran;
  auto record = [&](const char* what) {
    return [&, what] {
      std::lock_guard<std::mutex> lock(mutex);
      ran.push_back(std::string(what) + "@" + GetThreadName());
    };
  };
  auto first = pool.Post(record("first"));    // queue 0
  auto filler = pool.Post(record("filler"));  // queue 1
  auto second = pool.Post(record("second"));  // queue 0
  busy.Release(1);  // worker 0 stays busy
  first.get();
  filler.get();
  second.get();
  EXPECT_EQ(ran, (std::vector<std::string>{"filler@ThreadPool-1", "second@ThreadPool-1",
                                           "first@ThreadPool-1"}));
  busy.ReleaseAll();
}

TEST(ThreadPool, StopRunsEveryQueuedTaskAndLatePostsBreakTheirPromise) {
  ThreadPool pool;
  pool.Start(3);
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i) pool.Post([&] { ran.fetch_add(1); });
  pool.Stop();
  EXPECT_EQ(ran.load(), 100);

  bool lateRan = false;
  std::future<void> late = pool.Post([&] { lateRan = true; });
  try {
    late.get();
    ADD_FAILURE() << "a post after Stop must not run";
  } catch (const std::future_error& error) {
    EXPECT_EQ(error.code(), std::future_errc::broken_promise);
  }
  EXPECT_FALSE(lateRan);
}

TEST(ThreadPool, ResultsAndExceptionsReachTheFuture) {
  ThreadPool pool;
  pool.Start(2);
  EXPECT_EQ(pool.Post([] { return 42; }, "answer").get(), 42);
  std::future<void> failing = pool.Post([] { throw std::runtime_error("boom"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  EXPECT_EQ(pool.Post([] { return 7; }).get(), 7);  // the worker carried on
}

TEST(ThreadPool, WorkersAreNamedAndHaveAnAlternateSignalStackAndBlockPools) {
  ThreadPool pool;
  pool.Start(2);
  Occupier busy(pool);
  busy.Release(0);
  busy.Release(1);
  std::vector<std::future<std::tuple<std::string, std::string, std::string, size_t, uint64_t>>> seen;
  for (int i = 0; i < 2; ++i) {
    seen.push_back(pool.Post([] {
      std::string tag;
      FormatThreadTag(tag);
      return std::make_tuple(std::string(GetThreadName()), KernelName(GetThreadId()), tag,
                             CurrentAltSignalStackSize(), ThreadBlockPoolCount());
    }));
  }
  for (auto& f : seen) {
    auto [name, kernel, tag, stack, blockPools] = f.get();
    EXPECT_TRUE(name == "ThreadPool-0" || name == "ThreadPool-1") << name;
    EXPECT_EQ(kernel, name);
    EXPECT_EQ(tag, "[" + name + "]");
    EXPECT_GE(stack, kAltSignalStackSize);
    // A task's scratch blocks come from its worker's own pool.
    EXPECT_GE(blockPools, 1u);
  }
}

TEST(ThreadPool, PostToWorkerRunsOnThatWorkerOnly) {
  ThreadPool pool;
  pool.Start(3);
  std::vector<std::future<std::string>> names;
  // Several rounds, so idle workers would have had the chance to steal.
  for (int round = 0; round < 4; ++round) {
    for (uint32_t i = 0; i < pool.WorkerCount(); ++i) {
      names.push_back(pool.PostToWorker(i, [] { return std::string(CurrentThreadName()); }, "Own"));
    }
  }
  pool.WakeAll();
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].get(), "ThreadPool-" + std::to_string(i % 3));
  }
  EXPECT_THROW(pool.PostToWorker(7, [] {}).get(), std::future_error);  // no such worker
  pool.Stop();
  EXPECT_THROW(pool.PostToWorker(0, [] {}).get(), std::future_error);  // stopping pool
}

// Processor time of the whole process, in milliseconds.
double ProcessCpuMs() {
  timespec now = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

TEST(ThreadPool, IdleWorkersSleepWhileABusyWorkerOwnsTheWaitingTask) {
  ThreadPool pool;
  pool.Start(3);
  Event release;
  Event running;
  std::future<void> busy = pool.PostToWorker(0, [&] {
    running.Signal();
    release.Wait();
  });
  pool.WakeAll();
  running.Wait();
  // Only worker 0 may run this one; workers 1 and 2 have nothing to do.
  std::future<int> waiting = pool.PostToWorker(0, [] { return 7; });
  pool.WakeAll();
  const double before = ProcessCpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const double used = ProcessCpuMs() - before;
  release.Signal();
  EXPECT_EQ(waiting.get(), 7);
  busy.get();
  // Two spinning workers would burn about 800 ms here; sleeping ones, next to nothing.
  EXPECT_LT(used, 200.0);
  pool.Stop();
}

TEST(ThreadPool, Partition) {
  ThreadPool pool;
  pool.Start(4);
  struct Case {
    uint64_t total, parts;
    std::vector<TaskRange> expected;
  };
  const Case cases[] = {
      {10, 4, {{0, 3}, {3, 6}, {6, 8}, {8, 10}}},
      {3, 0, {{0, 1}, {1, 2}, {2, 3}}},
      {0, 0, {}},
      {8, 2, {{0, 4}, {4, 8}}},
      {9, 9, {{0, 3}, {3, 5}, {5, 7}, {7, 9}}},
  };
  for (const Case& c : cases) EXPECT_EQ(pool.Partition(c.total, c.parts), c.expected) << c.total;
  pool.Stop();
}

// A frame's slices posted as one group: every task runs once per round, on
// the workers, and once the queues have grown to the round's tasks a round
// takes nothing from the poster's heap. A task's exception comes out of
// Wait after the others have run; a group posted into a stopped pool is
// told its tasks were dropped.
TEST(ThreadPool, AGroupsTasksRunOnceEachAndARoundAllocatesNothingOnceWarm) {
  ThreadPool pool;
  pool.Start(4);
  struct Slice {
    std::atomic<int32_t> runs{0};
    std::atomic<bool> onWorker{false};
    void operator()() {
      runs.fetch_add(1);
      if (std::string(GetThreadName()).rfind("ThreadPool-", 0) == 0) onWorker.store(true);
    }
  };
  std::vector<Slice> slices(24);
  TaskGroup group;
  test::ThreadAllocationWatch watch;
  uint64_t counted = 0;
  for (int round = 0; round < 40; ++round) {
    if (round >= 20) watch.Start();
    for (Slice& slice : slices) pool.Post(group, slice, "Slice");
    group.Wait();
    if (round >= 20) counted += watch.Stop();
  }
  for (const Slice& slice : slices) {
    EXPECT_EQ(slice.runs.load(), 40);
    EXPECT_TRUE(slice.onWorker.load());
  }
  if (test::ThreadAllocationWatch::Supported()) {
    EXPECT_EQ(counted, 0u) << "heap allocations over 20 warm rounds";
  }

  std::atomic<int32_t> ran{0};
  auto fine = [&ran] { ran.fetch_add(1); };
  auto fails = [] { throw std::runtime_error("slice failed"); };
  pool.Post(group, fine);
  pool.Post(group, fails);
  pool.Post(group, fine);
  EXPECT_THROW(group.Wait(), std::runtime_error);
  EXPECT_EQ(ran.load(), 2) << "the others ran before the failure came out";
  EXPECT_NO_THROW(group.Wait()) << "a failure is thrown once";

  pool.Stop();
  pool.Post(group, fine);
  try {
    group.Wait();
    ADD_FAILURE() << "a dropped task went unreported";
  } catch (const std::future_error& error) {
    EXPECT_EQ(error.code(), std::future_errc::broken_promise);
  }
  EXPECT_EQ(ran.load(), 2);
}

TEST(ThreadPool, SharedPoolHasOneWorkerPerHardwareThread) {
  ThreadPool& shared = ThreadPool::Get();
  EXPECT_EQ(&ThreadPool::Get(), &shared);
  EXPECT_EQ(shared.WorkerCount(), ThreadPool::HardwareWorkerCount());
  EXPECT_GE(ThreadPool::HardwareWorkerCount(), 1u);
  EXPECT_EQ(shared.Post([] { return 5; }).get(), 5);
  ThreadPool::Destroy();
  ThreadPool::Destroy();
}

TEST(Event, WaitAfterSignalReturnsAndEveryWaiterWakes) {
  Event early;
  early.Signal();
  early.Wait();
  Event event;
  std::atomic<int> woke{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] {
    event.Wait();
    woke.fetch_add(1);
  });
  event.Signal();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woke.load(), 3);
}

TEST(Barrier, TwoPartiesMeetRepeatedly) {
  Barrier barrier(2);
  std::atomic<int> stage{0};
  std::thread other([&] {
    for (int round = 0; round < 100; ++round) {
      barrier.Arrive();
      EXPECT_GE(stage.load(), round);
      barrier.Arrive();
    }
  });
  for (int round = 0; round < 100; ++round) {
    stage.store(round);
    barrier.Arrive();
    barrier.Arrive();
  }
  other.join();
}

}  // namespace
}  // namespace hlx

#if defined(HLX_PROCESS_HOOKS) && HLX_PROCESS_HOOKS
namespace hlx {
namespace {

TEST(AltSignalStack, EveryCreatedThreadGetsOneFromTheProgramsPthreadCreate) {
  size_t size = 0;
  std::thread([&] { size = CurrentAltSignalStackSize(); }).join();
  EXPECT_EQ(size, kAltSignalStackSize);
}

}  // namespace
}  // namespace hlx
#endif

namespace hlx {
namespace {

TEST(MainThread, AdoptingAThreadNamesItAndGivesItAStack) {
  std::thread([] {
    AdoptAsMainThread();
    std::string tag;
    FormatThreadTag(tag);
    EXPECT_TRUE(IsMainThread());
    EXPECT_EQ(tag, "[MAIN]");
    EXPECT_STREQ(GetThreadName(), "Main");
    EXPECT_GE(CurrentAltSignalStackSize(), kAltSignalStackSize);
  }).join();
  RecordMainThread();  // give the role back to the test's own main thread
  EXPECT_TRUE(IsMainThread());
}

}  // namespace
}  // namespace hlx
