#include "core/containers/SmallContainers.h"

#include "core/buffer/ByteBuffer.h"
#include "core/containers/ByteList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace hlx {
namespace {

TEST(UniquePointerList, AddsDistinctPointersUpToItsCapacity) {
  int a = 0, b = 0, c = 0;
  UniquePointerList list;
  AddUnique(list, &a);  // no capacity reserved: nothing is added
  EXPECT_EQ(list.size(), 0u);
  ASSERT_TRUE(list.Reserve(2));
  AddUnique(list, &a);
  AddUnique(list, nullptr);
  AddUnique(list, &a);
  AddUnique(list, &b);
  AddUnique(list, &c);  // full
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.begin()[0], &a);
  EXPECT_EQ(list.begin()[1], &b);
}

TEST(FloatTween, NewTargetStartsFromTheCurrentValue) {
  FloatTween tween;
  tween.SetTarget(1.0f, 200, 1000);  // from 0 at 1000 to 1 at 1200
  EXPECT_FLOAT_EQ(tween.Value(999), 0.0f);
  EXPECT_FLOAT_EQ(tween.Value(1050), 0.25f);
  tween.SetTarget(0.0f, 100, 1100);  // half-way
  EXPECT_FLOAT_EQ(tween.startValue, 0.5f);
  EXPECT_EQ(tween.startTime, 1100u);
  EXPECT_EQ(tween.endTime, 1200u);
  EXPECT_FLOAT_EQ(tween.Value(1150), 0.25f);
  EXPECT_FLOAT_EQ(tween.Value(5000), 0.0f);
}

TEST(Coord, Unpack) {
  struct Case {
    int32_t packed;
    int32_t level, y, x;
  };
  const Case cases[] = {
      {(1 << 28) + (256 << 14) + 1, 1, 256, 1},
      {-1, -1, 0, 0},
      {0, 0, 0, 0},
      {(3 << 28) + (0x3fff << 14) + 0x3fff, 3, 0x3fff, 0x3fff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    const Coord::Unpacked u = Coord::Unpack(c.packed);
    EXPECT_EQ(u.level, c.level);
    EXPECT_EQ(u.y, c.y);
    EXPECT_EQ(u.x, c.x);
  }
}

TEST(Int3Less, FirstSignedThenUnsigned) {
  struct Case {
    Int3 a, b;
    bool less;
  };
  const Case cases[] = {
      {{-1, 0, 0}, {0, 0, 0}, true},
      {{0, -1, 0}, {0, 1, 0}, false},  // 4294967295 as unsigned
      {{0, 1, -1}, {0, 1, 2}, false},
      {{0, 1, 2}, {0, 1, 3}, true},
      {{5, 5, 5}, {5, 5, 5}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Int3Less(c.a, c.b), c.less);
}

struct FakeHandle {
  int64_t key;
  uint64_t unused;
  void* target;
  int32_t other;
  int32_t subIndex;
};

TEST(IsHandleValid, NeedsTargetSubIndexAndKey) {
  int target = 0;
  EXPECT_TRUE(IsHandleValid(FakeHandle{1, 0, &target, 0, 0}));
  EXPECT_FALSE(IsHandleValid(FakeHandle{1, 0, nullptr, 0, 0}));
  EXPECT_FALSE(IsHandleValid(FakeHandle{1, 0, &target, 0, -1}));
  EXPECT_FALSE(IsHandleValid(FakeHandle{-1, 0, &target, 0, 0}));
}

TEST(CompareNoCase, Cases) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  const Case cases[] = {
      {"Hello", "hELLO", 0}, {"abc", "ABCD", -1}, {"ABCD", "abc", 1},
      {"abd", "ABC", 1},     {"", "", 0},         {"a", "B", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareNoCase(c.a, c.a + std::strlen(c.a), c.b, c.b + std::strlen(c.b)), c.result);
  }
}

TEST(FormatLocalTime, FormatsTheLocalTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  String text;
  // 2021-03-04 05:06:07 UTC
  FormatLocalTime(text, 1614834367, String("%d/%m/%y"));
  EXPECT_EQ(text.View(), "04/03/21");
  FormatLocalTime(text, 1614834367, String("%H:%M:%S"));
  EXPECT_EQ(text.View(), "05:06:07");
  FormatLocalTime(text, 1614834367, String("%d/%m/%y %H:%M"));
  EXPECT_EQ(text.View(), "04/03/21 05:06");
  FormatLocalTime(text, INT64_MAX, String("%d/%m/%y"));  // beyond what the C library converts
  EXPECT_TRUE(text.IsEmpty());
}

ByteBuffer BufferOf(std::initializer_list<uint8_t> bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  for (uint8_t b : bytes) buffer.WriteUInt8(b);
  buffer.SetPosition(0);
  return buffer;
}

TEST(ByteList, DecodeTwiceWithALargerCountHoldsEveryValue) {
  ByteList list;
  ByteBuffer first = BufferOf({2, 10, 20});
  ASSERT_TRUE(list.Decode(first));
  ASSERT_EQ(list.values.count(), 2u);
  ByteBuffer second = BufferOf({5, 1, 2, 3, 4, 255});
  ASSERT_TRUE(list.Decode(second));
  ASSERT_EQ(list.values.count(), 5u);
  EXPECT_EQ(list.values[4], 255u);
  EXPECT_EQ(list.values[0], 1u);
}

TEST(ByteList, TruncatedRecordIsRejectedWhole) {
  ByteList list;
  ByteBuffer good = BufferOf({1, 7});
  ASSERT_TRUE(list.Decode(good));
  ByteBuffer truncated = BufferOf({3, 1, 2});
  EXPECT_FALSE(list.Decode(truncated));
  ASSERT_EQ(list.values.count(), 1u);
  EXPECT_EQ(list.values[0], 7u);
  ByteBuffer empty;
  EXPECT_FALSE(list.Decode(empty));
}

}  // namespace
}  // namespace hlx
