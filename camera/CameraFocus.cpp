/*
 * Supplies the point a camera looks at, and holds the packet readers that the eye code shares.
 * Fixed and entity foci expose their points through GetMotionState for the caller to smooth, while
 * path foci follow their own progress. A linked focus has no progress of its own: it takes the
 * eye's parameter and applies it to its own path. The free focus gathers turn and move steps in
 * its fields, and its Update without arguments consumes them, writing the result to movedPosition
 * and leaving position to the caller.
 */
#include "camera/CameraFocus.h"

#include <cmath>

#include "camera/CameraEye.h"
#include "camera/CameraMotion.h"
#include "core/math/Matrix.h"

namespace hlx {

bool ReadCameraFloat(ByteBuffer& buffer, float& out) {
  out = buffer.ReadFloat();
  if (buffer.Failed() || !std::isfinite(out)) {
    // Marking the buffer makes a bad value look like short data, so callers need just one failure
    // check.
    buffer.MarkFailed();
    return false;
  }
  return true;
}

bool ReadCameraPoint(ByteBuffer& buffer, Vector3d& out) {
  float x, y, z;
  if (!ReadCameraFloat(buffer, x) || !ReadCameraFloat(buffer, y) || !ReadCameraFloat(buffer, z)) return false;
  if (!IsCameraCoordinate(x) || !IsCameraCoordinate(y) || !IsCameraCoordinate(z)) {
    buffer.MarkFailed();
    return false;
  }
  // Written after all three pass, so a rejected point leaves the caller's value alone.
  out = {x, y, z};
  return true;
}

PositionRecord MakeRecord(int32_t level, const Vector3d& p) {
  return {level, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Resolves an entity named by the packet. A controller without a resolver
// leaves the entity unresolved rather than throwing out of a packet handler.
bool ReadCameraEntity(ByteBuffer& buffer, const EntityResolver& resolver, int32_t& kind, int32_t& id,
                std::weak_ptr<CameraEntity>& entity) {
  // Held in locals so that short data leaves kind, id and entity untouched.
  const int32_t k = buffer.ReadUInt8();
  const int32_t i = buffer.ReadUInt16();
  if (buffer.Failed()) return false;
  kind = k;
  id = i;
  // An empty entity is still a success; users find out when they lock the weak reference.
  entity = resolver ? resolver(k, i) : std::shared_ptr<CameraEntity>();
  return true;
}

bool FixedCameraFocus::GetMotionState(FocusMotionState& out) {
  if (!set) return false;
  out = {&approach, &current, &target, &velocity};
  return true;
}

void FixedCameraFocus::GetPositionRecord(PositionRecord& out) { out = MakeRecord(level, current); }

bool FixedCameraFocus::Decode(ByteBuffer& buffer, const EntityResolver&, const CameraArea& area) {
  Vector3d point;
  if (!ReadCameraPoint(buffer, point)) return false;
  set = true;
  target = area.Clamped(point);
  return true;
}

Vector3d EntityCameraFocus::RotatedOffset() const {
  Vector3d out = offset;
  if (offsetFollowsOrientation) {
    // If the entity is gone, the offset is used unrotated.
    if (std::shared_ptr<CameraEntity> e = entity.lock()) out.RotateInPlace(e->CameraOrientation());
  }
  return out;
}

bool EntityCameraFocus::GetMotionState(FocusMotionState& out) {
  if (!decoded) return false;
  std::shared_ptr<CameraEntity> e = entity.lock();
  if (!e) return false;
  // The smoothing chases the bare entity position. The offset is added afterwards in GetPosition,
  // so a turning entity swings the offset at once, without smoothing lag.
  target = e->CameraPosition();
  out = {&approach, &current, &target, &velocity};
  return true;
}

void EntityCameraFocus::GetPosition(Vector3d& out) { out = RotatedOffset() + current; }
void EntityCameraFocus::GetTargetPoint(Vector3d& out) { out = RotatedOffset() + target; }
void EntityCameraFocus::GetPositionRecord(PositionRecord& out) { out = MakeRecord(level, current); }

bool EntityCameraFocus::Decode(ByteBuffer& buffer, const EntityResolver& resolver, const CameraArea& area) {
  if (!ReadCameraEntity(buffer, resolver, entityKind, entityId, entity)) return false;
  Vector3d o;
  if (!ReadCameraPoint(buffer, o)) return false;
  const uint8_t follows = buffer.ReadUInt8();
  if (buffer.Failed()) return false;
  offset = area.ClampedOffset(o);
  // Any byte other than 1 keeps the offset in world axes.
  offsetFollowsOrientation = follows == 1;
  decoded = true;
  return true;
}

void EntityCameraFocus::SetTarget(const std::shared_ptr<CameraEntity>& target, const Vector3d& offset_,
                                  bool followOrientation) {
  entity = target;
  offset = offset_;
  offsetFollowsOrientation = followOrientation;
  decoded = true;
}

void PathCameraFocus::Update(const Vector3d& maxSpeed, const Vector3d& acceleration, float dt) {
  auto narrow = [](const Vector3d& v) {
    return Vector3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
  };
  pathSet.Update(narrow(maxSpeed), narrow(acceleration), dt);
}

// The reference is to a member that the next call overwrites; copy the value to keep it.
const Vector3d& PathCameraFocus::GetPositionRef() {
  position = pathSet.paths.empty() ? Vector3d{} : pathSet.paths.front().PointAtParameter(pathSet.parameter);
  return position;
}

void PathCameraFocus::GetPosition(Vector3d& out) {
  CameraPath* path = pathSet.Current();
  out = path ? path->PointAtDistance(pathSet.distance) : Vector3d{};
}

double PathCameraFocus::GetPathValue() {
  if (pathSet.paths.empty()) return 0.0;
  CameraPath& first = pathSet.paths.front();
  return first.NodeValueAt(first.ParameterAtDistance(pathSet.distance));
}

void FreeCameraFocus::GetPositionRecord(PositionRecord& out) { out = MakeRecord(-1, position); }

bool FreeCameraFocus::Decode(ByteBuffer& buffer, const EntityResolver&, const CameraArea&) {
  float x, y, z, w;
  if (!ReadCameraFloat(buffer, x) || !ReadCameraFloat(buffer, y) || !ReadCameraFloat(buffer, z) ||
      !ReadCameraFloat(buffer, w)) {
    return false;
  }
  // Assigned after all four floats are read, so a failed decode keeps the old orientation. The
  // packet carries no position for this focus.
  orientation = {x, y, z, w};
  decoded = true;
  return true;
}

namespace {

// Folds an angle in units of 16384 per turn into the range -8191 to 8192, so the shorter turn is
// used: 12288 becomes -4096, and -8192 becomes 8192. Negating in 64 bits keeps the lowest int32_t
// value from overflowing.
int32_t FoldAngle(int32_t v) {
  int64_t f;
  if (v >= 0) {
    f = v % 16384;
  } else {
    const int64_t r = (-static_cast<int64_t>(v)) % 16384;
    f = r == 0 ? 0 : 16384 - r;
  }
  return static_cast<int32_t>(f > 8192 ? f - 16384 : f);
}

}  // namespace

bool FreeCameraFocus::Update() {
  if (pitchStep != 0 || yawStep != 0) {
    // The factor is half of 2 pi / 16384, since a quaternion takes the half angle. A quarter turn
    // of 4096 units gives about 0.785, or pi/4.
    const float hp = 0.0001917476f * static_cast<float>(FoldAngle(pitchStep));
    orientation.Multiply(Quaternion(std::sin(hp), 0.0f, 0.0f, std::cos(hp)));
    Vector3 axis(0.0f, 1.0f, 0.0f);
    // The conjugate carries the vertical axis into the frame of the orientation. It uses the
    // orientation already pitched, so the pitch step has to be applied first.
    axis.Rotate(Quaternion(-orientation.x, -orientation.y, -orientation.z, orientation.w));
    const float len2 = axis.LengthSquared();
    if (len2 > 0.0f) axis = axis * (1.0f / std::sqrt(len2));
    const float hy = -0.0001917476f * static_cast<float>(FoldAngle(yawStep));
    const float s = std::sin(hy);
    orientation.Multiply(Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(hy)));
    pitchStep = yawStep = 0;
  }
  // A turn alone has taken effect by now but returns false, and movedPosition keeps its old value.
  if (sideMove == 0.0f && forwardMove == 0.0f) return false;
  Vector3 forward(0.0f, 0.0f, forwardMove);
  // Both moves are rotated by the orientation after this call's turn, so they follow the new view
  // direction.
  forward.Rotate(orientation);
  Vector3 side(sideMove, 0.0f, 0.0f);
  side.Rotate(orientation);
  movedPosition = position + Vector3d{side.x, side.y, side.z} + Vector3d{forward.x, forward.y, forward.z};
  double* axes[3] = {&movedPosition.x, &movedPosition.y, &movedPosition.z};
  for (int i = 0; i < 3; ++i) {
    // Entries 0 to 2 are the lower limits for x, y and z, and 3 to 5 the upper ones; -1 means no
    // limit. With bounds[3] at 6400, an x of 6500 becomes 6400.
    if (bounds[i] != -1.0 && bounds[i] > *axes[i]) *axes[i] = bounds[i];
    if (bounds[i + 3] != -1.0 && *axes[i] > bounds[i + 3]) *axes[i] = bounds[i + 3];
  }
  sideMove = forwardMove = 0.0f;
  return true;
}

void FreeCameraFocus::SetDirection(float x, float y, float z) {
  orientation = Quaternion();
  Matrix3 m;
  const float len2 = x * x + y * y + z * z;
  // Too short a vector has no usable direction, and dividing by its length could blow up; the
  // matrix then stays as constructed.
  if (len2 >= 1e-12f) {
    const float k = 1.0f / std::sqrt(len2);
    const Vector3 n(x * k, y * k, z * k);
    // The side axis is normally vertical cross n, which vanishes when n is vertical, so that case
    // uses another perpendicular. For n = (0, 0, 1), r is (1, 0, 0) and u is (0, 1, 0); for n =
    // (0, 1, 0), r is (0, 0, 1).
    Vector3 r = std::fabs(n.y) > 0.9999999f ? Vector3(0.0f, -n.z, n.y) : Vector3(n.z, 0.0f, -n.x);
    const float rl = r.LengthSquared();
    if (rl > 0.0f) r = r * (1.0f / std::sqrt(rl));
    const Vector3 u(n.y * r.z - n.z * r.y, n.z * r.x - n.x * r.z, n.x * r.y - n.y * r.x);
    // Columns r, u, n.
    m.m[0] = r.x, m.m[1] = u.x, m.m[2] = n.x;
    m.m[3] = r.y, m.m[4] = u.y, m.m[5] = n.y;
    m.m[6] = r.z, m.m[7] = u.z, m.m[8] = n.z;
  }
  const Quaternion q = Quaternion::FromMatrix3(m);
  // Stores the conjugate, the inverse of the rotation FromMatrix3 returned.
  orientation = {-q.x, -q.y, -q.z, q.w};
  decoded = true;
}

// Turns the distance travelled on the eye's first path into a parameter. Returns false once the
// eye is gone, while a living eye without paths gives 0, the start value.
bool LinkedPathCameraFocus::EyeParameter(double& p) {
  std::shared_ptr<PathCameraEye> eye = eyeLink.lock();
  if (!eye) return false;
  p = eye->pathSet.paths.empty() ? 0.0 : eye->pathSet.paths.front().ParameterAtDistance(eye->pathSet.distance);
  return true;
}

const Vector3d& LinkedPathCameraFocus::GetPositionRef() {
  double p = 0.0;
  // Falls back to the origin without an eye, whereas GetPosition leaves the caller's point as it
  // was.
  position = EyeParameter(p) ? path.PointAtParameter(p) : Vector3d{};
  return position;
}

void LinkedPathCameraFocus::GetPosition(Vector3d& out) {
  double p = 0.0;
  if (EyeParameter(p)) out = path.PointAtParameter(p);
}

double LinkedPathCameraFocus::GetPathValue() {
  double p = 0.0;
  return EyeParameter(p) ? path.NodeValueAt(p) : 0.0;
}

bool LinkedPathCameraFocus::Decode(ByteBuffer& buffer, const EntityResolver&, const CameraArea& area) {
  // Decoded into a local, so bad data leaves the path in use intact.
  CameraPath decodedPath;
  if (!decodedPath.Decode(buffer, area)) return false;
  path = std::move(decodedPath);
  return true;
}

}  // namespace hlx
