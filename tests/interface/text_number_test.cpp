// The quantity texts of text components.
#include <gtest/gtest.h>

#include "interface/ComponentClasses.h"

namespace hlx {
namespace {

// Checks digit grouping, the coloured name-and-quantity text and the shortened quantity forms on
// fixed strings.
TEST(QuantityText, GroupsAndForms) {
  EXPECT_EQ(FormatGroupedNumber(1234567), "1,234,567");
  EXPECT_EQ(FormatGroupedNumber(999), "999");
  EXPECT_EQ(BuildItemQuantityText("Coins", true, 1234567),
            "<col=ff9040>Coins</col> x <col=ffff00>1,234,567</col>");
  EXPECT_EQ(BuildItemQuantityText("Sword", false, 1), "Sword");
  EXPECT_EQ(BuildItemQuantityText("Coins", true, -1), "Coins");
  // Groups are cut off, not rounded: 1,234,567 loses its last group and 1,234,567,890 its last
  // two.
  EXPECT_EQ(AbbreviatedQuantity("1,234,567", 0), "1,234K");
  EXPECT_EQ(AbbreviatedQuantity("1,234,567,890", 0), "1,234M");
  EXPECT_EQ(AbbreviatedQuantity("999,999", 4), "999");
  EXPECT_EQ(AbbreviatedQuantity("99,999", 0), "");
}

}  // namespace
}  // namespace hlx
