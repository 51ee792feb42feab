// ThreadPool: short, independent pieces of work on a fixed set of workers.
//
// Work-stealing: every worker owns a queue and its mutex; posts go round-robin
// over the queues; a worker takes its own tasks oldest first and, when its
// queue is empty, tries one other worker per pass without blocking and takes
// that worker's newest task that any worker may run. An idle worker sleeps
// while the only waiting tasks are other workers' own. Posting returns a future; a callable's exception
// is stored in it, and a task posted after Stop is dropped unrun so its future
// reports a broken promise.
//
// Work that is posted and waited for as one piece (a frame's slices) goes
// into a TaskGroup instead: its tasks are held by reference and counted in
// the group, so that posting them takes nothing from the heap once the
// queues have grown to the work they carry.
//
// The process has one shared pool (Get), created on first use with one worker
// per hardware thread (at least one) and destroyed by Destroy (at exit at the
// latest). Other owners may run their own instances; pools share nothing.
// The pool owns its workers and queued tasks; callers own their futures.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/containers/RingQueue.h"

namespace hlx {

struct NamedTask {
  std::function<void()> callable;
  std::string name;        // empty for anonymous posts
  int32_t tag = 1;         // carried with the task; nothing reads it
  bool stealable = true;   // only then may a worker other than the owner take it

  static NamedTask Make(std::function<void()> callable, std::string name, int32_t tag) {
    return NamedTask{std::move(callable), std::move(name), tag, true};
  }
};

class ThreadPool;

// Tasks posted together and waited for together. The poster keeps the group
// and every task posted into it alive until Wait has returned. A task's
// exception is kept (the first one) and thrown by Wait; a task the pool
// dropped unrun (posted after Stop) counts as finished and makes Wait throw
// a broken promise, as its future would.
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup();

  // Until every task posted so far has run; then throws the first failure.
  void Wait();

 private:
  friend class ThreadPool;
  void Added();
  void Finished(std::exception_ptr failure);

  std::mutex mutex_;
  std::condition_variable done_;
  int32_t pending_ = 0;       // guarded by mutex_
  std::exception_ptr failure_;  // guarded by mutex_
};

struct TaskRange {
  uint64_t first;
  uint64_t end;  // exclusive
  bool operator==(const TaskRange&) const = default;
};

class ThreadPool {
 public:
  ThreadPool() = default;
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The shared pool, started on the first call.
  static ThreadPool& Get();
  // Stops and deletes the shared pool if it exists.
  static void Destroy();
  static uint32_t HardwareWorkerCount();  // hardware threads, at least 1

  void Start(uint32_t count);  // 0 starts nothing
  void Stop();                 // runs every queued task, then joins the workers

  template <typename F>
  auto Post(F&& callable, std::string_view name = {}, int32_t tag = 1)
      -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using Result = std::invoke_result_t<std::decay_t<F>&>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(callable));
    std::future<Result> result = task->get_future();
    Enqueue(NamedTask::Make([task] { (*task)(); }, std::string(name), tag));
    return result;
  }

  // Posts a callable that the queue holds without a heap block (at most two
  // pointers, trivially copyable) and that no future waits for: the poster
  // learns of its end its own way. False when the pool dropped it unrun (a
  // pool never started or stopping).
  template <typename F>
  bool PostUnwaited(F callable, std::string_view name = {}, int32_t tag = 1) {
    static_assert(std::is_trivially_copyable_v<F> && sizeof(F) <= 2 * sizeof(void*),
                  "the queue's callable would take a heap block");
    return Enqueue(NamedTask::Make(callable, std::string(name), tag));
  }

  // Puts a task into one worker's own queue, where no other worker may take
  // it, without waking anyone: the caller posts to every worker it needs and
  // then calls WakeAll. A stopping pool (or a worker index out of range) drops
  // the task and its future reports a broken promise.
  template <typename F>
  auto PostToWorker(uint32_t worker, F&& callable, std::string_view name = {}, int32_t tag = 1)
      -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using Result = std::invoke_result_t<std::decay_t<F>&>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(callable));
    std::future<Result> result = task->get_future();
    NamedTask named = NamedTask::Make([task] { (*task)(); }, std::string(name), tag);
    named.stealable = false;
    EnqueueOwn(worker, std::move(named));
    return result;
  }
  void WakeAll();

  // Posts `task` (a callable taking no arguments, held by reference) into
  // `group`; it runs on a worker and group.Wait() waits for it.
  template <typename F>
  void Post(TaskGroup& group, F& task, std::string_view name = {}, int32_t tag = 1) {
    group.Added();
    // Two pointers: the queue's callable holds them without a heap block.
    F* callable = &task;
    TaskGroup* owner = &group;
    const bool queued = Enqueue(NamedTask::Make(
        [callable, owner] {
          std::exception_ptr failure;
          try {
            (*callable)();
          } catch (...) {
            failure = std::current_exception();
          }
          owner->Finished(failure);
        },
        std::string(name), tag));
    if (!queued) group.Finished(std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)));
  }

  // Splits [0, total) into at most `parts` ranges (0 or too many: one per worker).
  std::vector<TaskRange> Partition(uint64_t total, uint64_t parts) const;
  // The same ranges into `out` (emptied first, its storage kept).
  void Partition(uint64_t total, uint64_t parts, std::vector<TaskRange>& out) const;

  uint32_t WorkerCount() const { return static_cast<uint32_t>(workers_.size()); }
  size_t QueueLength(uint32_t worker);  // tasks waiting in one worker's queue

 private:
  struct WorkerQueue {
    std::mutex mutex;
    RingQueue<NamedTask> tasks;  // oldest first; guarded by mutex
    std::atomic<int32_t> count{0};  // tasks in this queue, read without the mutex
  };

  // False when the task was dropped (a pool never started or stopping).
  bool Enqueue(NamedTask task);
  void EnqueueOwn(uint32_t worker, NamedTask task);
  void WorkerMain(uint32_t index);

  std::atomic<bool> stop_{false};  // set once, under wakeMutex_
  std::vector<std::thread> workers_;
  std::vector<std::unique_ptr<WorkerQueue>> queues_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::atomic<int32_t> pending_{0};      // tasks held in all queues
  // Of those, the ones any worker may take. An idle worker sleeps unless its
  // own queue or this count has work: a task only its busy owner may run
  // must not keep the others spinning.
  std::atomic<int32_t> stealable_{0};
  std::atomic<uint32_t> submissions_{0}; // picks the next post's queue
};

}  // namespace hlx
