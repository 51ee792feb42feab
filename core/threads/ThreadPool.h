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
// The process has one shared pool (Get), created on first use with one worker
// per hardware thread (at least one) and destroyed by Destroy (at exit at the
// latest). Other owners may run their own instances; pools share nothing.
// The pool owns its workers and queued tasks; callers own their futures.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

  // Splits [0, total) into at most `parts` ranges (0 or too many: one per worker).
  std::vector<TaskRange> Partition(uint64_t total, uint64_t parts) const;

  uint32_t WorkerCount() const { return static_cast<uint32_t>(workers_.size()); }
  size_t QueueLength(uint32_t worker);  // tasks waiting in one worker's queue

 private:
  struct WorkerQueue {
    std::mutex mutex;
    std::deque<NamedTask> tasks;  // guarded by mutex
    std::atomic<int32_t> count{0};  // tasks in this queue, read without the mutex
  };

  void Enqueue(NamedTask task);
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
