// The smoothing steps that move a focus or eye point toward its target each
// frame, and the angle-unit conversions (16384 units to a turn).
//
// Free functions on caller-owned values; no state, any thread.
#pragma once

#include <cstdint>

#include "camera/CameraTypes.h"

namespace hlx {

// Spring pull in the frame rotated by q, with damping and snapping.
void SpringFollowStep(Vector3d& current, const Quaterniond& q, const Vector3d& target, Vector3d& velocity,
                      const Vector3d& acceleration, int32_t maxDistance, float dt, double damping,
                      int32_t minDistance);

Vector3d AccelerateAxes(const Vector3d& v, const Vector3d& a, const Vector3d& m, const Vector3d& d, double dt);

void FollowStepWorldAxes(Vector3d& p, const Vector3d& t, Vector3d& v, const Vector3d& a, const Vector3d& m,
                         int32_t snap, float dt, int32_t settle);

void FollowStepViewAxes(Vector3d& p, const Quaterniond& q, const Vector3d& t, Vector3d& v, const Vector3d& a,
                        const Vector3d& m, float dt, double scale, int32_t scaleDistance, int32_t snap,
                        int32_t settle);

// Folds n into (-8192, 8192] and turns it into radians (single precision).
float AngleUnitsToRadians(int32_t n);

struct AngleUnits {
  int32_t pitch = 0;
  int32_t yaw = 0;
  double yawRadians = 0.0;
};
// Pitch and yaw (0..16383) of the forward axis turned by q.
AngleUnits OrientationToAngleUnits(const Quaterniond& q);

}  // namespace hlx
