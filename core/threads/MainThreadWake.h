// MainThreadWake: how a worker tells the main thread that it has handed it
// an answer (a disk-store read, an update-server reply, a worker message), so
// that a main thread waiting for its next frame can take the answer at once
// instead of at the next game tick.
//
// One process-wide object. Notify only counts and wakes; it never runs the
// main thread's work. The main thread remembers the count it has served
// (Count) and waits with WaitUntil, which returns as soon as the count moved
// past it or the deadline came. Any thread may Notify; WaitUntil belongs to
// the main thread (any one waiter). The mutex `mutex_` guards nothing but the
// condition's wake-up; the count itself is atomic.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hlx {

class MainThreadWake {
 public:
  static MainThreadWake& Get();

  // An answer is ready for the main thread (any thread).
  void Notify();
  // Answers handed over so far.
  uint64_t Count() const { return count_.load(std::memory_order_acquire); }
  // Waits until the count differs from `seen` or `deadline` passes; answers
  // whether it moved.
  bool WaitUntil(uint64_t seen, std::chrono::steady_clock::time_point deadline);

 private:
  std::atomic<uint64_t> count_{0};
  std::mutex mutex_;
  std::condition_variable condition_;
};

}  // namespace hlx
