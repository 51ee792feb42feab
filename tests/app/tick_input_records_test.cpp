#include <gtest/gtest.h>

#include "app/input/TickInputRecords.h"
#include "app/tick/ValueFormatter.h"

namespace hlx {
namespace {

// The queue keeps the ring discipline of the input records: at most 49
// entries, the oldest dropped when a 50th comes, and the read position only
// moves while there is something to take.
TEST(TickInputRecords, TheQueueAdvancesOneEntryPerCallAndWraps) {
  struct Case {
    const char* name;
    int posts;
    int advances;
    uint32_t count;
  };
  const Case cases[] = {
      {"empty stays empty", 0, 3, 0},        {"one taken", 1, 1, 0},
      {"two of three taken", 3, 2, 1},       {"full ring holds 49", 60, 0, 49},
      {"full ring, 10 taken", 60, 10, 39},   {"more taken than posted", 5, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickInputRecords records;
    for (int i = 0; i < c.posts; ++i) records.Post();
    for (int i = 0; i < c.advances; ++i) records.AdvanceQueue();
    EXPECT_EQ(records.QueueCount(), c.count);
    EXPECT_EQ(records.QueueEmpty(), c.count == 0);
    EXPECT_LT(records.readPosition, TickInputRecords::kQueueSize);
    EXPECT_LT(records.writePosition, TickInputRecords::kQueueSize);
  }
}

TEST(TickInputRecords, TheReadPositionWrapsFrom49To0) {
  TickInputRecords records;
  records.readPosition = 49;
  records.writePosition = 2;
  records.AdvanceQueue();
  EXPECT_EQ(records.readPosition, 0u);
  EXPECT_EQ(records.QueueCount(), 2u);
}

TEST(TickInputRecords, OutOfRangeKeysWereNeverHeld) {
  TickInputRecords records;
  records.previous.keys.fill(1);
  EXPECT_FALSE(records.HeldLastTick(0));
  EXPECT_FALSE(records.HeldLastTick(-1));
  EXPECT_FALSE(records.HeldLastTick(kGameKeyCodeCount));
  EXPECT_TRUE(records.HeldLastTick(kGameKeyCodeCount - 1));
}

// Without loaded definitions the named kinds answer the empty definition's
// empty text, and every other type the decimal value.
TEST(FormatVariableValue, WithoutDefinitionsNamesAreEmptyAndNumbersDecimal) {
  struct Case {
    int32_t type;
    std::vector<int32_t> extras;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, {5}, 3, ""}, {4, {5}, 3, ""}, {9, {}, 3, ""}, {1, {}, 7, ""},
      {10, {}, 7, ""}, {3, {}, 12345, "12345"}, {2, {}, -1, "-1"}, {16, {1, 2}, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(FormatVariableValue(nullptr, c.type, c.extras, c.value), c.text);
  }
}

}  // namespace
}  // namespace hlx
