/*
 * Turns an actor toward a yaw in radians, one call at a time. SetTarget measures the short signed
 * yaw difference from start, composes it onto start and derives the step count from rate; Step
 * then blends from start to target by the fraction of steps done. Neither method writes start or
 * rate, so the caller sets both before SetTarget.
 */
#include "scene/actors/TurnController.h"

#include <cmath>

#include "scene/actors/StepQueue.h"

namespace hlx {

namespace {
constexpr float kPi = static_cast<float>(M_PI);
constexpr float kServerAngleUnit = 0.0003834952f;  // 2 pi / 16384
}  // namespace

Quat Quat::Multiply(const Quat& a, const Quat& b) {
  return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
              a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat Quat::FromYaw(float yaw) { return Quat{0.0f, std::sin(yaw / 2.0f), 0.0f, std::cos(yaw / 2.0f)}; }

bool Quat::ForwardYaw(const Quat& q, float& yaw) {
  // v = (0, 0, -1) rotated by q: v' = v + 2w(u x v) + 2u x (u x v), u = (x, y, z).
  const float vx = 0.0f, vy = 0.0f, vz = -1.0f;
  const float cx = q.y * vz - q.z * vy, cy = q.z * vx - q.x * vz, cz = q.x * vy - q.y * vx;
  const float ccx = q.y * cz - q.z * cy, ccz = q.x * cy - q.y * cx;
  const float rx = vx + 2.0f * (q.w * cx + ccx);
  const float rz = vz + 2.0f * (q.w * cz + ccz);
  // A forward vector pointing straight up or down has no yaw, so yaw is left untouched.
  if (rx == 0.0f && rz == 0.0f) return false;
  yaw = DirectionAngle(rx, rz);
  return true;
}

float ServerAngleToRadians(int32_t value) {
  int32_t d = value % 16384;
  // The remainder keeps the sign of value: -4096 becomes 12288 here, then -4096 again below, a
  // quarter turn negative.
  if (d < 0) d += 16384;
  if (d > 8192) d -= 16384;
  return static_cast<float>(d) * kServerAngleUnit;
}

void TurnController::SetTarget(float yaw) {
  float currentYaw = 0.0f;
  float delta = yaw;
  if (Quat::ForwardYaw(start, currentYaw)) delta = yaw - currentYaw;
  while (delta > kPi) delta -= 2.0f * kPi;
  while (delta <= -kPi) delta += 2.0f * kPi;
  // Multiplying the yaw from the left turns about the world's up axis, whatever tilt start has.
  target = Quat::Multiply(Quat::FromYaw(delta), start);
  ticksDone = 0;
  turning = 1;
  negative = delta < 0.0f ? 1 : 0;
  steps = std::fabs(delta / rate);
}

// With steps at 2.5 the calls use t = 0.4 and 0.8, the third lands on target and the fourth clears
// turning.
Quat TurnController::Step() {
  if (steps <= static_cast<float>(ticksDone)) {
    turning = 0;
    return target;
  }
  ++ticksDone;
  const float t = static_cast<float>(ticksDone) / steps;
  if (t > 1.0f) {
    current = target;
    return current;
  }
  const float d = start.x * target.x + start.y * target.y + start.z * target.z + start.w * target.w;
  if (std::fabs(1.0f - d) < 1e-6f) {
    current = target;
    return current;
  }
  Quat s = start;
  // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
  // the shorter arc.
  if (d < 0.0f) s = Quat{-s.x, -s.y, -s.z, -s.w};
  Quat r{s.x * (1 - t) + target.x * t, s.y * (1 - t) + target.y * t, s.z * (1 - t) + target.z * t,
         s.w * (1 - t) + target.w * t};
  // A linear blend of two unit quaternions is shorter than one, so it is scaled back to unit
  // length.
  const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  if (len > 0.0f) r = Quat{r.x / len, r.y / len, r.z / len, r.w / len};
  current = r;
  return current;
}

}  // namespace hlx
