// SteadyClock: the monotonic time source of the frame loop, and its sleeps.
//
// The application reads time and sleeps only through its clock, so the frame
// pacing and the tick count can be driven by a clock that a test advances by
// hand. The process-wide system clock is a static object; an application only
// points at the clock it was given and never owns it.
#pragma once

#include <cstdint>

namespace hlx {

class SteadyClock {
 public:
  virtual ~SteadyClock() = default;
  virtual uint64_t NowNs() = 0;
  // Sleeps the whole duration (restarted when a signal interrupts it).
  virtual void SleepNs(uint64_t duration) = 0;
  // The idle sleep of the ticks-only loop.
  virtual void SleepMicroseconds(uint32_t duration) = 0;
  // Sleeps at most `duration`, ending early once a worker has handed the
  // main thread an answer since its wake count (MainThreadWake) was
  // `seenWakes`; answers whether it ended early. A clock that a test drives
  // by hand sleeps the whole duration and answers false.
  virtual bool SleepNsOrWake(uint64_t duration, uint64_t seenWakes) {
    (void)seenWakes;
    SleepNs(duration);
    return false;
  }

  uint64_t NowMs() { return NowNs() / 1000000u; }

  // std::chrono::steady_clock, nanosleep and usleep.
  static SteadyClock& System();
};

}  // namespace hlx
