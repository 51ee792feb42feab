// SpinMutex: a mutex for critical sections of a few stores (slot and free
// list bookkeeping taken by every thread many times per job), where parking
// a waiter in the kernel costs far more than the section it waits for.
//
// A waiter spins on a read of the flag (pausing between reads), and after
// kSpinsBeforeYield reads gives its processor away between reads, so a holder
// switched out on a busy machine is not starved by its waiters. Meets the
// standard Lockable requirements (lock, try_lock, unlock) for std::lock_guard.
// Not recursive, no fairness. Constant-initialised: usable from the first
// static initialiser on. The lock and unlock are acquire and release
// operations, so what one holder wrote the next holder sees.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace hlx {

class SpinMutex {
 public:
  static constexpr uint32_t kSpinsBeforeYield = 256;

  constexpr SpinMutex() = default;
  SpinMutex(const SpinMutex&) = delete;
  SpinMutex& operator=(const SpinMutex&) = delete;

  void lock() {
    uint32_t spins = 0;
    while (locked_.exchange(true, std::memory_order_acquire)) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (spins < kSpinsBeforeYield) {
          ++spins;
          Pause();
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  bool try_lock() {
    return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

  // The pause between looks at a contended word, for other spinning waits too.
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace hlx
