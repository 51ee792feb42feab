// IdStateMap: one state byte per number of a range, for walkers that visit
// the range again and again until every number is dealt with (the stores'
// preparation, the manager's archive checks, the archive loaders).
//
// Bits 7-6 of a byte are the state: 0 absent, 1 check now, 2 waiting, 3 done;
// bits 5-0 count down in state 2, so that a number that is not ready is asked
// about again only every (retry + 1) tests, unless an answer came in since
// (WakeOnAnswers): then every waiting number is due at once, since polling
// on after the answer is here only delays its taker. The walker sets states; the map
// answers whether a number is due. The map owns its bytes; an index at or
// beyond the count is never due and is never written. One walker (one
// thread) at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class IdStateMap {
 public:
  static constexpr uint8_t kAbsent = 0x00;
  static constexpr uint8_t kCheckNow = 0x40;
  static constexpr uint8_t kWaiting = 0x80;
  static constexpr uint8_t kDone = 0xC0;
  static constexpr uint32_t kTicksPerSecond = 50;  // the game tick's rate (one tick every 20 ms)

  // n bytes in state 0; retry = max(2, ticksPerSecond / 10).
  explicit IdStateMap(uint32_t n, uint32_t ticksPerSecond = kTicksPerSecond);

  // Whether number i is due now; a waiting number counts down.
  bool TestAndDecrement(uint32_t i);
  // `answers` is the source's count of answers so far (the cache manager's
  // AnswersArrived): when it moved since the last call, every waiting
  // number becomes due on its next test. Call before a walk.
  void WakeOnAnswers(uint64_t answers);
  void MarkCheckNow(uint32_t i) { Set(i, static_cast<uint8_t>((Byte(i) & 0x3F) | kCheckNow)); }
  void MarkWaiting(uint32_t i) { Set(i, static_cast<uint8_t>(kWaiting | (retry_ & 0x3F))); }
  void MarkDone(uint32_t i) { Set(i, static_cast<uint8_t>(Byte(i) | kDone)); }
  uint8_t State(uint32_t i) const { return static_cast<uint8_t>(Byte(i) >> 6); }
  bool IsDone(uint32_t i) const { return State(i) == 3; }
  uint8_t Byte(uint32_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
  void SetByte(uint32_t i, uint8_t value) { Set(i, value); }
  uint32_t Count() const { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t Retry() const { return retry_; }

 private:
  void Set(uint32_t i, uint8_t value) {
    if (i < bytes_.size()) bytes_[i] = value;
  }

  std::vector<uint8_t> bytes_;
  uint32_t retry_;
  uint64_t answersSeen_ = 0;
};

}  // namespace hlx
