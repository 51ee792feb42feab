// SpinMutex: exclusion between threads, try_lock while held, and use with
// the standard lock guards.
#include "core/threads/SpinMutex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace hlx {
namespace {

TEST(SpinMutex, ThreadsUpdatingUnderItLoseNothing) {
  SpinMutex mutex;
  uint64_t counter = 0;  // guarded by mutex
  uint64_t pairs = 0;    // guarded by mutex: always counter / 2 when the lock is free
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<SpinMutex> guard(mutex);
        counter += 2;
        ++pairs;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, uint64_t{2} * kThreads * kRounds);
  EXPECT_EQ(pairs, uint64_t{kThreads} * kRounds);
}

TEST(SpinMutex, TryLockFailsWhileHeldAndSucceedsAfter) {
  SpinMutex mutex;
  ASSERT_TRUE(mutex.try_lock());
  bool otherGot = true;
  std::thread other([&] { otherGot = mutex.try_lock(); });
  other.join();
  EXPECT_FALSE(otherGot);
  mutex.unlock();
  std::unique_lock<SpinMutex> lock(mutex, std::try_to_lock);
  EXPECT_TRUE(lock.owns_lock());
}

}  // namespace
}  // namespace hlx
