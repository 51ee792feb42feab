#include "camera/EntityHeading.h"

#include <cmath>

namespace hlx {

float GetHeading(const Quaternion& q) {
  // v + 2w (q x v) + 2 q x (q x v) for v = (0, 0, -1), in floats.
  const float vx = 0.0f, vy = 0.0f, vz = -1.0f;
  const float cx = q.y * vz - q.z * vy;
  const float cy = q.z * vx - q.x * vz;
  const float cz = q.x * vy - q.y * vx;
  const float ccx = q.y * cz - q.z * cy;
  const float ccz = q.x * cy - q.y * cx;
  const float rx = vx + 2.0f * q.w * cx + 2.0f * ccx;
  const float rz = vz + 2.0f * q.w * cz + 2.0f * ccz;
  if (rx == 0.0f && rz == 0.0f) return 0.0f;
  const float a = std::atan2(rx, rz);
  return a > 0.0f ? a - 3.1415927f : a + 3.1415927f;
}

int32_t HeadingToFineTurnUnits(float heading) {
  constexpr float kTurn = 6.2831855f;
  float a = std::fmod(heading, kTurn);
  if (a < 0.0f) a += kTurn;
  // NaN (an infinite or NaN heading), and a tiny negative remainder that the
  // addition rounded up to a whole turn, are both heading 0.
  if (!(a < kTurn)) a = 0.0f;
  return static_cast<int32_t>(a * 2607.5945f);
}

int32_t HeadingToTurnUnits(float heading) { return HeadingToFineTurnUnits(heading) >> 3; }

}  // namespace hlx
