/*
 * Each frame, Update moves the focus, corrects an eye against the ground, moves the eye and
 * advances the effects; GetViewMatrix then builds the matrix from where both stand and applies the
 * effects on top. SetFocusType and SetEyeType swap in the concrete objects, whose type number
 * decides every downcast, so number and class must agree. While blendActive is set, focus and eye
 * ease from blendFrom towards their targets instead of following the smoothing mode. Public
 * queries test the focus or eye before using it, whereas BuildView relies on its caller having
 * done so.
 */
#include "camera/CameraController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "camera/CameraMotion.h"

namespace hlx {

namespace {

Vector3 Narrow(const Vector3d& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

CameraController::CameraController(const EntityResolver& resolver) : entityResolver(resolver) {
  effects.reserve(4);
  focusAcceleration = {kInfinity, 0.0, 0.0};
  eyeAcceleration = {kInfinity, 0.0, 0.0};
}

bool CameraController::IsReady() const { return focus && focus->IsActive() && eye && eye->IsActive(); }

float CameraController::GetFieldOfView() const {
  // Zoom narrows the angle only for an entity eye: 1.57 at zoom 2 gives 0.785. A zoom of zero
  // falls through to the plain angle, which avoids dividing by zero.
  if (eye && eye->type == 1 && zoomFactor != 0.0f) return fieldOfView / zoomFactor;
  return fieldOfView;
}

// Answers from the cached value until InvalidateFarDistance or SetNearDistance marks it dirty;
// until then a changed index or preset in world has no effect. An index outside 0 to 3 uses
// presets[4]. With index 2 and presets[2] at 3072 the result is 4096.
double CameraController::GetFarDistance(const DrawDistanceView& world) {
  if (!farDistanceDirty) return farDistance;
  const int32_t i = world.drawDistanceIndex;
  const uint32_t preset = (i >= 0 && i <= 3) ? world.presets[i] : world.presets[4];
  farDistance = static_cast<double>(static_cast<uint32_t>(preset + 1024u));
  farDistanceDirty = false;
  return farDistance;
}

void CameraController::SetNearDistance(int32_t d) {
  nearDistance = d < 1 ? kDefaultNear : static_cast<double>(d);
  farDistanceDirty = true;
}

// Leaves out untouched when there is no eye. Only an entity eye takes the zoom factor into
// account.
void CameraController::GetEyePoint(Vector3d& out, uint64_t time) {
  if (!eye) return;
  if (eye->type == 1) {
    eye->GetEyePositionScaled(out, time, zoomFactor);
  } else {
    eye->GetEyePosition(out, time);
  }
}

bool CameraController::GetViewMatrix(Matrix& out) {
  if (!IsReady()) return false;
  return BuildView(out);
}

bool CameraController::GetViewDirection(Vector3d& out) {
  if (!IsReady()) return false;
  Vector3d f, e;
  focus->GetPosition(f);
  GetEyePoint(e, Now());
  const Vector3d d = f - e;
  out = d * InverseLength(d);
  return true;
}

double CameraController::GetEyeHeadingAndAngles(int32_t angles[2]) {
  if (!IsReady()) return 0.0;
  return eye->GetHeadingAndAngles(angles);
}

double CameraController::GetEyeHeading() {
  if (!IsReady()) return 0.0;
  double h = eye->GetHeading();
  // Moves a negative heading up one full turn, so -1.5 becomes about 4.78.
  if (h < 0.0) h += 6.2831854820251465;
  return h;
}

bool CameraController::GetEyePoint3d(Vector3d& out) {
  if (!eye || !eye->IsActive()) return false;
  GetEyePoint(out, Now());
  return true;
}

bool CameraController::GetEyePoint3f(Vector3& out) {
  Vector3d p;
  if (!GetEyePoint3d(p)) return false;
  out = Narrow(p);
  return true;
}

bool CameraController::GetFocusPosition3d(Vector3d& out) {
  if (!focus || !focus->IsActive()) return false;
  focus->GetPosition(out);
  return true;
}

bool CameraController::GetFocusPosition3f(Vector3& out) {
  Vector3d p;
  if (!GetFocusPosition3d(p)) return false;
  out = Narrow(p);
  return true;
}

bool CameraController::GetEyeCurrentPosition3d(Vector3d& out) {
  if (!eye || !eye->IsActive()) return false;
  eye->GetCurrentPosition(out);
  return true;
}

bool CameraController::GetEyeCurrentPosition3f(Vector3& out) {
  Vector3d p;
  if (!GetEyeCurrentPosition3d(p)) return false;
  out = Narrow(p);
  return true;
}

bool CameraController::GetFocusCurrentPosition3d(Vector3d& out) {
  if (!focus || !focus->IsActive()) return false;
  out = focus->GetPositionRef();
  return true;
}

bool CameraController::GetFocusCurrentPosition3f(Vector3& out) {
  Vector3d p;
  if (!GetFocusCurrentPosition3d(p)) return false;
  out = Narrow(p);
  return true;
}

bool CameraController::GetEyeOrientation(Quaterniond& out) {
  if (eye && eye->IsActive() && eye->type == 1) {
    out = static_cast<EntityCameraEye&>(*eye).rotationTransition.endValue;
    return true;
  }
  out = Quaterniond();
  return false;
}

// Converting a quaternion to whole units can shift an angle slightly, so the angles given to
// SetViewAngles are handed back while the derived ones stay within 2 units of them. With 300
// pinned, a derived 301 still reports 300; a derived 303 drops the pin, and derived values are
// used until SetViewAngles pins again. On failure pitch and yaw are not written.
bool CameraController::GetViewAngles(Quaterniond& q, int32_t& pitch, int32_t& yaw) {
  if (!eye || !eye->IsActive() || eye->type != 1) {
    q = Quaterniond();
    return false;
  }
  auto& e = static_cast<EntityCameraEye&>(*eye);
  q = e.rotationTransition.endValue;
  const AngleUnits units = OrientationToAngleUnits(q);
  const int32_t p = units.pitch >> 3;
  const int32_t y = units.yaw >> 3;
  if (e.pinnedPending && std::abs(p - e.pinnedAngles[0]) <= 2 && std::abs(y - e.pinnedAngles[1]) <= 2) {
    pitch = e.pinnedAngles[0];
    yaw = e.pinnedAngles[1];
    return true;
  }
  e.pinnedPending = false;
  pitch = p;
  yaw = y;
  return true;
}

void CameraController::SetViewAngles(const Quaterniond& q, int32_t pitch, int32_t yaw) {
  // Both eyeType and the object's own type must be 1, because the cast below is unchecked.
  if (!IsReady() || !enabled || eyeType != 1 || eye->type != 1) return;
  auto& e = static_cast<EntityCameraEye&>(*eye);
  e.rotationTransition.Retarget(q, e.transitionDuration, Now());
  e.pinnedAngles[0] = pitch;
  e.pinnedAngles[1] = yaw;
  e.pinnedPending = true;
}

bool CameraController::GetEyePositionRecord(PositionRecord& out) {
  if (!eye || !eye->IsActive()) return false;
  eye->GetPositionRecord(out, Now());
  return true;
}

bool CameraController::GetFocusPositionRecord(PositionRecord& out) {
  if (!focus || !focus->IsActive()) return false;
  focus->GetPositionRecord(out);
  return true;
}

bool CameraController::IsEyePitchLimited() const {
  return eye && eye->type == 1 && static_cast<const EntityCameraEye&>(*eye).pitchLimited;
}

// Unless forced, does nothing while the controller is disabled. An unknown type is still recorded
// in focusType but keeps the old focus object, so the two can differ; SetEyeType instead ignores
// an unknown type entirely. Holders of a pointer from GetFocusSlot keep the replaced object.
void CameraController::SetFocusType(int32_t type, bool force) {
  if (!force && !enabled) return;
  std::shared_ptr<CameraFocus> made;
  switch (type) {
    case 0: made = std::make_shared<FixedCameraFocus>(); break;
    case 1: made = std::make_shared<EntityCameraFocus>(); break;
    case 2: made = std::make_shared<PathCameraFocus>(2, 1); break;
    case 3: made = std::make_shared<FreeCameraFocus>(); break;
    case 4: made = std::make_shared<PathCameraFocus>(4, 2); break;
    case 5: made = std::make_shared<LinkedPathCameraFocus>(); break;
    case 6: made = std::make_shared<PathCameraFocus>(6, 3); break;
    default: break;
  }
  focusType = type;
  if (made) focus = std::move(made);
}

void CameraController::SetEyeType(int32_t type, bool force) {
  if (!force && !enabled) return;
  std::shared_ptr<CameraEye> made;
  switch (type) {
    case 0: made = std::make_shared<FixedCameraEye>(); break;
    case 1: made = std::make_shared<EntityCameraEye>(); break;
    case 2: made = std::make_shared<PathCameraEye>(2, 1); break;
    case 3: made = std::make_shared<PathCameraEye>(3, 2); break;
    case 4: made = std::make_shared<PathCameraEye>(4, 3); break;
    default: return;
  }
  eyeType = type;
  eye = std::move(made);
}

// Keeps the list sorted by id with one entry per id, which the binary searches here and in
// RemoveEffect depend on. With ids 1 and 4 stored, 3 goes between them, and a second 4 replaces
// the first.
void CameraController::StoreEffect(const std::shared_ptr<CameraEffect>& effect) {
  if (!effect) return;
  auto it = std::lower_bound(effects.begin(), effects.end(), effect->id,
                             [](const EffectEntry& e, int32_t id) { return e.id < id; });
  if (it != effects.end() && it->id == effect->id) {
    it->effect = effect;
  } else {
    effects.insert(it, EffectEntry{effect->id, effect});
  }
}

void CameraController::RemoveEffect(int32_t id) {
  auto it = std::lower_bound(effects.begin(), effects.end(), id,
                             [](const EffectEntry& e, int32_t key) { return e.id < key; });
  if (it != effects.end() && it->id == id) effects.erase(it);
}

std::shared_ptr<CameraEffect> CameraController::FindEffect(int32_t id) const {
  for (const EffectEntry& e : effects) {
    if (e.id == id) return e.effect;
  }
  return {};
}

// Entries take effect as they are read, so a failure part way leaves the earlier removals and
// changes in place.
bool CameraController::DecodeEffects(ByteBuffer& buffer) {
  const uint8_t count = buffer.ReadUInt8();
  if (buffer.Failed()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t action = buffer.ReadUInt8();
    const int32_t id = buffer.ReadUInt8();
    if (buffer.Failed()) return false;
    if (action == 0) {
      RemoveEffect(id);
      continue;
    }
    const int32_t kind = buffer.ReadUInt8();
    if (buffer.Failed()) return false;
    // A stored effect keeps its class and decodes its own data; the kind byte just read matters
    // only when a new effect is made.
    if (std::shared_ptr<CameraEffect> stored = FindEffect(id)) {
      if (!stored->Decode(buffer)) return false;
      continue;
    }
    std::shared_ptr<CameraEffect> made;
    if (kind == 0) {
      made = std::make_shared<OscillationCameraEffect>(id);
    } else if (kind == 1) {
      made = std::make_shared<RollCameraEffect>(id);
    } else {
      continue;
    }
    if (!made->Decode(buffer)) return false;
    made->tag = kind;
    // Stored only after a successful decode, so a failed new effect never enters the list.
    StoreEffect(made);
  }
  return true;
}

// Looks up the entities again from their kind and id. Targets not yet decoded, or with kind -1,
// keep the entity they have. Type number and object are both checked because SetFocusType can
// leave them different.
void CameraController::ResolveTargets() {
  if (!entityResolver) return;
  if (focusType == 1 && focus && focus->type == 1) {
    auto& f = static_cast<EntityCameraFocus&>(*focus);
    if (f.decoded && f.entityKind != -1) f.entity = entityResolver(f.entityKind, f.entityId);
  }
  if (eyeType == 1 && eye && eye->type == 1) {
    auto& e = static_cast<EntityCameraEye&>(*eye);
    if (e.decoded && e.entityKind != -1) e.entity = entityResolver(e.entityKind, e.entityId);
  }
}

// The rotation q is worked out once, before anything moves, so focus and eye are smoothed with the
// same one. Ground correction comes before UpdateEye so that the eye follows the corrected target
// or rotation in this same frame.
void CameraController::Update(const CameraGround* ground, int32_t height, int32_t width, float dt) {
  const uint64_t now = Now();
  lastDt_ = dt;
  Quaterniond q;
  if (IsReady() && focus->type != 3) {
    Vector3d a, b;
    focus->GetPosition(a);
    GetEyePoint(b, now);
    const Vector3d c = a.Cross(b);
    Quaterniond r{c.x, c.y, c.z, Dot(a, b) + std::pow(Dot(a, a) * Dot(b, b), 0.25)};
    const double len2 = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    // Points at the origin give a zero length and huge ones an infinite length; q then keeps its
    // default instead of a broken rotation.
    if (len2 > 0.0 && std::isfinite(len2)) {
      r.Normalize();
      const double n2 = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
      if (!(n2 > 0.0) || !std::isfinite(n2)) r.w = 1.0;
      q = r;
    }
  }
  if (focus) UpdateFocus(now, q, dt);
  if (eye) {
    if (eye->type == 1 && eye->IsActive() && ground && terrainAvoidance) {
      SightLineSearch(static_cast<EntityCameraEye&>(*eye), *ground, now);
    } else if (eye->type == 0 && eye->IsActive() && ground && terrainAvoidance) {
      auto& fixed = static_cast<FixedCameraEye&>(*eye);
      // Converting a non-finite double to an integer is undefined, hence the test before the
      // casts.
      if (fixed.keepAboveGround && std::isfinite(fixed.target.x) && std::isfinite(fixed.target.z)) {
        const int32_t x = static_cast<int32_t>(fixed.target.x);
        const int32_t z = static_cast<int32_t>(fixed.target.z);
        int32_t level = fixed.level;
        if (ground->IsBridgeTile(x / 512, z / 512)) level += 1;
        int32_t h = 0;
        // Raises the target to at least 512 above the ground: height 100 lifts a target at 400 to
        // 612. If no height is found, the target stays.
        if (ground->GetGroundHeight(level, x, z, groundQueryOption, h) && fixed.target.y < h + 512) {
          fixed.target.y = h + 512;
        }
      }
    }
    UpdateEye(now, ground, q, height, dt, width);
  }
  for (EffectEntry& e : effects) e.effect->Update(dt);
}

// Runs a ten-step bisection on the eye's rotation, starting only when the first probe succeeds
// with a positive c. An expired entity or a failed probe ends it, and a failure inside the loop
// keeps the last rotation tried.
void CameraController::SightLineSearch(EntityCameraEye& e, const CameraGround& ground, uint64_t now) {
  std::shared_ptr<CameraEntity> entity = e.entity.lock();
  if (!entity) return;
  const int32_t level = entity->DrawnLevel();
  e.level = level;
  const bool bridge = level < 3 && level == entity->Plane();
  int32_t c = 0;
  if (!e.ProbeGround(c, ground, groundQueryOption, bridge)) return;
  if (c <= 0) return;
  const Vector3d v = Rotated({0.0, 0.0, 1.0}, e.rotationTransition.endValue);
  const Vector3d h = Vector3d{v.x, 0.0, v.z} * InverseLength({v.x, 0.0, v.z});
  double lower = Dot(h, v);
  double upper = 1.570796327;
  for (int i = 0; i < 10; ++i) {
    const double mid = (lower + upper) / 2.0;
    // The step is half the interval, so either branch below halves what is left: bounds 0.6 and
    // 1.6 turn by 0.5 first, then by 0.25. The sign of the last probe picks the direction, and the
    // first turn is always negative because c is positive on entry.
    const double s = mid - lower;
    const double turn = c > 0 ? -s : s;
    const Vector3d right = Rotated({1.0, 0.0, 0.0}, e.rotationTransition.endValue);
    Quaterniond r = Quaterniond::FromAxisAngle(right, turn);
    r.Multiply(e.rotationTransition.endValue);
    // The candidate goes into the eye before probing, since the probe is handed no rotation of its
    // own.
    e.rotationTransition.Retarget(r, e.transitionDuration, now);
    if (!e.ProbeGround(c, ground, groundQueryOption, bridge)) return;
    if (c < 1) {
      upper -= s;
    } else {
      lower = mid;
    }
  }
}

// Path types move themselves and skip both smoothing and blending. For the rest, GetMotionState
// supplies pointers, so the follow steps work directly on the focus's own state. A smoothing mode
// outside 0 to 2 leaves it still.
void CameraController::UpdateFocus(uint64_t now, const Quaterniond& q, float dt) {
  const int32_t t = focus->type;
  if (t == 2 || t == 4 || t == 5 || t == 6) {
    focus->Update(focusMaxSpeed, focusAcceleration, dt);
    return;
  }
  FocusMotionState s;
  if (!focus->GetMotionState(s)) return;
  if (!blendActive) {
    switch (smoothingMode) {
      case 0:
        FollowStepWorldAxes(*s.current, *s.target, *s.velocity, focusAcceleration, focusMaxSpeed, snapDistance, dt,
                            settleDistance);
        break;
      case 1:
        FollowStepViewAxes(*s.current, q, *s.target, *s.velocity, focusAcceleration, focusMaxSpeed, dt,
                           accelerationScale, accelerationScaleDistance, snapDistance, settleDistance);
        break;
      case 2:
        SpringFollowStep(*s.current, q, *s.target, *s.velocity, focusSpringAcceleration, snapDistance, dt,
                         focusSpringDamping, springSettleDistance);
        break;
      default: break;
    }
    return;
  }
  Vector3d target;
  focus->GetTargetPoint(target);
  // Unsigned: a start time later than now wraps to a huge value and counts as a finished blend.
  const uint64_t elapsed = now - focusBlendStart;
  Vector3d p = target;
  bool ended = true;
  if (focusBlendDuration > 0 && elapsed < static_cast<uint64_t>(focusBlendDuration)) {
    // k is the share of time left, and its cube makes the move start fast and end gently. Halfway
    // through 2000 ms, k is 0.5 and 0.875 of the distance is covered.
    const double k = static_cast<double>(focusBlendDuration - static_cast<int64_t>(elapsed)) / focusBlendDuration;
    p = blendFrom[1] + (target - blendFrom[1]) * (1.0 - k * k * k);
    ended = false;
  }
  focus->SetPosition(p - focus->GetOffset());
  // blendActive is shared, so whichever of focus and eye finishes first ends the blend for both.
  if (ended) {
    blendFrom[0] = blendFrom[1] = {};
    blendActive = false;
  }
}

void CameraController::UpdateEye(uint64_t now, const CameraGround*, const Quaterniond& q, int32_t, float dt,
                                 int32_t) {
  if (eye->IsPathDriven()) {
    eye->Update(eyeMaxSpeed, eyeAcceleration, dt);
    return;
  }
  EyeMotionState s;
  if (!eye->GetMotionState(s, eyeRate, now, dt)) return;
  if (!blendActive) {
    switch (smoothingMode) {
      case 0:
        FollowStepWorldAxes(*s.current, *s.target, *s.velocity, eyeAcceleration, eyeMaxSpeed, snapDistance, dt,
                            settleDistance);
        break;
      case 1:
        FollowStepViewAxes(*s.current, q, *s.target, *s.velocity, eyeAcceleration, eyeMaxSpeed, dt,
                           accelerationScale, accelerationScaleDistance, snapDistance, settleDistance);
        break;
      case 2:
        SpringFollowStep(*s.current, q, *s.target, *s.velocity, eyeSpringAcceleration, snapDistance, dt,
                         eyeSpringDamping, springSettleDistance);
        break;
      default: break;
    }
    return;
  }
  Vector3d target;
  eye->GetTargetPosition(target);
  const uint64_t elapsed = now - eyeBlendStart;
  Vector3d p = target;
  bool ended = true;
  if (eyeBlendDuration > 0 && elapsed < static_cast<uint64_t>(eyeBlendDuration)) {
    const double k = static_cast<double>(eyeBlendDuration - static_cast<int64_t>(elapsed)) / eyeBlendDuration;
    p = blendFrom[0] + (target - blendFrom[0]) * (1.0 - k * k * k);
    ended = false;
  }
  Quaterniond rotation;
  if (eye->type == 1) rotation = static_cast<EntityCameraEye&>(*eye).rotationTransition.endValue;
  // The offset is taken off again because the blend runs between final points. For an entity eye
  // it must first be turned by the eye's rotation.
  eye->SetCurrentPosition(p - Rotated(eye->GetTargetOffset(), rotation));
  if (ended) {
    blendFrom[0] = blendFrom[1] = {};
    blendActive = false;
  }
}

void CameraController::ApplyEffects(Matrix& view) const {
  for (const EffectEntry& e : effects) e.effect->Apply(view);
}

// Dereferences focus and eye unchecked, so call it only when IsReady holds, as GetViewMatrix does.
bool CameraController::BuildView(Matrix& out) {
  const uint64_t now = Now();
  if (focus->type == 3) {
    auto& free = static_cast<FreeCameraFocus&>(*focus);
    Vector3d eyeAt;
    eye->GetCurrentPosition(eyeAt);
    free.SetPosition(eyeAt);
    // The code below fills only the rotation and translation cells; the fourth column comes from
    // this identity.
    out = Matrix::kIdentity;
    if (free.Update() && eye->type == 0) {
      auto& fixed = static_cast<FixedCameraEye&>(*eye);
      Vector3d moved;
      free.GetTargetPoint(moved);
      const Vector3 narrowed = Narrow(moved);
      fixed.set = true;
      fixed.target = {narrowed.x, narrowed.y, narrowed.z};
      // At level -1 the eye jumps to the new target at once; otherwise UpdateEye carries it there.
      if (fixed.level == -1) {
        fixed.current = fixed.target;
        fixed.velocity = {};
      }
    }
    const Quaternion& o = free.orientation;
    const float x = o.x, y = o.y, z = o.z, w = o.w;
    out.m[0] = 1 - 2 * (y * y + z * z);
    out.m[1] = 2 * (x * y + w * z);
    out.m[2] = 2 * (x * z - w * y);
    out.m[4] = 2 * (x * y - w * z);
    out.m[5] = 1 - 2 * (x * x + z * z);
    out.m[6] = 2 * (y * z + w * x);
    out.m[8] = 2 * (x * z + w * y);
    out.m[9] = 2 * (y * z - w * x);
    out.m[10] = 1 - 2 * (x * x + y * y);
    Vector3d at;
    eye->GetCurrentPosition(at);
    const Vector3 t = Narrow(at);
    out.m[12] = t.x;
    out.m[13] = t.y;
    out.m[14] = t.z;
    // Up to here the matrix places the camera in the world; its inverse takes world points into
    // view space.
    out.Invert();
    ApplyEffects(out);
    return true;
  }
  const double roll = eye->GetPathValue();
  Vector3d d0;
  GetViewDirection(d0);
  const Quaterniond turn = Quaterniond::FromAxisAngle(d0, -roll);
  Vector3d up = Rotated({0.0, 1.0, 0.0}, turn);
  // Looking exactly along up would make the cross product below vanish, so another axis stands in.
  if (std::fabs(Dot(d0, up)) == 1.0) up = {0.0, 0.0, 1.0};
  Vector3d eyeAt, focusAt;
  GetEyePoint(eyeAt, now);
  focus->GetPosition(focusAt);
  for (float& m : out.m) m = 0.0f;
  out.m[15] = 1.0f;
  const Vector3d v = focusAt - eyeAt;
  // Each axis is written only if its length is not zero, so coinciding eye and focus leave zeros
  // instead of NaN. With no roll, an eye at (0, 0, -100) and focus at the origin give m[10] = 1
  // and m[14] = 100, placing the focus at depth 100.
  if (Dot(v, v) != 0.0) {
    const Vector3d d = v * (1.0 / Length(v));
    out.m[2] = static_cast<float>(d.x), out.m[6] = static_cast<float>(d.y), out.m[10] = static_cast<float>(d.z);
    out.m[14] = static_cast<float>(-Dot(eyeAt, d));
    Vector3d r = up.Cross(d);
    if (Dot(r, r) != 0.0) {
      r = r * (1.0 / Length(r));
      out.m[0] = static_cast<float>(r.x), out.m[4] = static_cast<float>(r.y), out.m[8] = static_cast<float>(r.z);
      out.m[12] = static_cast<float>(-Dot(eyeAt, r));
      Vector3d u = d.Cross(r);
      if (Dot(u, u) != 0.0) {
        u = u * (1.0 / Length(u));
        out.m[1] = static_cast<float>(u.x), out.m[5] = static_cast<float>(u.y), out.m[9] = static_cast<float>(u.z);
        out.m[13] = static_cast<float>(-Dot(eyeAt, u));
      }
    }
  }
  ApplyEffects(out);
  return true;
}

}  // namespace hlx
