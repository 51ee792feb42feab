/*
 * Moves a point toward its target by one time step, updating the caller's position and velocity in
 * place. The spring step pulls in proportion to the offset, while the two follow steps go through
 * AxisStep, which speeds up or brakes each axis on its own, and then take over 80 percent of the
 * change in velocity. A snap to the target zeroes the velocity, so the next move starts from rest.
 */
#include "camera/CameraMotion.h"

#include <cmath>
#include <limits>

namespace hlx {

namespace {

bool NotSet(const Vector3d& acceleration) { return acceleration.x > std::numeric_limits<double>::max(); }

double AxisStep(double v, double a, double m, double d, double dt) {
  // Braking distance beyond what is left: slow down toward 0.
  if (a != 0.0 && v * v / (2.0 * a) > std::fabs(d)) {
    // With v = 10, a = 20 and d = 2 the braking distance is 100 / 40 = 2.5, so a step of 0.02
    // gives 9.6.
    const double n = d < 0.0 ? v + dt * a : v - dt * a;
    // A change of sign means the brake went past rest, so the axis stops instead of turning back.
    if ((v < 0.0 && n > 0.0) || (v > 0.0 && n < 0.0)) return 0.0;
    return n;
  }
  if (m > std::fabs(v)) return d < 0.0 ? std::max(v - dt * a, -m) : std::min(v + dt * a, m);
  return v;
}

}  // namespace

void SpringFollowStep(Vector3d& current, const Quaterniond& q, const Vector3d& target, Vector3d& velocity,
                      const Vector3d& acceleration, int32_t maxDistance, float dt, double damping,
                      int32_t minDistance) {
  if (SamePoint(current, target)) return;
  const Vector3d d = Rotated(target - current, q);
  const double dist = Length(d);
  if (NotSet(acceleration) || (maxDistance > 0 && dist > maxDistance) || dist < minDistance) {
    current = target;
    velocity = {};
    return;
  }
  Vector3d v = Rotated(velocity, q);
  const double t = static_cast<double>(dt);
  v.x += acceleration.x * t * t * 50.0 * d.x;
  v.y += acceleration.y * t * t * 50.0 * d.y;
  v.z += acceleration.z * t * t * 50.0 * d.z;
  if (damping > 1.0) {
    // At a step of 0.02 the factor 50 * t is 1 and the velocity ends up divided by damping: 1.25
    // gives s * s = 0.25 and a factor of 0.8.
    const double s = 50.0 * t * std::sqrt(damping - 1.0);
    v = v * (1.0 / (1.0 + s * s));
  }
  velocity = Rotated(v, Conjugate(q));
  const Vector3d step = velocity * t;
  if (Length(step) > dist) {
    current = target;
    velocity = {};
    return;
  }
  current = current + step;
}

Vector3d AccelerateAxes(const Vector3d& v, const Vector3d& a, const Vector3d& m, const Vector3d& d, double dt) {
  return {AxisStep(v.x, a.x, m.x, d.x, dt), AxisStep(v.y, a.y, m.y, d.y, dt), AxisStep(v.z, a.z, m.z, d.z, dt)};
}

void FollowStepWorldAxes(Vector3d& p, const Vector3d& t, Vector3d& v, const Vector3d& a, const Vector3d& m,
                         int32_t snap, float dt, int32_t settle) {
  if (SamePoint(p, t)) return;
  const Vector3d d = t - p;
  const double l = Length(d);
  if (NotSet(a) || (snap > 0 && l > snap)) {
    p = t;
    v = {};
    return;
  }
  const Vector3d n = AccelerateAxes(v, a, m, d, dt);
  v = v + (n - v) * 0.8;
  // Both the distance and the speed must be small, so a fast point is not stopped just because it
  // passes close by.
  if (l < settle && Length(v) < settle) {
    p = t;
    v = {};
    return;
  }
  p = p + v * static_cast<double>(dt);
}

void FollowStepViewAxes(Vector3d& p, const Quaterniond& q, const Vector3d& t, Vector3d& v, const Vector3d& a,
                        const Vector3d& m, float dt, double scale, int32_t scaleDistance, int32_t snap,
                        int32_t settle) {
  if (SamePoint(p, t)) return;
  const Vector3d d = Rotated(t - p, q);
  const double l = Length(d);
  if (NotSet(a) || (snap > 0 && l > snap) || l < settle) {
    p = t;
    v = {};
    return;
  }
  Vector3d scaled = a;
  if (scaleDistance > 0) scaled = a * (l / scaleDistance * scale);
  const Vector3d n = Rotated(AccelerateAxes(Rotated(v, q), scaled, m, d, dt), Conjugate(q));
  v = v + (n - v) * 0.8;
  p = p + v * static_cast<double>(dt);
}

float AngleUnitsToRadians(int32_t n) {
  int64_t folded;
  if (n >= 0) {
    folded = n % 16384;
  } else {
    // Negated in 64 bits, as INT32_MIN has no positive int32_t counterpart. An input of -100
    // becomes 16284 here and -100 again after the fold.
    const int64_t r = (-static_cast<int64_t>(n)) % 16384;
    folded = r == 0 ? 0 : 16384 - r;
  }
  if (folded > 8192) folded -= 16384;
  return static_cast<float>(folded) * 0.0003834952f;
}

AngleUnits OrientationToAngleUnits(const Quaterniond& q) {
  constexpr double kTwoPi = 6.283185307;
  const Vector3d v = Rotated({0.0, 0.0, 1.0}, q);
  const double a = std::acos(std::fmax(-1.0, std::fmin(1.0, v.y)));
  // Past a right angle the larger constant adds a full turn, which keeps pitch from going
  // negative: a = 2.0 gives 5.854, or 15264 units.
  double pitch = std::fmod((a > 1.570796327 ? 7.853981634 : 1.570796327) - a, kTwoPi);
  if (pitch < 0.0) pitch += kTwoPi;
  double yaw = std::atan2(v.x, v.z);
  if (yaw < 0.0) yaw += kTwoPi;
  yaw = std::fmod(yaw, kTwoPi);
  if (yaw < 0.0) yaw += kTwoPi;
  AngleUnits out;
  out.pitch = static_cast<int32_t>(pitch * 2607.5945876921437) & 16383;
  out.yaw = static_cast<int32_t>(yaw * 2607.5945876921437) & 16383;
  out.yawRadians = yaw;
  return out;
}

}  // namespace hlx
