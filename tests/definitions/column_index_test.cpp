// Table column indexes: decoding, lookups, malformed files.
#include <gtest/gtest.h>

#include <vector>

#include "definitions/types/ColumnIndex.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

TEST(ColumnIndex, DecodesSortedColumnsAndFindsRows) {
  // One column of integers: 7 -> row 3 listed first, then 3 -> rows 1, 2.
  ByteBuffer file = test::ToBuffer({0x01, 0x00, 0x02, 0, 0, 0, 7, 0x01, 0x03, 0, 0, 0, 3, 0x02, 0x01, 0x02});
  ColumnIndex index;
  ASSERT_TRUE(index.Decode(file));
  ASSERT_EQ(index.Columns().size(), 1u);
  const auto& entries = index.Columns()[0].entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(*entries[0].value.Get<int32_t>(), 3);
  EXPECT_EQ(entries[0].rows, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(*entries[1].value.Get<int32_t>(), 7);
  const struct {
    int32_t value;
    std::vector<uint32_t> rows;
  } lookups[] = {{3, {1, 2}}, {7, {3}}, {5, {}}, {9, {}}, {-1, {}}};
  for (const auto& l : lookups) {
    TypedValue v;
    v.SetInt(l.value);
    EXPECT_EQ(index.FindRows(v, 0), l.rows) << l.value;
  }
  TypedValue v;
  v.SetInt(3);
  EXPECT_TRUE(index.FindRows(v, 4).empty());  // no such column
  TypedValue text;
  text.SetString(String("3"));
  EXPECT_TRUE(index.FindRows(text, 0).empty());  // another type
}

TEST(ColumnIndex, StringsRepeatsAndVarInts) {
  // Strings out of order; "b" listed twice keeps its second rows.
  ByteBuffer file = test::ToBuffer({1, 2, 3, 'b', 0, 1, 4, 'a', 0, 1, 5, 'b', 0, 2, 0x96, 0x01, 6});
  ColumnIndex index;
  ASSERT_TRUE(index.Decode(file));
  const auto& entries = index.Columns()[0].entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].value.GetString()->View(), "a");
  EXPECT_EQ(entries[1].rows, (std::vector<uint32_t>{150, 6}));
  ByteBuffer none = test::ToBuffer({0});
  EXPECT_TRUE(index.Decode(none));
  EXPECT_TRUE(index.Columns().empty());
}

TEST(ColumnIndex, MalformedFilesAreRefused) {
  const std::vector<uint8_t> good = {0x01, 0x00, 0x02, 0, 0, 0, 7, 0x01, 0x03, 0, 0, 0, 3, 0x02, 0x01, 0x02};
  for (size_t n = 0; n < good.size(); ++n) {
    ColumnIndex index;
    ByteBuffer cut = test::ToBuffer(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_FALSE(index.Decode(cut)) << n;
    EXPECT_TRUE(index.Columns().empty());
  }
  const std::vector<std::vector<uint8_t>> bad = {
      {1, 4, 0},                                      // type code 4
      {0xFF, 0xFF, 0xFF, 0xFF, 0x7F},                 // a column count the file cannot hold
      {1, 0, 1, 0, 0, 0, 1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},  // a row count over five bytes
      {1, 0, 1, 0, 0, 0, 1, 0xFF, 0x7F},              // more rows than bytes
  };
  for (const auto& bytes : bad) {
    ColumnIndex index;
    ByteBuffer file = test::ToBuffer(bytes);
    EXPECT_FALSE(index.Decode(file)) << bytes.size();
  }
}

}  // namespace
}  // namespace hlx
