#include "core/threads/ThreadPool.h"

#include <cstdio>
#include <cstdlib>

#include "core/crash/AltSignalStack.h"
#include "core/memory/BlockAllocator.h"
#include "core/threads/ThreadIdentity.h"

namespace hlx {
namespace {

std::mutex gSharedPoolMutex;
std::atomic<ThreadPool*> gSharedPool{nullptr};
// Small blocks a task takes for its own scratch come from its worker's first
// pool, as on every other worker thread, instead of the shared allocator.
constexpr uint64_t kPoolWorkerBlocks = 16;

}  // namespace

ThreadPool::~ThreadPool() { Stop(); }

TaskGroup::~TaskGroup() {
  // A group must outlive its tasks: one still queued would finish into freed memory.
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
}

void TaskGroup::Wait() {
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    std::swap(failure, failure_);
  }
  if (failure) std::rethrow_exception(failure);
}

void TaskGroup::Added() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++pending_;
}

void TaskGroup::Finished(std::exception_ptr failure) {
  // Notified under the lock: the waiter may destroy the group as soon as it
  // can take the lock again.
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure && !failure_) failure_ = std::move(failure);
  if (--pending_ == 0) done_.notify_all();
}

uint32_t ThreadPool::HardwareWorkerCount() {
  unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

ThreadPool& ThreadPool::Get() {
  ThreadPool* pool = gSharedPool.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  std::lock_guard<std::mutex> lock(gSharedPoolMutex);
  pool = gSharedPool.load(std::memory_order_relaxed);
  if (pool == nullptr) {
    static bool exitHandlerRegistered = false;
    if (!exitHandlerRegistered) {
      exitHandlerRegistered = true;
      std::atexit(&ThreadPool::Destroy);
    }
    pool = new ThreadPool();
    pool->Start(HardwareWorkerCount());
    gSharedPool.store(pool, std::memory_order_release);
  }
  return *pool;
}

void ThreadPool::Destroy() {
  ThreadPool* pool;
  {
    std::lock_guard<std::mutex> lock(gSharedPoolMutex);
    pool = gSharedPool.exchange(nullptr, std::memory_order_acq_rel);
  }
  delete pool;
}

void ThreadPool::Start(uint32_t count) {
  workers_.reserve(count);
  pending_.store(0);
  for (uint32_t i = 0; i < count; ++i) queues_.push_back(std::make_unique<WorkerQueue>());
  for (uint32_t i = 0; i < count; ++i) workers_.emplace_back(&ThreadPool::WorkerMain, this, i);
}

void ThreadPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    stop_.store(true);
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
  // The queues stay (empty) until the pool is destroyed, so a late post still
  // finds its queue, sees the stop flag and drops its task.
}

size_t ThreadPool::QueueLength(uint32_t worker) {
  WorkerQueue& queue = *queues_[worker];
  std::lock_guard<std::mutex> lock(queue.mutex);
  return queue.tasks.size();
}

bool ThreadPool::Enqueue(NamedTask task) {
  if (queues_.empty()) return false;  // never started: dropped, its future reports a broken promise
  uint32_t target = submissions_.fetch_add(1) % static_cast<uint32_t>(queues_.size());
  WorkerQueue& queue = *queues_[target];
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (stop_.load()) return false;  // dropped unrun: its future reports a broken promise
    const bool stealable = task.stealable;
    queue.tasks.push_back(std::move(task));
    queue.count.fetch_add(1);
    if (stealable) stealable_.fetch_add(1);
    pending_.fetch_add(1);
  }
  // Under the wake mutex, so a worker that has just seen no work and is about
  // to sleep cannot miss this post.
  std::lock_guard<std::mutex> lock(wakeMutex_);
  wake_.notify_one();
  return true;
}

void ThreadPool::EnqueueOwn(uint32_t worker, NamedTask task) {
  if (worker >= queues_.size()) return;  // dropped: its future reports a broken promise
  WorkerQueue& queue = *queues_[worker];
  std::lock_guard<std::mutex> lock(queue.mutex);
  if (stop_.load()) return;
  const bool stealable = task.stealable;
  queue.tasks.push_back(std::move(task));
  queue.count.fetch_add(1);
  if (stealable) stealable_.fetch_add(1);
  pending_.fetch_add(1);
}

void ThreadPool::WakeAll() {
  std::lock_guard<std::mutex> lock(wakeMutex_);
  wake_.notify_all();
}

void ThreadPool::WorkerMain(uint32_t index) {
  char name[32];
  std::snprintf(name, sizeof(name), "ThreadPool-%u", index);
  NameCurrentThread(name);
  EnsureAltSignalStack();
  InitThreadBlockPools(kPoolWorkerBlocks, 0);

  const uint32_t count = static_cast<uint32_t>(queues_.size());
  uint32_t stealCursor = 0;
  WorkerQueue& own = *queues_[index];
  auto hasWork = [this, &own] { return own.count.load() != 0 || stealable_.load() != 0; };
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      wake_.wait(lock, [this, &hasWork] { return stop_.load() || hasWork(); });
    }
    // Another worker's own tasks are its owner's to run, even when stopping.
    if (!hasWork()) {
      if (stop_.load()) return;
      continue;
    }

    NamedTask task;
    bool taken = false;
    {
      std::lock_guard<std::mutex> ownLock(own.mutex);
      if (!own.tasks.empty()) {
        task = own.tasks.pop_front();
        own.count.fetch_sub(1);
        if (task.stealable) stealable_.fetch_sub(1);
        pending_.fetch_sub(1);
        taken = true;
      } else {
        uint32_t victim = stealCursor;
        stealCursor = (victim + 1) % count;
        if (victim != index) {
          WorkerQueue& other = *queues_[victim];
          std::unique_lock<std::mutex> otherLock(other.mutex, std::try_to_lock);
          if (otherLock.owns_lock()) {
            // The newest task the owner does not keep to itself: a task only
            // its owner may run never blocks the stealable ones before it.
            for (size_t i = other.tasks.size(); i-- > 0;) {
              if (!other.tasks[i].stealable) continue;
              task = other.tasks.take(i);
              other.count.fetch_sub(1);
              stealable_.fetch_sub(1);
              pending_.fetch_sub(1);
              taken = true;
              break;
            }
          }
        }
      }
    }
    if (taken) task.callable();
  }
}

std::vector<TaskRange> ThreadPool::Partition(uint64_t total, uint64_t parts) const {
  std::vector<TaskRange> ranges;
  Partition(total, parts, ranges);
  return ranges;
}

void ThreadPool::Partition(uint64_t total, uint64_t parts, std::vector<TaskRange>& ranges) const {
  ranges.clear();
  uint64_t n = parts;
  if (n == 0 || n >= workers_.size()) n = workers_.size();
  if (total == 0 || n == 0) return;
  uint64_t q = total / n;
  uint64_t r = total % n;
  uint64_t first = 0;
  for (;;) {
    uint64_t end = first + std::min(q, total - first) + (r > 0 ? 1 : 0);
    ranges.push_back({first, end});
    if (r > 0) --r;
    if (end == total) break;
    first = end;
  }
}

}  // namespace hlx
