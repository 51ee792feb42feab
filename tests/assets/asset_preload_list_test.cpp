/*
 * These tests check the saved list of sprite keys as a record in bytes, as a recency list and as a
 * resumable preload pass. Keys enter `entries` from a record or through `Record`, and the list's
 * inline capacity of 1536 bounds both ways in. `PreloadStep` then renders the keys in batches and
 * pins them, and new keys are recorded only once that pass is finished. Two small fakes stand in
 * for the pin table and the renderer, so no graphics device is needed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/preload/AssetPreloadList.h"

namespace hlx {
namespace {

// The count goes in high byte first, while each entry is copied in the host's byte order. Because
// the count is passed apart from the entries, a test can build a record that promises more than it
// carries.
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
  // In turn: a wrong first byte, a wrong second byte, a count of 2 with one entry behind it, a
  // header cut to two bytes, and no bytes. Each must be refused without adding a key, so the size
  // stays 3.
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
  // An oversized count still loads: the first 1536 of the 2000 keys are kept, so the last is 1535,
  // and the call returns true.
  EXPECT_TRUE(list.OnRecordLoaded(bytes.data(), bytes.size()));
  ASSERT_EQ(list.entries.size(), AssetPreloadList::kInlineCapacity);
  EXPECT_EQ(list.entries.back(), 1535u);
}

// A key's count moves only between 0 and 1: a second Pin is absorbed and an extra Unpin does
// nothing.
class CountingPins : public SpriteTexturePins {
 public:
  std::map<uint64_t, int32_t> keep;
  void Pin(uint64_t key) override {
    if (keep[key] <= 0) keep[key] += 1;
  }
  void Unpin(uint64_t key) override {
    if (keep[key] > 0) keep[key] -= 1;
  }
};

// `missing` wins over `notReady` when a key is in both. `rendered` logs every attempt, failed ones
// and repeats included.
class TablePreloader : public SpritePreloader {
 public:
  std::set<uint64_t> missing, notReady;
  std::vector<uint64_t> rendered;
  Fetch Render(uint64_t key) override {
    rendered.push_back(key);
    if (missing.count(key)) return Fetch::NoObject;
    return notReady.count(key) ? Fetch::NotReady : Fetch::Ready;
  }
};

TEST(AssetPreloadList, SavesTheRecordItReads) {
  AssetPreloadList empty;
  std::vector<uint8_t> bytes;
  empty.SaveRecord(bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 4, 0, 0}));
  AssetPreloadList list;
  list.entries = {0x0102030405060708ull, 9};
  list.SaveRecord(bytes);
  EXPECT_EQ(bytes, Record(3, 4, 2, {0x0102030405060708ull, 9})) << "the bytes of the record before are gone";
  AssetPreloadList back;
  EXPECT_TRUE(back.OnRecordLoaded(bytes.data(), bytes.size()));
  EXPECT_EQ(back.entries, list.entries);
}

TEST(AssetPreloadList, RecordingKeepsTheMostRecentKeys) {
  AssetPreloadList list;
  CountingPins pins;
  list.Record(5, pins);  // still preloading: not recorded
  EXPECT_TRUE(list.entries.empty());
  TablePreloader preloader;
  // With no entries a single step completes the pass and the progress reads 100, which opens the
  // list for recording.
  list.PreloadStep(preloader, pins);
  ASSERT_TRUE(list.Finished());
  EXPECT_EQ(list.Percent(), 100);

  for (uint64_t k = 0; k < AssetPreloadList::kInlineCapacity; ++k) list.Record(k, pins);
  EXPECT_TRUE(list.Dirty());
  EXPECT_TRUE(list.SaveDue(40000));
  EXPECT_FALSE(list.Dirty());
  list.Record(3, pins);  // already listed: moves to the end, not dirty
  EXPECT_EQ(list.entries.back(), 3u);
  EXPECT_FALSE(list.Dirty());
  // A check that answers false still restarts the interval. The next one at 100000 is 20000 after
  // this and refused, the one at 110001 is 30001 after it and granted; counted from 40000, both
  // would have been due.
  EXPECT_FALSE(list.SaveDue(80000));
  list.Record(99999, pins);  // full: the oldest key goes and is unpinned
  EXPECT_EQ(list.entries.size(), AssetPreloadList::kInlineCapacity);
  // Key 3 has moved to the back, so the order was 0, 1, 2, 4 and so on; dropping 0 leaves 1 in
  // front.
  EXPECT_EQ(list.entries.front(), 1u);
  EXPECT_EQ(pins.keep[0], 0);
  EXPECT_EQ(pins.keep[99999], 1);
  EXPECT_FALSE(list.SaveDue(100000));  // within 30 s of the last check
  EXPECT_TRUE(list.SaveDue(110001));
}

TEST(AssetPreloadList, PreloadPassDropsMissingObjectsAndCountsProgress) {
  AssetPreloadList list;
  for (uint64_t k = 0; k < 250; ++k) list.entries.push_back(k);
  CountingPins pins;
  TablePreloader preloader;
  preloader.missing = {1, 2};
  preloader.notReady = {150};
  list.PreloadStep(preloader, pins);
  EXPECT_EQ(list.entries.size(), 248u);
  // The step tries keys 0 to 101: two are removed and 100 kept, which uses up its allowance.
  EXPECT_EQ(preloader.rendered.size(), 102u);  // removed keys do not count toward the 100
  EXPECT_EQ(list.NextIndex(), 100u);
  EXPECT_EQ(list.Percent(), 100 * 100 / 248);
  EXPECT_EQ(list.ProgressText(0), "Pre-loading inventory icons...40%");
  // With keys 1 and 2 gone, a later key sits two places lower. The step resumes at 100 and stops
  // at the unready key after 48 entries, keeping its place for a retry.
  list.PreloadStep(preloader, pins);  // key 150 (index 148) is not ready
  EXPECT_EQ(list.NextIndex(), 148u);
  EXPECT_FALSE(list.Finished());
  preloader.notReady.clear();
  list.PreloadStep(preloader, pins);
  list.PreloadStep(preloader, pins);
  EXPECT_TRUE(list.Finished());
  EXPECT_EQ(pins.keep[200], 1);
  // Only the argument 0 starts the pass again from the first entry; 1 leaves a finished pass
  // finished.
  list.OnDeviceReset(1);
  EXPECT_TRUE(list.Finished());
  list.OnDeviceReset(0);
  EXPECT_FALSE(list.Finished());
  EXPECT_EQ(list.NextIndex(), 0u);
}

TEST(AssetPreloadList, ProgressPrefixForEveryLanguage) {
  for (int language = 0; language < AssetPreloadList::kLanguageCount; ++language) {
    const bool empty = language == 4 || language == 5;
    // Building a std::string from null is undefined, so every index in range must return a real
    // pointer, even where no text is expected.
    EXPECT_EQ(std::string(AssetPreloadList::ProgressPrefix(language)).empty(), empty) << language;
  }
  EXPECT_STREQ(AssetPreloadList::ProgressPrefix(6), "Precargando iconos del inventario...");
  EXPECT_STREQ(AssetPreloadList::ProgressPrefix(7), "");
}

TEST(AssetPreloadList, LoadingIntoAPartlyFilledListStopsAtCapacity) {
  AssetPreloadList list;
  list.entries.assign(1530, 1);
  std::vector<uint64_t> ten(10, 2);
  const std::vector<uint8_t> bytes = Record(3, 4, 10, ten);
  // Six places are free, so six of the ten keys are appended and the load still counts as
  // successful.
  EXPECT_TRUE(list.OnRecordLoaded(bytes.data(), bytes.size()));
  EXPECT_EQ(list.entries.size(), AssetPreloadList::kInlineCapacity);
}

}  // namespace
}  // namespace hlx
