/*
 * Runs the countdown that spaces out repeated checks of waiting numbers, and cuts it short when
 * answers arrive.
 */
#include "definitions/stores/IdStateMap.h"

#include <algorithm>

namespace hlx {

IdStateMap::IdStateMap(uint32_t n, uint32_t ticksPerSecond) : bytes_(n, 0), retry_(std::max(2u, ticksPerSecond / 10)) {}

bool IdStateMap::TestAndDecrement(uint32_t i) {
  if (i >= bytes_.size()) return false;
  uint8_t& b = bytes_[i];
  if (b < 0x40) return false;
  // Stays due on every test until the walker sets another state.
  if (b < 0x80) return true;
  if (b >= 0xC0) return false;
  const uint8_t countdown = b & 0x3F;
  if (countdown != 0) {
    b = static_cast<uint8_t>(kWaiting | (countdown - 1));
    return false;
  }
  // With retry 5, five tests answer false and the sixth true, then the countdown restarts.
  b = static_cast<uint8_t>(kWaiting | (retry_ & 0x3F));
  return true;
}

void IdStateMap::WakeOnAnswers(uint64_t answers) {
  if (answers == answersSeen_) return;
  answersSeen_ = answers;
  for (uint8_t& b : bytes_) {
    if ((b & 0xC0) == kWaiting) b = kWaiting;  // countdown 0: due on the next test
  }
}

}  // namespace hlx
