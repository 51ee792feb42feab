#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/preload/AssetPreloadList.h"

namespace hlx {
namespace {

std::vector<uint8_t> Record(uint8_t format, uint8_t version, uint16_t count, const std::vector<uint64_t>& entries) {
  std::vector<uint8_t> bytes = {format, version, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  for (uint64_t entry : entries) {
    uint8_t raw[8];
    std::memcpy(raw, &entry, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
  }
  return bytes;
}

TEST(AssetPreloadList, ReadsTheRecordAsWritten) {
  AssetPreloadList list;
  list.entries.push_back(7);
  // 3, 4, a count of 2 and two entries: appended in order after what was there.
  const std::vector<uint8_t> two = {3, 4, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x80};
  EXPECT_TRUE(list.OnRecordLoaded(two.data(), two.size()));
  EXPECT_EQ(list.entries, (std::vector<uint64_t>{7, 1, 0x8000000000000002ull}));
  struct Case {
    std::vector<uint8_t> bytes;
  } ignored[] = {{Record(2, 4, 1, {5})}, {Record(3, 5, 1, {5})}, {Record(3, 4, 2, {5})}, {{3, 4}}, {{}}};
  for (const Case& c : ignored) EXPECT_FALSE(list.OnRecordLoaded(c.bytes.data(), c.bytes.size()));
  EXPECT_EQ(list.entries.size(), 3u);
}

TEST(AssetPreloadList, ReadsNoMoreThanItsStorageHolds) {
  AssetPreloadList list;
  std::vector<uint64_t> many(2000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = i;
  const std::vector<uint8_t> bytes = Record(3, 4, 2000, many);
  EXPECT_TRUE(list.OnRecordLoaded(bytes.data(), bytes.size()));
  ASSERT_EQ(list.entries.size(), AssetPreloadList::kInlineCapacity);
  EXPECT_EQ(list.entries.back(), 1535u);
}

}  // namespace
}  // namespace hlx
