// Small shared operations: head icons, timed fades, joins, hashing.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/misc/SharedSceneValues.h"

namespace hlx {
namespace {

TEST(SharedSceneValuesTest, HeadIconsFadesJoinsAndHashes) {
  HeadIconOverride icons;
  icons.changed = true;
  // Init pads unused entries with -1 and clears the changed flag set above.
  icons.Init({4, 5, 6}, {7});
  EXPECT_EQ(icons.first[2], 6);
  EXPECT_EQ(icons.first[3], -1);
  EXPECT_EQ(icons.first[7], -1);
  EXPECT_EQ(icons.second[0], 7);
  EXPECT_EQ(icons.second[1], -1);
  EXPECT_FALSE(icons.changed);
  // A list longer than needed is accepted, and its leading entries are kept.
  icons.Init(std::vector<int32_t>(12, 3), {});
  EXPECT_EQ(icons.first[7], 3);

  // Runs from 1 at time 1000 to 0 at 1300, so 1150 is halfway: 150 / 300 gives 0.5.
  TimedFade fade{{1000, 1.0f, 1300, 0.0f}, 1.0f};
  EXPECT_FLOAT_EQ(fade.ValueAt(1150), 0.5f);
  EXPECT_FALSE(fade.IsAtZero(1150));
  EXPECT_TRUE(fade.IsAtZero(1300));
  EXPECT_TRUE(fade.IsAtZero(5000));
  fade.SetImmediately(0.0f);
  EXPECT_TRUE(fade.IsAtZero(0));

  EXPECT_EQ(JoinWithEllipsis({"a", "b", "c"}), "a...b...c");
  EXPECT_EQ(JoinWithEllipsis({"only"}), "only");
  EXPECT_EQ(JoinWithEllipsis({}), "");

  // Equal seeds make the results comparable: both zeros and NaN must hash alike although their
  // bits differ.
  uint64_t plus = 7, minus = 7, nan = 7, one = 7;
  HashCombineFloat(plus, 0.0f);
  HashCombineFloat(minus, -0.0f);
  HashCombineFloat(nan, std::nanf(""));
  HashCombineFloat(one, 1.0f);
  EXPECT_EQ(plus, minus);
  EXPECT_EQ(plus, nan);
  EXPECT_NE(plus, one);
}

}  // namespace
}  // namespace hlx
