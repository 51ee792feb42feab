// The id state map's states and countdown.
#include <gtest/gtest.h>

#include <string>

#include "definitions/stores/IdStateMap.h"

namespace hlx {
namespace {

TEST(IdStateMap, RetryCountFromTheTickRate) {
  const struct {
    uint32_t ticksPerSecond, retry;
  } cases[] = {{0, 2}, {29, 2}, {30, 3}, {50, 5}};
  for (const auto& c : cases) EXPECT_EQ(IdStateMap(1, c.ticksPerSecond).Retry(), c.retry) << c.ticksPerSecond;
}

TEST(IdStateMap, TestSequences) {
  const struct {
    uint8_t byte;
    uint32_t ticksPerSecond;
    const char* answers;  // one letter per test: t(rue) or f(alse)
  } cases[] = {
      {0x00, 50, "fff"},          // absent
      {0x40, 50, "tttt"},         // check now stays check now
      {0x80, 20, "tfftfft"},      // retry 2: due at tests 1, 4, 7
      {0x83, 50, "ffft"},         // counts down through 0x82, 0x81, 0x80
      {0x80, 50, "tffffftfffff"},  // retry 5: due at 1, 7, 13
      {0xC0, 50, "fff"},          // done
      {0xFF, 50, "fff"},
  };
  for (const auto& c : cases) {
    IdStateMap map(3, c.ticksPerSecond);
    map.SetByte(1, c.byte);
    std::string got;
    for (size_t i = 0; c.answers[i] != 0; ++i) got += map.TestAndDecrement(1) ? 't' : 'f';
    EXPECT_EQ(got, c.answers) << int(c.byte);
    if (c.byte >= 0xC0) {
      EXPECT_EQ(map.Byte(1), c.byte);
    }
  }
}

TEST(IdStateMap, AnAnswerMakesEveryWaitingNumberDueAtOnce) {
  IdStateMap map(4);
  map.MarkWaiting(0);
  map.MarkWaiting(1);
  map.MarkDone(2);
  map.MarkCheckNow(3);
  map.WakeOnAnswers(7);
  EXPECT_TRUE(map.TestAndDecrement(0));  // not five tests later
  EXPECT_TRUE(map.TestAndDecrement(1));
  EXPECT_TRUE(map.IsDone(2));            // other states are kept
  EXPECT_EQ(map.Byte(3), IdStateMap::kCheckNow);
  // No new answer: the countdown runs as before.
  map.WakeOnAnswers(7);
  std::string got;
  for (int i = 0; i < 6; ++i) got += map.TestAndDecrement(0) ? 't' : 'f';
  EXPECT_EQ(got, "ffffft");
  map.MarkWaiting(0);
  map.WakeOnAnswers(8);
  EXPECT_TRUE(map.TestAndDecrement(0));
}

TEST(IdStateMap, WalkerMarksAndBounds) {
  IdStateMap map(2);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_FALSE(map.TestAndDecrement(i));
  map.SetByte(0, 0x05);
  map.MarkCheckNow(0);
  EXPECT_EQ(map.Byte(0), 0x45);  // the low bits are kept
  map.MarkWaiting(0);
  EXPECT_EQ(map.Byte(0), 0x85);
  map.MarkDone(0);
  EXPECT_TRUE(map.IsDone(0));
  // Out of range: never due, never written.
  map.MarkCheckNow(7);
  EXPECT_FALSE(map.TestAndDecrement(7));
  EXPECT_EQ(map.Byte(7), 0);
  EXPECT_EQ(IdStateMap(0).Count(), 0u);
}

}  // namespace
}  // namespace hlx
