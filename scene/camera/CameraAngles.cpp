/*
 * Reduces pitch and yaw to a signed half-turn range, converts them to half angles and composes
 * both rotations into one orientation. CameraAnglesFor applies the optional limits first, then
 * scales to the finer unit for OrientationFromAngles.
 */
#include "scene/camera/CameraAngles.h"

#include <cmath>

#include "core/math/Vector.h"

namespace hlx {

namespace {

// 0..16383, then above 8192 taken as negative.
int32_t CameraAngleSigned(int32_t angle) {
  int32_t reduced;
  if (angle >= 0) {
    reduced = angle & 16383;
  } else {
    // Widened before negating, because the negative of the smallest int32_t does not fit in 32
    // bits. An angle of -1 gives rest 1 and reduced 16383, which returns as -1.
    const int64_t magnitude = -static_cast<int64_t>(angle);
    const int32_t rest = static_cast<int32_t>(magnitude % 16384);
    reduced = rest == 0 ? 0 : 16384 - rest;
  }
  return reduced > 8192 ? reduced - 16384 : reduced;
}

double CameraAngleHalfRadians(int32_t angle) {
  const float radians = static_cast<float>(CameraAngleSigned(angle)) * 0.0003834952f;
  // Halved because a quaternion holds the sine and cosine of half the angle.
  return static_cast<double>(radians) * 0.5;
}

}  // namespace

Quaterniond OrientationFromAngles(int32_t pitch, int32_t yaw) {
  const double halfYaw = CameraAngleHalfRadians(yaw);
  const double halfPitch = CameraAngleHalfRadians(pitch);
  const Quaterniond yawRotation(0.0, std::sin(halfYaw), 0.0, std::cos(halfYaw));
  Vector3d axis;
  Vector3d::Rotate(axis, Vector3d(1.0, 0.0, 0.0), yawRotation);
  const double s = std::sin(halfPitch);
  Quaterniond result(-axis.x * s, axis.y * s, -axis.z * s, std::cos(halfPitch));
  result.Multiply(yawRotation);
  return result;
}

CameraAngleCommand CameraAnglesFor(int32_t pitch, int32_t yaw, bool pitchLimited) {
  CameraAngleCommand c;
  if (pitchLimited) {
    if (pitch <= 128) pitch = 128;
    if (pitch >= 384) pitch = 384;
    yaw %= 2048;
    // The remainder of a negative yaw is negative or zero: -100 becomes 1948.
    if (yaw < 0) yaw += 2048;
  }
  c.pitch = pitch;
  c.yaw = yaw;
  c.turnedYaw = 1024 - yaw;
  c.orientation = OrientationFromAngles(pitch * 8, c.turnedYaw * 8);
  return c;
}

}  // namespace hlx
