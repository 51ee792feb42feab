/*
 * Supplies a camera's eye point from a stored point, from an offset turned about an entity, or
 * from progress along a path. For the first two, GetMotionState hands out pointers to the eye's
 * own points and the caller moves them; a path eye advances in Update instead. An entity eye
 * carries state between calls: GetMotionState refreshes entityPoint, orientation and rateIsOne,
 * and the position and heading getters read what it last left there. New goals for fixed and
 * entity eyes leave the smoothed point alone, so the view can glide to them.
 */
#include "camera/CameraEye.h"

#include <cmath>

#include "camera/CameraFocus.h"
#include "camera/CameraMotion.h"

namespace hlx {

bool FixedCameraEye::GetMotionState(EyeMotionState& out, double, uint64_t, float) {
  if (!set) return false;
  // These point into this eye's own fields, so they must not outlive it.
  out = {&current, &target, &velocity};
  return true;
}

void FixedCameraEye::GetPositionRecord(PositionRecord& out, uint64_t) { out = MakeRecord(level, current); }

bool FixedCameraEye::Decode(ByteBuffer& buffer, const EntityResolver&, uint64_t, const CameraArea& area) {
  Vector3d point;
  if (!ReadCameraPoint(buffer, point)) return false;
  set = true;
  // Moves the goal only; current keeps its value until it is moved through GetMotionState's
  // pointers or SetCurrentPosition.
  target = area.Clamped(point);
  return true;
}

bool EntityCameraEye::GetMotionState(EyeMotionState& out, double rate, uint64_t, float dt) {
  if (!decoded) return false;
  std::shared_ptr<CameraEntity> e = entity.lock();
  if (!e) return false;
  // Kept for GetEyePositionScaled, which is not given the rate.
  rateIsOne = rate == 1.0;
  Quaterniond t = rotationTransition.endValue;
  if (followHeading) {
    // Keeps just the turn about the vertical axis, so the entity's pitch and roll do not tilt the
    // camera. A forward vector of (1, 0, 0) gives atan2(1, 0), a quarter turn.
    const Vector3d f = Rotated({0.0, 0.0, 1.0}, e->CameraOrientation());
    t = Quaterniond::FromAxisAngle({0.0, 1.0, 0.0}, std::atan2(f.x, f.z));
    t.Multiply(rotationTransition.endValue);
  }
  if (rate == 1.0) {
    orientation = t;
  } else {
    // The blend weight is the square root of v, capped at 1: dt 0.02 and rate 0.5 give v = 0.25
    // and weight 0.5. A zero dt leaves the orientation as it is.
    const double v = 50.0 * static_cast<double>(dt) * rate * rate;
    if (v > 0.0) {
      Quaterniond c = orientation;
      const double h = c.x * t.x + c.y * t.y + c.z * t.z + c.w * t.w;
      // A quaternion and its negation are the same rotation; flipping the sign makes the blend
      // take the shorter way round.
      if (h < 0.0) c = {-c.x, -c.y, -c.z, -c.w};
      if (std::fabs(1.0 - h) >= 1e-6) {
        const double w = v < 1.0 ? std::sqrt(v) : 1.0;
        Quaterniond m{c.x * (1 - w) + t.x * w, c.y * (1 - w) + t.y * w, c.z * (1 - w) + t.z * w,
                      c.w * (1 - w) + t.w * w};
        // A linear blend of two unit quaternions is shorter than unit length, so it is scaled back
        // before use as a rotation.
        m.Normalize();
        orientation = m;
      } else {
        orientation = t;
      }
    }
  }
  entityPoint = e->CameraPosition();
  out = {&anchor, &entityPoint, &velocity};
  return true;
}

void EntityCameraEye::GetEyePositionScaled(Vector3d& out, uint64_t time, float scale) {
  // At rate 1 the offset skips its timed glide, matching the orientation, which GetMotionState
  // then sets without blending.
  Vector3d offset = rateIsOne ? offsetTransition.endValue : offsetTransition.ValueAt(time);
  offset = offset * static_cast<double>(scale);
  out = anchor + Rotated(offset, orientation);
}

void EntityCameraEye::GetTargetPosition(Vector3d& out) {
  // Uses the end values, so the result is the goal and not the blended view.
  out = entityPoint + Rotated(offsetTransition.endValue, rotationTransition.endValue);
}

void EntityCameraEye::GetPositionRecord(PositionRecord& out, uint64_t time) {
  Vector3d p;
  GetEyePosition(p, time);
  out = MakeRecord(level, p);
}

bool EntityCameraEye::Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now,
                             const CameraArea& area) {
  int32_t kind, id;
  std::weak_ptr<CameraEntity> resolved;
  // Fields are read into locals and stored after the last check, so a short packet leaves the eye
  // unchanged. An entity that did not resolve still counts as decoded, but GetMotionState then
  // returns false.
  if (!ReadCameraEntity(buffer, resolver, kind, id, resolved)) return false;
  Vector3d offset;
  float q[4];
  if (!ReadCameraPoint(buffer, offset) || !ReadCameraFloat(buffer, q[0]) || !ReadCameraFloat(buffer, q[1]) ||
      !ReadCameraFloat(buffer, q[2]) || !ReadCameraFloat(buffer, q[3])) {
    return false;
  }
  const uint8_t follow = buffer.ReadUInt8();
  const uint16_t second = buffer.ReadUInt16();
  const uint16_t duration = buffer.ReadUInt16();
  if (buffer.Failed()) return false;
  entityKind = kind;
  entityId = id;
  entity = resolved;
  followHeading = follow == 1;
  secondTiming = second;
  transitionDuration = duration;
  if (duration != 0) {
    // Must come before the times change: the new glide starts from where the old one stands now.
    offsetTransition.startValue = offsetTransition.ValueAt(now);
    offsetTransition.startTime = now;
    offsetTransition.endTime = now + duration;
  } else {
    offsetTransition.endTime = 0;
  }
  offsetTransition.endValue = area.ClampedOffset(offset);
  rotationTransition.Retarget(Quaterniond(q[0], q[1], q[2], q[3]), duration, now);
  decoded = true;
  return true;
}

void EntityCameraEye::SetTarget(const std::shared_ptr<CameraEntity>& target, const Vector3d& offset,
                                const Quaterniond& rotation, uint64_t now) {
  decoded = true;
  entity = target;
  pinnedPending = false;
  followHeading = false;
  secondTiming = 200;
  transitionDuration = 100;
  // A null target keeps the previous level.
  if (target) level = target->DrawnLevel();
  offsetTransition.startValue = offsetTransition.ValueAt(now);
  offsetTransition.startTime = now;
  offsetTransition.endTime = now + 100;
  offsetTransition.endValue = offset;
  rotationTransition.Retarget(rotation, 100, now);
}

void EntityCameraEye::SetOrientation(const Quaterniond& rotation, uint64_t now) {
  Quaterniond q = rotation;
  // Builds on the end rotation, not the blended one, so calls made during a glide add up in full.
  q.Multiply(rotationTransition.endValue);
  rotationTransition.Retarget(q, transitionDuration, now);
}

double EntityCameraEye::GetHeading() {
  const Vector3d d = Rotated(offsetTransition.endValue, orientation);
  if (d.x == 0.0 && d.z == 0.0) return 0.0;
  const double a = std::atan2(d.x, d.z);
  // Maps atan2's result to a heading in radians from -pi up to, but not including, pi. An offset
  // along +x has a = pi/2 and gives pi/2; one along +z has a = 0 and gives -pi.
  return a > 0.0 ? M_PI - a : -(a + M_PI);
}

double EntityCameraEye::GetHeadingAndAngles(int32_t angles[2]) {
  angles[0] = pinnedAngles[0];
  angles[1] = pinnedAngles[1];
  return GetHeading();
}

double EntityCameraEye::GetSnappedHeading() {
  // Clears the low three bits, rounding down to a multiple of 8: 1023 becomes 1016 and -1 becomes
  // -8.
  const int32_t yaw = OrientationToAngleUnits(orientation).yaw & ~7;
  return static_cast<double>(AngleUnitsToRadians(yaw));
}

bool EntityCameraEye::ProbeGround(int32_t& clearance, const CameraGround& ground, bool queryOption,
                                  bool raiseLevel) {
  Vector3d target;
  GetTargetPosition(target);
  // Converting a NaN or infinity to an integer is undefined, so this test precedes the casts.
  if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return false;
  const int32_t x = static_cast<int32_t>(target.x);
  const int32_t z = static_cast<int32_t>(target.z);
  int32_t probeLevel = level;
  // Tiles are 512 units wide, so x = 1000 lies in tile 1. On a bridge tile the ground is taken
  // from one level up.
  if (raiseLevel && ground.IsBridgeTile(x >> 9, z >> 9)) probeLevel += 1;
  int32_t height = 0;
  if (!ground.GetGroundHeight(probeLevel, x, z, queryOption, height)) return false;
  // A target exactly at ground height gives 614; height 1000 with y 400 gives 1214.
  clearance = height - static_cast<int32_t>(target.y) + 614;
  return true;
}

void PathCameraEye::Update(const Vector3d& maxSpeed, const Vector3d& acceleration, float dt) {
  auto narrow = [](const Vector3d& v) {
    return Vector3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
  };
  pathSet.Update(narrow(maxSpeed), narrow(acceleration), dt);
}

Vector3d PathCameraEye::PathPoint() {
  CameraPath* path = pathSet.Current();
  // Without a current path the eye sits at the origin.
  return path ? path->PointAtDistance(pathSet.distance) : Vector3d{};
}

double PathCameraEye::GetPathValue() {
  CameraPath* path = pathSet.Current();
  return path ? path->NodeValueAt(path->ParameterAtDistance(pathSet.distance)) : 0.0;
}

}  // namespace hlx
