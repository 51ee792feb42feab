/*
 * Checks the linear blend of a timed vector before, during and after its time span.
 */
#include <gtest/gtest.h>

#include "camera/CameraTypes.h"

namespace hlx {
namespace {

TEST(TimedVector, ValueAtTable) {
  TimedTransition<Vector3d> t;
  t.startTime = 1000;
  t.startValue = {0.0, 10.0, -4.0};
  t.endTime = 2000;
  t.endValue = {100.0, 20.0, 4.0};
  struct Case {
    uint64_t time;
    double x, y, z;
  };
  // Time 1250 is a quarter of the way: 0 + 25, 10 + 2.5 and -4 + 2. Times outside the span hold
  // the nearer end, up to the largest value.
  const Case cases[] = {{0, 0, 10, -4}, {999, 0, 10, -4}, {1000, 0, 10, -4}, {1250, 25, 12.5, -2},
                        {1500, 50, 15, 0}, {2000, 100, 20, 4}, {UINT64_MAX, 100, 20, 4}};
  for (const Case& c : cases) {
    const Vector3d v = t.ValueAt(c.time);
    EXPECT_DOUBLE_EQ(v.x, c.x) << c.time;
    EXPECT_DOUBLE_EQ(v.y, c.y) << c.time;
    EXPECT_DOUBLE_EQ(v.z, c.z) << c.time;
  }
  // Equal times never divide: the end at and after them, the start before.
  t.startTime = t.endTime = 500;
  EXPECT_DOUBLE_EQ(t.ValueAt(500).x, 100.0);
  EXPECT_DOUBLE_EQ(t.ValueAt(9000).x, 100.0);
  EXPECT_DOUBLE_EQ(t.ValueAt(499).x, 0.0);
}

}  // namespace
}  // namespace hlx
