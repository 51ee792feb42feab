/*
 * Runs each worker on its own thread and brings its messages and its end back to the main thread.
 * StartThread files the worker in running_, and ThreadBody calls Run until a stop or exit request,
 * then lists the worker in finished_. CollectFinished later joins that thread, calls OnFinished
 * and drops the running entry, while StopThread and StopAll join without calling OnFinished.
 * Messages take a separate path: QueueForMainThread appends and wakes, and
 * DeliverMainThreadMessages hands them out in order.
 */
#include "core/threads/WorkerRegistry.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/crash/AltSignalStack.h"
#include "core/memory/BlockAllocator.h"
#include "core/threads/MainThreadWake.h"
#include "core/threads/ThreadIdentity.h"

namespace hlx {
namespace {

constexpr size_t kReservedEntries = 16;
constexpr int kRealTimePriority = 1;
constexpr uint64_t kWorkerBlockPoolBlocks = 16;

}  // namespace

WorkerRegistry::WorkerRegistry() {
  roles_.reserve(kReservedEntries);
  running_.reserve(kReservedEntries);
  finished_.reserve(kReservedEntries);
}

WorkerRegistry::~WorkerRegistry() { StopAll(); }

WorkerRegistry& WorkerRegistry::Get() {
  // Constructed once, thread-safely; destroyed at process exit.
  static WorkerRegistry registry;
  return registry;
}

bool WorkerRegistry::Register(std::string_view name, Factory factory) {
  auto at = std::lower_bound(roles_.begin(), roles_.end(), name,
                             [](const auto& role, std::string_view n) { return role.first < n; });
  // The search gives the first name not less than the new one: with roles a and c, registering b
  // finds c and inserts before it, which keeps the order FindRole relies on.
  if (at != roles_.end() && at->first == name) {
    at->second = std::move(factory);
  } else {
    roles_.emplace(at, std::string(name), std::move(factory));
  }
  return true;
}

std::vector<std::string> WorkerRegistry::RoleNames() {
  std::vector<std::string> names;
  for (const auto& role : roles_) names.push_back(role.first);
  return names;
}

WorkerRegistry::Factory WorkerRegistry::FindRole(std::string_view name) {
  auto at = std::lower_bound(roles_.begin(), roles_.end(), name,
                             [](const auto& role, std::string_view n) { return role.first < n; });
  // An unknown name yields an empty Factory, which the caller must test, since calling an empty
  // std::function throws.
  return at != roles_.end() && at->first == name ? at->second : Factory();
}

size_t WorkerRegistry::RunningCount() {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  return running_.size();
}

bool WorkerRegistry::StartThread(std::string_view name, std::shared_ptr<WorkerThread> worker) {
  worker->name_ = std::string(name);
  worker->finished_.store(false);
  worker->registry_ = this;

  // The thread holds its own shared_ptr to the worker, so the worker outlives Run even when its
  // running_ entry is erased first, as StopThread does.
  auto thread = std::make_shared<std::thread>(&WorkerRegistry::ThreadBody, this, worker,
                                              worker->name_);
  if (worker->realTimePriority_ == 1) {
    // Without the privilege this fails and the thread keeps the normal policy.
    sched_param param = {};
    param.sched_priority = kRealTimePriority;
    pthread_setschedparam(thread->native_handle(), SCHED_FIFO, &param);
  }
  uint64_t id = static_cast<uint64_t>(thread->native_handle());
  worker->thread_ = thread;
  worker->nativeThreadId_ = id;

  std::lock_guard<std::mutex> lock(threadsMutex_);
  auto at = std::lower_bound(running_.begin(), running_.end(), id,
                             [](const auto& entry, uint64_t key) { return entry.first < key; });
  if (at != running_.end() && at->first == id) {
    at->second = std::move(worker);
  } else {
    running_.emplace(at, id, std::move(worker));
  }
  return true;
}

void WorkerRegistry::ThreadBody(std::shared_ptr<WorkerThread> worker, std::string name) {
  worker->started_.store(true);
  NameCurrentThread(name.c_str());
  EnsureAltSignalStack();
  InitThreadBlockPools(kWorkerBlockPoolBlocks, 0);
  // A Run that returns without a request is called again. The stop flag is read before each Run
  // and the exit request after it, so a stop set early skips Run altogether.
  while (!worker->stop_.load()) {
    worker->Run();
    if (worker->exitRequest_.load()) break;
  }
  ReportBlockPools();
  std::lock_guard<std::mutex> lock(finishedMutex_);
  finished_.push_back(worker);
  worker->finished_.store(true);
}

void WorkerRegistry::QueueForMainThread(WorkerThread* target, MessageHolder holder,
                                        WorkerMessage* message) {
  {
    std::lock_guard<std::mutex> lock(mainMessagesMutex_);
    message->queued = target;
    mainMessages_.push_back({target, std::move(holder), message});
  }
  MainThreadWake::Get().Notify();
}

void WorkerRegistry::DeliverMainThreadMessages() {
  std::lock_guard<std::mutex> lock(mainMessagesMutex_);
  while (!mainMessages_.empty()) {
    // Taken off the queue before the handler runs; the local entry keeps the holder until the
    // handler has returned. The mutex is not recursive, so a handler must not call
    // QueueForMainThread itself.
    MainThreadMessage entry = std::move(mainMessages_.front());
    mainMessages_.pop_front();
    entry.message->queued = nullptr;
    entry.target->HandleOnMainThread(entry.message);
  }
}

void WorkerRegistry::CollectFinished() {
  std::vector<std::shared_ptr<WorkerThread>> finished;
  {
    std::lock_guard<std::mutex> lock(finishedMutex_);
    // Most ticks nothing finished: the list keeps its room then.
    if (finished_.empty()) return;
    finished.swap(finished_);
    finished_.reserve(kReservedEntries);
  }
  for (const std::shared_ptr<WorkerThread>& worker : finished) {
    // Joined, never detached: the thread's exit (its thread-local
    // destructors) must be over before the process may tear down what they
    // use. It has listed itself as its last act, so the join is short; the
    // list's lock is not held meanwhile, since the thread leaves it only on
    // its way out.
    if (worker->thread_ != nullptr && worker->thread_->joinable()) worker->thread_->join();
    worker->thread_.reset();
    worker->OnFinished();
    std::lock_guard<std::mutex> threadsLock(threadsMutex_);
    uint64_t id = worker->nativeThreadId_;
    auto at = std::lower_bound(running_.begin(), running_.end(), id,
                               [](const auto& entry, uint64_t key) { return entry.first < key; });
    if (at != running_.end() && at->first == id) running_.erase(at);
  }
}

void WorkerRegistry::StopThread(const std::shared_ptr<WorkerThread>& worker) {
  if (worker == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    auto at = std::find_if(running_.begin(), running_.end(),
                           [&worker](const auto& entry) { return entry.second == worker; });
    if (at != running_.end()) running_.erase(at);
  }
  worker->RequestStop();
  if (worker->thread_ != nullptr) {
    if (worker->thread_->joinable()) worker->thread_->join();
    worker->thread_.reset();
  }
  // The ending thread listed the worker here, so removing it after the join keeps CollectFinished
  // from calling OnFinished for it. The lock must wait for the join because ThreadBody needs it to
  // end.
  std::lock_guard<std::mutex> lock(finishedMutex_);
  auto done = std::find(finished_.begin(), finished_.end(), worker);
  if (done != finished_.end()) finished_.erase(done);
}

void WorkerRegistry::StopAll() {
  {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    while (!running_.empty()) {
      std::shared_ptr<WorkerThread> worker = std::move(running_.front().second);
      running_.erase(running_.begin());
      // Each worker is joined before the next is asked to stop, so their stopping times add up. An
      // ending ThreadBody takes finishedMutex_, not threadsMutex_, so it can end while this lock
      // is held.
      worker->RequestStop();
      if (worker->thread_ != nullptr) {
        if (worker->thread_->joinable()) worker->thread_->join();
        worker->thread_.reset();
      }
    }
  }
  roles_.clear();
  {
    std::lock_guard<std::mutex> lock(finishedMutex_);
    finished_.clear();
  }
  // Messages still queued are dropped undelivered. Workers can add them until they are joined, so
  // this follows the joins.
  std::lock_guard<std::mutex> lock(mainMessagesMutex_);
  mainMessages_.clear();
}

}  // namespace hlx
