// A steady clock that moves only when the test (or a sleep) moves it.
#pragma once

#include <cstdint>
#include <vector>

#include "app/SteadyClock.h"

namespace hlx {

class ManualClock final : public SteadyClock {
 public:
  explicit ManualClock(uint64_t startNs = 1000000000000ull) : now_(startNs) {}

  uint64_t NowNs() override { return now_; }
  void SleepNs(uint64_t duration) override {
    sleepsNs.push_back(duration);
    now_ += duration;
  }
  void SleepMicroseconds(uint32_t duration) override {
    sleepsUs.push_back(duration);
    now_ += static_cast<uint64_t>(duration) * 1000u;
  }
  void AdvanceNs(uint64_t duration) { now_ += duration; }
  void AdvanceMs(uint64_t duration) { now_ += duration * 1000000u; }

  std::vector<uint64_t> sleepsNs;
  std::vector<uint32_t> sleepsUs;

 private:
  uint64_t now_;
};

}  // namespace hlx
