/*
 * Checks a list sorted by key whose entries hold two flag sets and exist only while either set has
 * a bit; clearing set A needs the full mask, clearing set B just one shared bit.
 */
#include "scene/locations/KeyedFlagList.h"

#include <gtest/gtest.h>

namespace hlx {
namespace {

TEST(KeyedFlagList, EntriesStayInKeyOrder) {
  KeyedFlagList list;
  list.SetFlagsA(40, 1);
  list.SetFlagsB(-5, 2);
  list.SetFlagsA(7, 4);
  list.SetFlagsB(7, 1);
  list.SetFlagsA(12, 0);  // no bit: no entry
  ASSERT_EQ(list.Entries().size(), 3u);
  EXPECT_EQ(list.Entries()[0].key, -5);
  EXPECT_EQ(list.Entries()[1].key, 7);
  EXPECT_EQ(list.Entries()[2].key, 40);
  EXPECT_EQ(list.Entries()[1].flagsA, 4);
  EXPECT_EQ(list.Entries()[1].flagsB, 1);
  EXPECT_EQ(list.Find(12), nullptr);
}

TEST(KeyedFlagList, FlagsAClearOnlyWhenEveryMaskBitIsSet) {
  KeyedFlagList list;
  list.SetFlagsA(3, 1);
  // Mask 3 needs bits 1 and 2, but only 1 is set, so nothing changes.
  EXPECT_EQ(list.ClearFlagsA(3, 3), 0);
  ASSERT_NE(list.Find(3), nullptr);
  EXPECT_EQ(list.Find(3)->flagsA, 1);
  EXPECT_EQ(list.ClearFlagsA(4, 1), 0);  // no entry
  // Setting adds to the bits already there: 1 and 2 make 3, which now covers the mask.
  list.SetFlagsA(3, 2);
  list.SetFlagsB(3, 8);
  EXPECT_EQ(list.ClearFlagsA(3, 3), 1);
  ASSERT_NE(list.Find(3), nullptr) << "flags B still hold the entry";
  EXPECT_EQ(list.Find(3)->flagsA, 0);
  EXPECT_EQ(list.ClearFlagsB(3, 8), 1);
  EXPECT_EQ(list.Find(3), nullptr);
}

TEST(KeyedFlagList, FlagsBClearWhenAnyMaskBitIsSetAndEraseTheEmptyEntry) {
  KeyedFlagList list;
  list.SetFlagsB(1, 4);
  list.SetFlagsB(2, 1);
  list.SetFlagsB(9, 2);
  EXPECT_EQ(list.ClearFlagsB(2, 2), 0);  // no mask bit set
  // The entry holds 1, which mask 3 shares, so it empties and goes.
  EXPECT_EQ(list.ClearFlagsB(2, 3), 1);
  EXPECT_EQ(list.Find(2), nullptr);
  ASSERT_EQ(list.Entries().size(), 2u);
  EXPECT_EQ(list.Entries()[0].key, 1);
  EXPECT_EQ(list.Entries()[1].key, 9);
  EXPECT_EQ(list.ClearFlagsB(2, 1), 0);
}

}  // namespace
}  // namespace hlx
