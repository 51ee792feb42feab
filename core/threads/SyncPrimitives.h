// Two small synchronisation primitives used with pool work and by the render
// thread.
//
// Event: a one-shot flag. Signal sets it and wakes every waiter; Wait returns
// once it is set. There is no reset: an Event serves one occasion.
// Barrier: a reusable barrier for a fixed number of parties; each generation
// releases its parties together and the next generation starts at once.
// Both are safe for any number of threads; each owns its mutex and condition.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hlx {

class Event {
 public:
  void Signal();
  void Wait();
  bool IsSignaled();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool flag_ = false;  // guarded by mutex_
};

class Barrier {
 public:
  explicit Barrier(uint64_t threshold) : threshold_(threshold), remaining_(threshold) {}
  void Arrive();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  const uint64_t threshold_;
  uint64_t remaining_;       // guarded by mutex_
  uint64_t generation_ = 0;  // guarded by mutex_
};

}  // namespace hlx
