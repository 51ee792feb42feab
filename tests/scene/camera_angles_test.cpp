// Camera command angles and the orientation built from them.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/camera/CameraAngles.h"

namespace hlx {
namespace {

// Compares rotations rather than raw components: the dot product with the expected values decides
// the sign, so a result that comes out negated still passes.
void ExpectQuaternion(const Quaterniond& q, double x, double y, double z, double w) {
  const double s = (q.w * w + q.x * x + q.y * y + q.z * z) < 0 ? -1.0 : 1.0;  // q and -q are one rotation
  EXPECT_NEAR(q.x * s, x, 1e-6);
  EXPECT_NEAR(q.y * s, y, 1e-6);
  EXPECT_NEAR(q.z * s, z, 1e-6);
  EXPECT_NEAR(q.w * s, w, 1e-6);
}

TEST(CameraAnglesTest, SetAnglesClampsOnlyWithThePitchLimit) {
  struct Case {
    int32_t pitch, yaw;
    bool limited;
    int32_t outPitch, outYaw, turned;
  };
  // With the limit, pitch is held to 128..384 and yaw wraps at 2048, so -1 becomes 2047 and 2053
  // becomes 5; without it both pass through. The turned yaw is 1024 minus the resulting yaw and is
  // not wrapped: 1024 - 2047 stays -1023.
  const Case cases[] = {{100, -1, true, 128, 2047, 1024 - 2047},
                        {400, 4096, true, 384, 0, 1024},
                        {200, 2048 + 5, true, 200, 5, 1019},
                        {100, -1, false, 100, -1, 1025}};
  for (const Case& c : cases) {
    const CameraAngleCommand r = CameraAnglesFor(c.pitch, c.yaw, c.limited);
    EXPECT_EQ(r.pitch, c.outPitch);
    EXPECT_EQ(r.yaw, c.outYaw);
    EXPECT_EQ(r.turnedYaw, c.turned);
  }
  // Without the limit the orientation is built from 800 and (1024 + 1) * 8.
  const Quaterniond q = CameraAnglesFor(100, -1, false).orientation;
  const Quaterniond expected = OrientationFromAngles(800, 1025 * 8);
  ExpectQuaternion(q, expected.x, expected.y, expected.z, expected.w);
}

TEST(CameraAnglesTest, OrientationFromAnglesExamples) {
  ExpectQuaternion(OrientationFromAngles(0, 0), 0, 0, 0, 1);
  const double h = std::sqrt(0.5);
  // 16384 units make a full turn, so 4096 is 90 degrees and the half angle's sine and cosine are
  // both h.
  ExpectQuaternion(OrientationFromAngles(0, 4096), 0, h, 0, h);
  // A whole turn of pitch negates the quaternion but leaves the rotation as it was.
  const Quaterniond a = OrientationFromAngles(-16384, 1234);
  const Quaterniond b = OrientationFromAngles(0, 1234);
  ExpectQuaternion(a, b.x, b.y, b.z, b.w);
  const Quaterniond half = OrientationFromAngles(8192, 0);
  ExpectQuaternion(half, 1, 0, 0, 0);
  // Pitch after yaw: Y (x) Rx(-pitch).
  const double p = 1000 * 0.0003834952f * 0.5;
  const double y = 3000 * 0.0003834952f * 0.5;
  Quaterniond expected(0, std::sin(y), 0, std::cos(y));
  // Both angles are nonzero, so the swapped product would flip the sign of z and fail.
  expected.Multiply(Quaterniond(-std::sin(p), 0, 0, std::cos(p)));
  const Quaterniond got = OrientationFromAngles(1000, 3000);
  ExpectQuaternion(got, expected.x, expected.y, expected.z, expected.w);
}

}  // namespace
}  // namespace hlx
