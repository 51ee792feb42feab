#include "app/SteadyClock.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "core/threads/MainThreadWake.h"

namespace hlx {
namespace {

class SystemSteadyClock final : public SteadyClock {
 public:
  uint64_t NowNs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

  void SleepNs(uint64_t duration) override {
    timespec request;
    request.tv_sec = static_cast<time_t>(duration / 1000000000u);
    request.tv_nsec = static_cast<long>(duration % 1000000000u);
    timespec remaining;
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
  }

  void SleepMicroseconds(uint32_t duration) override { usleep(duration); }

  bool SleepNsOrWake(uint64_t duration, uint64_t seenWakes) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(duration);
    return MainThreadWake::Get().WaitUntil(seenWakes, deadline);
  }
};

}  // namespace

SteadyClock& SteadyClock::System() {
  static SystemSteadyClock clock;
  return clock;
}

}  // namespace hlx
