/*
 * Checks that a wait on the shared wake counter ends when the count moves past the value the
 * caller saw, and otherwise runs to its deadline.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/threads/MainThreadWake.h"

namespace hlx {
namespace {

TEST(MainThreadWake, AWaitEndsWhenAnotherThreadNotifies) {
  MainThreadWake& wake = MainThreadWake::Get();
  // Read before the worker starts, so a Notify that lands before the wait begins still counts as a
  // move.
  const uint64_t seen = wake.Count();
  std::thread worker([&wake] { wake.Notify(); });
  // Far beyond any scheduling delay: only a missed notification reaches it.
  const bool moved = wake.WaitUntil(seen, std::chrono::steady_clock::now() + std::chrono::seconds(30));
  worker.join();
  EXPECT_TRUE(moved);
  EXPECT_GT(wake.Count(), seen);
}

TEST(MainThreadWake, ACountAlreadyMovedEndsTheWaitAtOnceAndNoNotifyLetsTheDeadlinePass) {
  MainThreadWake& wake = MainThreadWake::Get();
  const uint64_t before = wake.Count();
  wake.Notify();
  EXPECT_TRUE(wake.WaitUntil(before, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  EXPECT_FALSE(wake.WaitUntil(wake.Count(), std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace hlx
