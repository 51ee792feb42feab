/*
 * Checks that the defaults come from one shared instance and hold neutral values: zeroed tables,
 * identity transforms and a z-mirroring matrix, mostly sampled at the ends of each table.
 */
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
  // The first nine values are an identity 3x3 and the last three a zero translation, so each
  // default transform leaves a point where it is.
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i : {0, 399}) {
    for (int k = 0; k < 12; ++k) EXPECT_EQ(d.transforms3x4[i].m[k], identity[k]);
  }
  EXPECT_EQ(d.tableB.size(), 1600u);
  EXPECT_EQ(d.tableG.size(), 128u);
  EXPECT_EQ(d.tableC[399] + d.tableI[399] + d.tableA[3], 0);
  EXPECT_EQ(d.tableB[1599], 0.0f);
  EXPECT_EQ(d.constants[4], 99);
  EXPECT_EQ(d.constants[10], 10);
  EXPECT_EQ(d.mirrorZTransform.At(2, 2), -1.0f);
  EXPECT_EQ(d.mirrorZTransform.At(3, 3), 1.0f);
  EXPECT_EQ(d.mirrorZTransform.At(0, 0), 1.0f);
}

}  // namespace
}  // namespace hlx
