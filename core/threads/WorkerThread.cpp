/*
 * Runs a worker's loop and the queue that feeds it. Posting threads append nodes to a linked list
 * under messageMutex_; Run takes at most one off per pass, moves its contents out and calls the
 * handler with the lock released. queuedCount_ follows the list length so the loop can test for
 * work without that mutex, while wakeMutex_ and wake_ carry posts, tick requests and stops to a
 * sleeping loop. No function here takes one of the two mutexes while holding the other.
 */
#include "core/threads/WorkerThread.h"

#include <sched.h>

#include <chrono>
#include <new>

#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

uint64_t SteadyNowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

constexpr uint64_t kNsPerMs = 1000000;

}  // namespace

WorkerThread::~WorkerThread() {
  std::lock_guard<std::mutex> lock(messageMutex_);
  while (head_ != nullptr) {
    Node* node = head_;
    head_ = node->next;
    // Destroying the node drops its holder, so the owner of a message that was never handled may
    // be destroyed here.
    ReleaseNode(node);
  }
  tail_ = nullptr;
}

WorkerThread::Node* WorkerThread::AcquireNode() {
  void* memory = nodePool_.Allocate();
  if (!nodePool_.Owns(memory)) ++heapNodes_;
  return new (memory) Node();
}

void WorkerThread::ReleaseNode(Node* node) {
  node->~Node();
  if (!nodePool_.Owns(node)) --heapNodes_;
  nodePool_.Release(node);
}

size_t WorkerThread::HeapNodesInUse() {
  std::lock_guard<std::mutex> lock(messageMutex_);
  return heapNodes_;
}

void WorkerThread::PostMessage(MessageHolder holder, WorkerMessage* message) {
  {
    std::lock_guard<std::mutex> lock(messageMutex_);
    Node* node = AcquireNode();
    node->holder = std::move(holder);
    node->message = message;
    message->queued = this;
    if (tail_ != nullptr) {
      tail_->next = node;
    } else {
      head_ = node;
    }
    tail_ = node;
    // Raised before wakeMutex_ is taken: the loop either sees the count in its test under that
    // mutex or is already waiting when notify_one runs.
    queuedCount_.fetch_add(1);
  }
  std::lock_guard<std::mutex> lock(wakeMutex_);
  wake_.notify_one();
}

void WorkerThread::PostToMainThread(MessageHolder holder, WorkerMessage* message) {
  if (registry_ != nullptr) registry_->QueueForMainThread(this, std::move(holder), message);
}

void WorkerThread::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    stop_.store(true);
    wake_.notify_all();
  }
  // Called after wakeMutex_ is released, so an override may call WakeForTick, which locks it
  // again.
  OnStopRequested();
}

void WorkerThread::WakeForTick() {
  std::lock_guard<std::mutex> lock(wakeMutex_);
  tickRequested_.store(true);
  wake_.notify_one();
}

// Sleeps until the next tick, a post, a tick request or a stop; the list is
// tested under the wake mutex so a post made just before the sleep is never
// missed.
void WorkerThread::SleepWhileIdle(uint64_t nowNs) {
  auto woken = [this] { return stop_.load() || queuedCount_.load() != 0 || tickRequested_.load(); };
  if (tickInterval_ < 0) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wake_.wait(lock, woken);
  } else if (tickInterval_ == 0 || nowNs >= nextTick_) {
    sched_yield();
  } else {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // The unsigned difference cannot wrap: this branch is reached only when nowNs is below
    // nextTick_.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(nextTick_ - nowNs);
    wake_.wait_until(lock, deadline, woken);
  }
}

void WorkerThread::Run() {
  exitRequest_.store(false);
  if (stop_.load()) return;
  do {
    uint64_t now = SteadyNowNs();
    if (queuedCount_.load() == 0 && !tickRequested_.load()) {
      SleepWhileIdle(now);
      // The time after the sleep: a sleep that reached its deadline ticks in
      // this pass rather than in one more pass after it.
      now = SteadyNowNs();
    }
    // Setting nextTick_ to now makes the test below tick in this pass. The flag is cleared first,
    // so a request that arrives later counts for the next pass.
    if (tickRequested_.exchange(false) && tickInterval_ > 0) nextTick_ = now;

    ticked_.store(false);
    if (tickInterval_ > 0 && now >= nextTick_) {
      // Counted from the actual time, not the missed deadline, so late ticks do not pile up: at a
      // 50 ms interval, a tick due at 1000 ms that runs at 1030 ms puts the next at 1080 ms.
      nextTick_ = now + static_cast<uint64_t>(tickInterval_) * kNsPerMs;
      Tick(now, static_cast<float>(static_cast<double>(now - lastTick_) * 1e-9));
      ticked_.store(true);
      lastTick_ = now;
    } else if (tickInterval_ == 0) {
      uint64_t t = SteadyNowNs();
      Tick(t, static_cast<float>(static_cast<double>(t - lastTick_) * 1e-9));
      lastTick_ = t;
      ticked_.store(true);
    }

    MessageHolder holder;
    WorkerMessage* message = nullptr;
    {
      std::lock_guard<std::mutex> lock(messageMutex_);
      if (Node* node = head_) {
        head_ = node->next;
        if (head_ == nullptr) tail_ = nullptr;
        // With the holder moved out, ReleaseNode destroys an empty one, and the owner's destructor
        // cannot run under messageMutex_.
        holder = std::move(node->holder);
        message = node->message;
        ReleaseNode(node);
        queuedCount_.fetch_sub(1);
      }
    }
    if (message != nullptr) {
      message->queued = nullptr;
      HandleMessage(message);
      holder.reset();
    }
  } while (!stop_.load());
}

}  // namespace hlx
