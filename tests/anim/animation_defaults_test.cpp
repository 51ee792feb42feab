#include <gtest/gtest.h>

#include "anim/AnimationDefaults.h"

namespace hlx {
namespace {

TEST(AnimationDefaults, TablesHoldTheirFallbackValues) {
  const AnimationDefaults& d = AnimationDefaults::Get();
  EXPECT_EQ(&d, &AnimationDefaults::Get());
  const std::array<float, 8> range = {0, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(d.tableD, range);
  EXPECT_EQ(d.tableE[0], range);
  EXPECT_EQ(d.tableE[399], range);
  EXPECT_EQ(d.tableH[9], range);
  for (int i : {0, 399}) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(d.transforms3x4[i][r][c], r == c ? 1.0f : 0.0f);
  }
  EXPECT_EQ(d.tableB.size(), 1600u);
  EXPECT_EQ(d.tableG.size(), 128u);
  EXPECT_EQ(d.tableC[399] + d.tableI[399] + d.tableB[1599] + d.tableA[3], 0);
  EXPECT_EQ(d.constants[4], 99);
  EXPECT_EQ(d.constants[10], 10);
  EXPECT_EQ(d.mirrorZTransform.At(2, 2), -1.0f);
  EXPECT_EQ(d.mirrorZTransform.At(3, 3), 1.0f);
  EXPECT_EQ(d.mirrorZTransform.At(0, 0), 1.0f);
}

}  // namespace
}  // namespace hlx
