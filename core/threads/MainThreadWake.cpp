#include "core/threads/MainThreadWake.h"

namespace hlx {

MainThreadWake& MainThreadWake::Get() {
  static MainThreadWake wake;
  return wake;
}

void MainThreadWake::Notify() {
  {
    // Counted under the lock, so a waiter between its test and its sleep
    // cannot miss the change.
    std::lock_guard<std::mutex> lock(mutex_);
    count_.fetch_add(1, std::memory_order_acq_rel);
  }
  condition_.notify_all();
}

bool MainThreadWake::WaitUntil(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return condition_.wait_until(lock, deadline, [this, seen] { return Count() != seen; });
}

}  // namespace hlx
