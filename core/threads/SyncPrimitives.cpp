/*
 * Both waits test their condition under the mutex, so a signal that came first or a spurious
 * wake-up is handled.
 */
#include "core/threads/SyncPrimitives.h"

namespace hlx {

void Event::Signal() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flag_ = true;
  }
  condition_.notify_all();
}

void Event::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [this] { return flag_; });
}

bool Event::IsSignaled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return flag_;
}

void Barrier::Arrive() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (--remaining_ == 0) {
    // Waiters compare generations because remaining_ is already back at threshold_ when they wake.
    ++generation_;
    remaining_ = threshold_;
    lock.unlock();
    condition_.notify_all();
    return;
  }
  uint64_t generation = generation_;
  condition_.wait(lock, [&] { return generation_ != generation; });
}

}  // namespace hlx
