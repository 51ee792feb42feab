/*
 * Lets scripts read and drive the cutscene camera of the bound camera system. An operation takes
 * its arguments off the script stack, finds the camera, checks that the position or look-at track
 * is of the kind it works on, then writes the camera's fields or pushes results. With no camera
 * bound, setters do nothing and getters push placeholder values, while many operations met by a
 * wrong track kind raise the script error. The kind has to be chosen before the operations for
 * that kind are used; looking at an entity is the exception, as it switches the look-at kind
 * itself. Angles arrive as 14-bit turn units, and times and factors mostly as thousandths.
 */
#include "ops/ScriptCameraOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include "camera/CameraSystem.h"
#include "ops/CameraModeOperations.h"
#include "ops/CameraOperations.h"
#include "scene/camera/CameraAngles.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

// The factor is 2π / 16384, so a whole turn is 16384 units and the result lies above -π and up to
// +π. For example 12288 becomes -4096, about -1.5708 radians, and 16385 gives the same result as
// 1.
float ScriptCameraAngleRadians(int32_t angle) {
  // The low 14 bits as a signed turn fraction: above half a turn counts
  // from the other side (for a negative angle these are the bits of
  // 16384 - (-angle & 0x3fff), and 0 when those are 0).
  int32_t v = angle & 0x3fff;
  // The comparison is strict, so exactly half a turn (8192) stays positive and comes out as +π.
  if (v > 8192) v -= 16384;
  return static_cast<float>(v) * 0.0003834952f;
}

namespace {

// Stands for an acceleration without limit; ScriptCameraAcceleration returns it for -1.
constexpr double kScriptCameraInfinity = std::numeric_limits<double>::infinity();
// The highest effect id handed out; the counter goes back to 0 after it.
constexpr int32_t kScriptCameraLastEffectId = 125;

// Null while no camera system is bound, which callers have to test. The pointer refers to a member
// of the bound system and is not owned.
CameraController* ScriptCamera() {
  CameraSystem* cameras = BoundCameraSystem();
  return cameras != nullptr ? &cameras->cutsceneCamera : nullptr;
}

// Marks the bound system's camera as moved. Nothing here clears the mark, and without a bound
// system the call does nothing.
void ScriptCameraChanged() {
  if (CameraSystem* cameras = BoundCameraSystem()) cameras->cameraMoved = true;
}

// Widens the coordinates to double and leaves out w, which the fixed point operations keep
// separately as the track's level.
Vector3d ScriptCameraPoint(const ValuePoint& p) { return {p.x, p.y, p.z}; }

// The entity the script names: the run's event entity through the camera's
// resolver, or the local player.
std::shared_ptr<CameraEntity> ScriptCameraEntity(ScriptState& state, bool eventEntity, int32_t& kind,
                                                 int32_t& index) {
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr) return {};
  // The local player has no kind or index of its own here: both are -1, and the pointer is passed
  // on as it is, so it may be empty.
  if (!eventEntity) {
    kind = -1, index = -1;
    return cameras->localPlayer;
  }
  // Kind and index are written only once an event entity and a resolver are both present. Callers
  // therefore start them at -1 and test the returned pointer before using them.
  if (!state.eventEntity || !cameras->entityResolver) return {};
  kind = state.eventEntity->Kind();
  index = state.eventEntity->Index();
  return cameras->entityResolver(kind, index);
}

// --- Parts and kinds -------------------------------------------------------

ScriptStatus SetScriptCameraPositionKind(ScriptContext&, ScriptState& state) {
  // Popped before the camera is looked up, so the stack ends up the same whether or not a camera
  // is bound. The other operations with arguments keep to this order too.
  const int32_t kind = state.PopInt();
  if (CameraController* camera = ScriptCamera()) {
    camera->SetEyeType(kind, false);
    ScriptCameraChanged();
  }
  return ScriptStatus::Continue;
}

ScriptStatus SetScriptCameraLookAtKind(ScriptContext&, ScriptState& state) {
  const int32_t kind = state.PopInt();
  if (CameraController* camera = ScriptCamera()) {
    camera->SetFocusType(kind, false);
    ScriptCameraChanged();
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetScriptCameraPositionKind(ScriptContext&, ScriptState& state) {
  CameraController* camera = ScriptCamera();
  // The 0 for a missing camera is also the number of the fixed position kind, so the result alone
  // does not tell the two apart.
  state.PushInt(camera != nullptr ? camera->eyeType : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetScriptCameraLookAtKind(ScriptContext&, ScriptState& state) {
  CameraController* camera = ScriptCamera();
  state.PushInt(camera != nullptr ? camera->focusType : 0);
  return ScriptStatus::Continue;
}

ScriptStatus IsScriptCameraEnabled(ScriptContext&, ScriptState& state) {
  CameraController* camera = ScriptCamera();
  state.PushInt(camera != nullptr && camera->enabled ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus CommitScriptCameraPositionSource(ScriptContext&, ScriptState&) {
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  // Stores nothing: it checks that the position track is driven by a path and marks the camera as
  // moved. A missing track raises the error as well, but a missing camera does not.
  if (!camera->eye || !camera->eye->IsPathDriven()) return RaiseScriptError();
  ScriptCameraChanged();
  return ScriptStatus::Continue;
}

ScriptStatus CommitScriptCameraLookAtTarget(ScriptContext&, ScriptState&) {
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  const int32_t kind = camera->focusType;
  // The kinds turned away include 0, 1 and 3, the fixed, entity and free look-at kinds, which have
  // setters of their own in this code.
  if (kind != 2 && kind != 4 && kind != 5 && kind != 6) return RaiseScriptError();
  ScriptCameraChanged();
  return ScriptStatus::Continue;
}

// --- Fixed points ----------------------------------------------------------

// Puts the fixed camera position (or, with kLookAt, the fixed look-at point)
// at the popped point: the first placement jumps there at rest (the look-at
// point's approach with it), later ones become the target it moves to.
template <bool kLookAt>
ScriptStatus SetScriptCameraFixedPoint(ScriptContext&, ScriptState& state) {
  using FixedTrack = std::conditional_t<kLookAt, FixedCameraFocus, FixedCameraEye>;
  // Carries the level in w beside the three coordinates.
  const ValuePoint value = state.PopPosition();
  CameraController* camera = ScriptCamera();
  // A camera of another kind ignores the point quietly, with no script error and no change mark.
  if (camera == nullptr || (kLookAt ? camera->focusType : camera->eyeType) != 0) return ScriptStatus::Continue;
  // Stays null unless the track object itself carries type 0. The static casts below rely on that
  // tag, so the camera's kind field alone is not enough.
  FixedTrack* track = nullptr;
  if constexpr (kLookAt) {
    if (camera->focus && camera->focus->type == 0) track = static_cast<FixedTrack*>(camera->focus.get());
  } else {
    if (camera->eye && camera->eye->type == 0) track = static_cast<FixedTrack*>(camera->eye.get());
  }
  if (camera->enabled && track != nullptr) {
    const Vector3d point = ScriptCameraPoint(value);
    // A level of -1 marks a track that has not been placed. The test must come before level is
    // overwritten below; otherwise the first point would be approached from the old position
    // instead of being jumped to. A point whose own w is -1 leaves the mark in place, so the next
    // one jumps too.
    if (track->level == -1) {
      track->current = point;
      if constexpr (kLookAt) track->approach = point;
      track->velocity = {};
    }
    track->target = point;
    track->level = value.w;
    track->set = true;
  }
  ScriptCameraChanged();
  return ScriptStatus::Continue;
}

ScriptStatus GetScriptCameraFixedPosition(ScriptContext&, ScriptState& state) {
  CameraController* camera = ScriptCamera();
  // The answer when there is no fixed position to report: level -1 and a zero point.
  ValuePoint out{-1, 0.0f, 0.0f, 0.0f};
  if (camera != nullptr && camera->eyeType == 0 && camera->eye && camera->eye->type == 0) {
    const auto& eye = static_cast<const FixedCameraEye&>(*camera->eye);
    // Reports the target, not the current position, so while the camera is still moving the script
    // reads where it is heading. The doubles are narrowed to float.
    out = {eye.level, static_cast<float>(eye.target.x), static_cast<float>(eye.target.y),
           static_cast<float>(eye.target.z)};
  }
  state.PushPosition(out);
  return ScriptStatus::Continue;
}

ScriptStatus SetScriptCameraFixedPositionFlag(ScriptContext&, ScriptState& state) {
  // Only exactly 1 turns the flag on; 2 or -1 turns it off.
  const bool flag = state.PopInt() == 1;
  CameraController* camera = ScriptCamera();
  if (camera != nullptr && camera->enabled && camera->eye && camera->eye->type == 0) {
    static_cast<FixedCameraEye&>(*camera->eye).keepAboveGround = flag;
  }
  return ScriptStatus::Continue;
}

// --- Entities --------------------------------------------------------------

template <bool kEventEntity>
ScriptStatus FollowEntityWithScriptCamera(ScriptContext&, ScriptState& state) {
  // The arguments come off in reverse: the script pushes offsetX first and time last. All eight
  // are taken before the first return, which keeps the stack balanced on every path.
  const int32_t time = state.PopInt();
  const int32_t p7 = state.PopInt();
  const bool flag = state.PopInt() == 1;
  const int32_t yaw = state.PopInt();
  const int32_t pitch = state.PopInt();
  const int32_t offsetZ = state.PopInt();
  const int32_t offsetY = state.PopInt();
  const int32_t offsetX = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  // A camera whose position does not follow an entity is a script error. An entity that cannot be
  // found, tested below, is not: the call ends quietly and the track keeps its earlier target.
  if (camera->eyeType != 1 || !camera->eye || camera->eye->type != 1) return RaiseScriptError();
  int32_t kind = -1, index = -1;
  const std::shared_ptr<CameraEntity> entity = ScriptCameraEntity(state, kEventEntity, kind, index);
  if (!entity) return ScriptStatus::Continue;
  // Valid only because the type tag was tested above; the cast itself checks nothing.
  auto& eye = static_cast<EntityCameraEye&>(*camera->eye);
  // The same orientation the packet camera commands build, so a script and a
  // packet given equal angles look the same way.
  const Quaterniond orientation = OrientationFromAngles(pitch, yaw);
  const Vector3d offset{static_cast<double>(offsetX), static_cast<double>(offsetY), static_cast<double>(offsetZ)};
  eye.decoded = true;
  eye.entity = entity;
  eye.entityKind = kind;
  eye.entityId = index;
  eye.level = entity->DrawnLevel();
  // The angles are kept in the script's units, pitch at index 0 and yaw at index 1, beside the
  // quaternion built from the same pair.
  eye.pinnedAngles[0] = pitch;
  eye.pinnedAngles[1] = yaw;
  eye.pinnedPending = false;
  eye.followHeading = flag;
  eye.secondTiming = p7;
  eye.transitionDuration = time;
  // A time of 0 or less replaces both transitions with fresh ones that hold just the end value, so
  // nothing of a move in progress carries over. A time of 1 or more retargets the existing
  // transitions instead.
  if (time < 1) {
    eye.offsetTransition = TimedTransition<Vector3d>{};
    eye.offsetTransition.endValue = offset;
    eye.rotationTransition = TimedTransition<Quaterniond>{};
    eye.rotationTransition.endValue = orientation;
  } else {
    // Read once and given to both transitions, so offset and rotation start at the same moment and
    // stay in step.
    const uint64_t now = camera->Now();
    eye.offsetTransition.Retarget(offset, time, now);
    eye.rotationTransition.Retarget(orientation, time, now);
  }
  ScriptCameraChanged();
  return ScriptStatus::Continue;
}

// Points the look-at track at the event entity or the local player, chosen by the template
// argument. The camera position must already follow an entity (kind 1), but the look-at kind need
// not be set beforehand.
template <bool kEventEntity>
ScriptStatus LookAtEntityWithScriptCamera(ScriptContext&, ScriptState& state) {
  const bool flag = state.PopInt() == 1;
  const int32_t offsetZ = state.PopInt();
  const int32_t offsetY = state.PopInt();
  const int32_t offsetX = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  if (camera->eyeType != 1) return RaiseScriptError();
  int32_t kind = -1, index = -1;
  const std::shared_ptr<CameraEntity> entity = ScriptCameraEntity(state, kEventEntity, kind, index);
  if (!entity) return ScriptStatus::Continue;
  // Switches the look-at track to the entity kind when it is not there yet. This comes after the
  // entity was found, so a failed lookup leaves the earlier look-at track untouched.
  if (camera->focusType != 1 || !camera->focus || camera->focus->type != 1) camera->SetFocusType(1, false);
  // Tested again after the switch, because the cast below needs a track that really carries type
  // 1.
  if (!camera->focus || camera->focus->type != 1) return ScriptStatus::Continue;
  auto& focus = static_cast<EntityCameraFocus&>(*camera->focus);
  focus.SetTarget(entity,
                  {static_cast<double>(offsetX), static_cast<double>(offsetY), static_cast<double>(offsetZ)}, flag);
  focus.entityKind = kind;
  focus.entityId = index;
  focus.level = entity->DrawnLevel();
  ScriptCameraChanged();
  return ScriptStatus::Continue;
}

// Pushes pitch and then yaw, so yaw is on top. Without a camera two zeros keep the number of
// results the same; the script error is raised before anything is pushed.
ScriptStatus GetScriptCameraAngles(ScriptContext&, ScriptState& state) {
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) {
    state.PushInt(0);
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  if (camera->eyeType != 1) return RaiseScriptError();
  Quaterniond q;
  camera->GetEyeOrientation(q);
  // Turns the +z axis by the camera's orientation to get the view direction. Pitch is then read
  // from its height and yaw from its x and z.
  const Vector3d v = Rotated({0.0, 0.0, 1.0}, q);
  // π/2 - acos(y) equals asin(y): a view direction with y = 0.5 gives about 0.5236 radians, 30
  // degrees up. The clamp matters because rounding can leave y slightly beyond 1, where acos
  // returns NaN.
  const double pitch = 1.570796327 - std::acos(std::clamp(v.y, -1.0, 1.0));
  const double yaw = std::atan2(v.x, v.z);
  state.PushInt(CameraRadiansToTurnUnits(pitch));
  state.PushInt(CameraRadiansToTurnUnits(yaw));
  return ScriptStatus::Continue;
}

// The look-at point and the camera position of a camera whose source and
// target both follow entities; false raises the script error.
bool ScriptCameraEntityPoints(CameraController& camera, Vector3d& lookAt, Vector3d& position) {
  // On false neither output has been written, so callers must return before reading the points.
  if (camera.focusType != 1 || camera.eyeType != 1 || !camera.focus || !camera.eye) return false;
  camera.focus->GetPosition(lookAt);
  camera.GetEyePoint(position, camera.Now());
  return true;
}

ScriptStatus GetScriptCameraDistance(ScriptContext&, ScriptState& state) {
  CameraController* camera = ScriptCamera();
  Vector3d lookAt, position;
  if (camera == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  if (!ScriptCameraEntityPoints(*camera, lookAt, position)) return RaiseScriptError();
  const double d = Length(lookAt - position);
  // A double outside the int32 range must not be cast, so the distance is capped at 2147483647
  // first, and NaN or infinity becomes 0. The cast drops the fraction: 12.9 is pushed as 12.
  state.PushInt(std::isfinite(d) ? static_cast<int32_t>(std::min(d, 2147483647.0)) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetScriptCameraHeading(ScriptContext&, ScriptState& state) {
  CameraController* camera = ScriptCamera();
  Vector3d lookAt, position;
  if (camera == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  if (!ScriptCameraEntityPoints(*camera, lookAt, position)) return RaiseScriptError();
  // Only x and z count, so a height difference does not change the heading. The sign is flipped: a
  // look-at point straight along +x from the camera gives atan2 = π/2 and a heading of -π/2 before
  // conversion.
  state.PushInt(CameraRadiansToTurnUnits(-std::atan2(lookAt.x - position.x, lookAt.z - position.z)));
  return ScriptStatus::Continue;
}

// Draws a line through the camera position and the look-at point raised by the popped height, and
// cuts it with a sphere around the unraised look-at point whose radius is the length of the
// camera's target offset. The result is the heading from the chosen cut to the look-at point. Two
// values are pushed, a constant 0 and the heading on top.
ScriptStatus GetScriptCameraHeadingToSphere(ScriptContext&, ScriptState& state) {
  const int32_t raise = state.PopInt();
  CameraController* camera = ScriptCamera();
  Vector3d a, b;
  if (camera == nullptr) {
    state.PushInt(0);
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  if (!ScriptCameraEntityPoints(*camera, a, b)) return RaiseScriptError();
  // From here a is the look-at point and b the camera position. The raise is applied to y only,
  // and d is the unit direction from the raised point to the camera.
  const Vector3d raised = b - (a + Vector3d{0.0, static_cast<double>(raise), 0.0});
  const Vector3d d = raised * InverseLength(raised);
  double rho2 = 0.0;
  if (camera->eye->type == 1) {
    const Vector3d offset = camera->eye->GetTargetOffset();
    rho2 = Dot(offset, offset);
  }
  const Vector3d v = b - a;
  const double w = Dot(v, d);
  // Points on the line are b + d * t; requiring their distance to a to be the radius gives t = -w
  // ± sqrt(k). With no raise the line runs through the centre, so k is the squared radius apart
  // from rounding; a raise can make it smaller.
  const double k = rho2 - Dot(v, v) + w * w;
  // A negative k means the line misses the sphere. The finite test is needed as well, since NaN
  // compares false with 0 and would pass the first one.
  if (k < 0.0 || !std::isfinite(k)) return RaiseScriptError();
  // The point of the line closest to the centre, kept when k is below 1/1024 and the two cuts
  // nearly coincide.
  double t = -w;
  if (k >= 1.0 / 1024.0) {
    const double t1 = -w + std::sqrt(k);
    const double t2 = -w - std::sqrt(k);
    // Takes the cut farther from the camera. With a at the origin, b at (0, 0, 100), no raise and
    // radius 50, w is 100 and k is 2500, so t is -50 or -150; -150 wins and the cut lies at (0, 0,
    // -50), beyond the look-at point.
    t = std::fabs(t1) > std::fabs(t2) ? t1 : t2;
  }
  const Vector3d x = b + d * t;
  state.PushInt(0);
  state.PushInt(CameraRadiansToTurnUnits(-std::atan2(a.x - x.x, a.z - x.z)));
  return ScriptStatus::Continue;
}

// --- Free look point ---------------------------------------------------------

FreeCameraFocus* ScriptCameraFreeFocus(CameraController& camera) {
  // Checks both the camera's kind and the track's own tag before the cast. The pointer returned
  // belongs to the camera and goes stale if its look-at track is replaced.
  if (camera.focusType != 3 || !camera.focus || camera.focus->type != 3) return nullptr;
  return static_cast<FreeCameraFocus*>(camera.focus.get());
}

// Sets a box around a point, given as distances in tiles of 512 units. The script pushes the
// point, then the down and up counts for x, z and y in that order, whereas the bounds array runs
// x, y, z: low edges at 0 to 2, high edges at 3 to 5.
ScriptStatus SetScriptCameraLookBounds(ScriptContext&, ScriptState& state) {
  const int32_t yUp = state.PopInt();
  const int32_t yDown = state.PopInt();
  const int32_t zUp = state.PopInt();
  const int32_t zDown = state.PopInt();
  const int32_t xUp = state.PopInt();
  const int32_t xDown = state.PopInt();
  const ValuePoint value = state.PopPosition();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  FreeCameraFocus* focus = ScriptCameraFreeFocus(*camera);
  if (focus == nullptr) return RaiseScriptError();
  // A count of -1 stores -1.0 in place of a computed edge. Otherwise, with value.x = 5120, xDown =
  // 2 gives 4096 and xUp = 3 gives 6656. Multiplying by 512.0 works in double, so large counts do
  // not overflow an int.
  auto low = [](double at, int32_t tiles) { return tiles == -1 ? -1.0 : at - tiles * 512.0; };
  auto high = [](double at, int32_t tiles) { return tiles == -1 ? -1.0 : at + tiles * 512.0; };
  focus->bounds[0] = low(value.x, xDown), focus->bounds[3] = high(value.x, xUp);
  focus->bounds[1] = low(value.y, yDown), focus->bounds[4] = high(value.y, yUp);
  focus->bounds[2] = low(value.z, zDown), focus->bounds[5] = high(value.z, zUp);
  return ScriptStatus::Continue;
}

// Picks the field SetScriptCameraLookMove writes, as a template argument, so one body serves four
// opcodes.
enum class ScriptCameraLookField : uint8_t { kForward, kSide, kYaw, kPitch };

template <ScriptCameraLookField kField>
ScriptStatus SetScriptCameraLookMove(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  FreeCameraFocus* focus = ScriptCameraFreeFocus(*camera);
  if (focus == nullptr) return RaiseScriptError();
  // The two moves are stored as floats, the two turn steps as the integers the script gave.
  switch (kField) {
    case ScriptCameraLookField::kForward: focus->forwardMove = static_cast<float>(value); break;
    case ScriptCameraLookField::kSide: focus->sideMove = static_cast<float>(value); break;
    case ScriptCameraLookField::kYaw: focus->yawStep = value; break;
    case ScriptCameraLookField::kPitch: focus->pitchStep = value; break;
  }
  return ScriptStatus::Continue;
}

// Hands the three numbers to the free look-at track as a direction. They are popped z first, so
// the script pushes x, y, z.
ScriptStatus SetScriptCameraLookPoint(ScriptContext&, ScriptState& state) {
  const int32_t z = state.PopInt();
  const int32_t y = state.PopInt();
  const int32_t x = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  FreeCameraFocus* focus = ScriptCameraFreeFocus(*camera);
  if (focus == nullptr) return RaiseScriptError();
  focus->SetDirection(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  return ScriptStatus::Continue;
}

// --- Motion parameters -------------------------------------------------------

Vector3d ScriptCameraVector(int32_t x, int32_t y, int32_t z) {
  return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
}
// -1 means no limit and becomes infinity; other values, 0 and further negatives included, are
// passed through.
double ScriptCameraAcceleration(int32_t v) { return v == -1 ? kScriptCameraInfinity : static_cast<double>(v); }
// Turns thousandths into units, 250 into 0.25. It serves plain factors as well as times.
double ScriptCameraSeconds(int32_t ms) { return ms * 0.001; }

ScriptStatus SetScriptCameraMotionMode(ScriptContext&, ScriptState& state) {
  const int32_t mode = state.PopInt();
  CameraController* camera = ScriptCamera();
  // The cast to unsigned covers both ends with one comparison: -1 becomes 4294967295 and is
  // refused like 3. A refused mode leaves the old one in place without a script error.
  if (camera != nullptr && static_cast<uint32_t>(mode) <= 2u) camera->smoothingMode = mode;
  return ScriptStatus::Continue;
}

template <bool kLookAt>
ScriptStatus SetScriptCameraMaxSpeed(ScriptContext&, ScriptState& state) {
  // Has to be popped even though its value is dropped, or the pops below would take the wrong
  // arguments.
  state.PopInt();  // not used
  const int32_t z = state.PopInt();
  const int32_t y = state.PopInt();
  const int32_t x = state.PopInt();
  // Both branches name a field of the same type, so the conditional yields the field itself and
  // can be assigned to.
  if (CameraController* camera = ScriptCamera()) (kLookAt ? camera->focusMaxSpeed : camera->eyeMaxSpeed) = ScriptCameraVector(x, y, z);
  return ScriptStatus::Continue;
}

template <bool kLookAt>
ScriptStatus SetScriptCameraMaxSpeedAll(ScriptContext&, ScriptState& state) {
  state.PopInt();  // not used
  const int32_t v = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  // A single speed of 0 for all axes is refused and the old speed stays. The test follows the
  // camera check, so without a camera 0 raises nothing.
  if (v == 0) return RaiseScriptError();
  (kLookAt ? camera->focusMaxSpeed : camera->eyeMaxSpeed) = ScriptCameraVector(v, v, v);
  return ScriptStatus::Continue;
}

// Sets the acceleration for each axis and, from the last argument, the rate of the same track. An
// axis given as -1 gets infinity while the others keep their finite values.
template <bool kLookAt>
ScriptStatus SetScriptCameraAcceleration(ScriptContext&, ScriptState& state) {
  const int32_t timeMs = state.PopInt();
  const int32_t z = state.PopInt();
  const int32_t y = state.PopInt();
  const int32_t x = state.PopInt();
  if (CameraController* camera = ScriptCamera()) {
    (kLookAt ? camera->focusAcceleration : camera->eyeAcceleration) =
        Vector3d{ScriptCameraAcceleration(x), ScriptCameraAcceleration(y), ScriptCameraAcceleration(z)};
    (kLookAt ? camera->focusRate : camera->eyeRate) = ScriptCameraSeconds(timeMs);
  }
  return ScriptStatus::Continue;
}

// One value for all three axes, with -1 again meaning no limit. A 0 raises the error before either
// field changes, so acceleration and rate are stored together or not at all.
template <bool kLookAt>
ScriptStatus SetScriptCameraAccelerationAll(ScriptContext&, ScriptState& state) {
  const int32_t timeMs = state.PopInt();
  const int32_t v = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  if (v == 0) return RaiseScriptError();
  const double a = ScriptCameraAcceleration(v);
  (kLookAt ? camera->focusAcceleration : camera->eyeAcceleration) = Vector3d{a, a, a};
  (kLookAt ? camera->focusRate : camera->eyeRate) = ScriptCameraSeconds(timeMs);
  return ScriptStatus::Continue;
}

// Writes the same rate field as the two acceleration setters, so whichever ran last decides it.
// The acceleration is left alone.
template <bool kLookAt>
ScriptStatus SetScriptCameraSampleTime(ScriptContext&, ScriptState& state) {
  const int32_t timeMs = state.PopInt();
  if (CameraController* camera = ScriptCamera()) (kLookAt ? camera->focusRate : camera->eyeRate) = ScriptCameraSeconds(timeMs);
  return ScriptStatus::Continue;
}

// Which tracks a mode 2 setting reaches: 1 position, 2 look-at, 3 both.
template <int kTracks>
ScriptStatus SetScriptCameraMode2(ScriptContext&, ScriptState& state) {
  const int32_t timeMs = state.PopInt();
  const int32_t z = state.PopInt();
  const int32_t y = state.PopInt();
  const int32_t x = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  // kTracks is a bit mask, which is why 3 passes both tests. The values are stored whatever the
  // smoothing mode is, so a script may set them before or after choosing the mode.
  if (kTracks & 1) {
    camera->eyeSpringAcceleration = ScriptCameraVector(x, y, z);
    camera->eyeSpringDamping = ScriptCameraSeconds(timeMs);
  }
  if (kTracks & 2) {
    camera->focusSpringAcceleration = ScriptCameraVector(x, y, z);
    camera->focusSpringDamping = ScriptCameraSeconds(timeMs);
  }
  return ScriptStatus::Continue;
}

// The factor comes in thousandths, so 1500 is stored as 1.5; the seconds helper only does the
// division here. The distance is stored as given.
ScriptStatus SetScriptCameraDistanceScaling(ScriptContext&, ScriptState& state) {
  const int32_t factorMs = state.PopInt();
  const int32_t reference = state.PopInt();
  if (CameraController* camera = ScriptCamera()) {
    camera->accelerationScaleDistance = reference;
    camera->accelerationScale = ScriptCameraSeconds(factorMs);
  }
  return ScriptStatus::Continue;
}

// Writes fixed values to the same three fields that SetScriptCameraSnapDistances takes from the
// script.
ScriptStatus ResetScriptCameraSnapDistances(ScriptContext&, ScriptState&) {
  if (CameraController* camera = ScriptCamera()) {
    camera->snapDistance = 5120;
    camera->settleDistance = 10;
    camera->springSettleDistance = 1;
  }
  return ScriptStatus::Continue;
}

ScriptStatus SetScriptCameraSnapDistances(ScriptContext&, ScriptState& state) {
  // Popped in reverse: the script pushes snap, then settle, then this one.
  const int32_t mode2Int = state.PopInt();
  const int32_t settle = state.PopInt();
  const int32_t snap = state.PopInt();
  if (CameraController* camera = ScriptCamera()) {
    camera->snapDistance = snap;
    camera->settleDistance = settle;
    camera->springSettleDistance = mode2Int;
  }
  return ScriptStatus::Continue;
}

ScriptStatus SetScriptCameraFlags(ScriptContext&, ScriptState& state) {
  const int32_t second = state.PopInt();
  const int32_t first = state.PopInt();
  if (CameraController* camera = ScriptCamera()) {
    // Both settings are rewritten on every call, and anything other than 1 turns one off; a script
    // that wants to change just one must pass the other again.
    camera->groundQueryOption = first == 1;
    camera->terrainAvoidance = second == 1;
  }
  return ScriptStatus::Continue;
}

ScriptStatus SetScriptCameraZoom(ScriptContext&, ScriptState& state) {
  const int32_t distance = state.PopInt();
  if (CameraController* camera = ScriptCamera()) camera->SetNearDistance(distance);
  return ScriptStatus::Continue;
}

// Works out the vertical and horizontal angles, the aspect and the zoom factor from the view's
// size and a focal value. They are stored together at the end, so a refused call changes none of
// them.
ScriptStatus SetScriptCameraFieldOfView(ScriptContext&, ScriptState& state) {
  const int32_t focal = state.PopInt();
  const int32_t height = state.PopInt();
  const int32_t width = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  // Comes before the size test, so a focal value of 0 raises the error even for a view without
  // size.
  if (focal == 0) return RaiseScriptError();
  // A view without height has no aspect; the field of view stays as it was.
  if (height <= 0 || width <= 0) return ScriptStatus::Continue;
  const float h = static_cast<float>(height);
  // Above 1080 lines the focal value grows with the height, which keeps the vertical angle
  // constant. With focal 540, heights 1080 and 2160 both give 4 * atan(0.5), about 1.855; at
  // height 540 the focal value is not scaled and the result is 4 * atan(0.25), about 0.980.
  const float f = height <= 1080 ? static_cast<float>(focal) : static_cast<float>(focal) * h / 1080.0f;
  const float vertical = 4.0f * std::atan((h / 2.0f) / (2.0f * f));
  const float aspect = static_cast<float>(width) / h;
  camera->fieldOfView = vertical;
  camera->aspectRatio = aspect;
  // Scales the tangent of the quarter angle by the aspect, matching the factor 4 used for the
  // vertical angle. Scaling the angle itself would give a different result.
  camera->secondFieldOfView = 4.0f * std::atan(std::tan(vertical / 4.0f) * aspect);
  // 0.5625 is 9/16, so a 16:9 view or a narrower one gives 1. A wider view gives more: 2560 by
  // 1080 comes to about 1.333.
  camera->zoomFactor = std::max(0.5625f * aspect, 1.0f);
  return ScriptStatus::Continue;
}

// --- Effects -------------------------------------------------------------------

int32_t NextScriptCameraEffectId() {
  // Must be called only with a camera system bound, as the pointer is used without a test. Both
  // callers ensure this by returning early when ScriptCamera gives null.
  CameraSystem* cameras = BoundCameraSystem();
  int32_t& counter = cameras->scriptEffectCounter;
  // Steps first and returns the new value, so ids run from 0 to 125 and start to repeat after 126
  // effects. Both kinds of effect share the counter.
  counter = counter == kScriptCameraLastEffectId ? 0 : counter + 1;
  return counter;
}

ScriptStatus AddCameraRollEffect(ScriptContext&, ScriptState& state) {
  const int32_t angle = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  auto effect = std::make_shared<RollCameraEffect>(NextScriptCameraEffectId());
  effect->angle = ScriptCameraAngleRadians(angle);
  camera->StoreEffect(effect);
  // The script needs this id to change the angle or remove the effect later.
  state.PushInt(effect->id);
  return ScriptStatus::Continue;
}

ScriptStatus AddCameraOscillationEffect(ScriptContext&, ScriptState& state) {
  const int32_t speed = state.PopInt();
  const int32_t amplitude = state.PopInt();
  const int32_t type = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  auto effect = std::make_shared<OscillationCameraEffect>(NextScriptCameraEffectId());
  effect->kind = type;
  // For types 3 to 5 the amplitude is an angle in turn units; for the others it is used as a plain
  // number.
  if (type >= 3 && type <= 5) {
    float radians = ScriptCameraAngleRadians(amplitude);
    // Moves the signed angle into the range from 0 to 2π: 12288 converts to about -1.5708 and is
    // stored as about 4.7124.
    if (radians < 0.0f) radians += 6.2831855f;
    effect->amplitude = radians;
  } else {
    effect->amplitude = static_cast<float>(amplitude);
  }
  // Speed comes in thousandths, so 1500 is stored as 1.5.
  effect->speed = static_cast<float>(speed) * 0.001f;
  effect->phase = 0.0f;
  camera->StoreEffect(effect);
  state.PushInt(effect->id);
  return ScriptStatus::Continue;
}

ScriptStatus SetCameraRollEffectAngle(ScriptContext&, ScriptState& state) {
  const int32_t angle = state.PopInt();
  const int32_t id = state.PopInt();
  CameraController* camera = ScriptCamera();
  if (camera == nullptr) return ScriptStatus::Continue;
  const std::shared_ptr<CameraEffect> effect = camera->FindEffect(id);
  // Null both for an id that is not found and for an effect of another kind, such as an
  // oscillation, so either one raises the script error. The shared pointer above keeps the effect
  // alive while its angle is written.
  auto* roll = dynamic_cast<RollCameraEffect*>(effect.get());
  if (roll == nullptr) return RaiseScriptError();
  roll->angle = ScriptCameraAngleRadians(angle);
  return ScriptStatus::Continue;
}

ScriptStatus RemoveCameraEffect(ScriptContext&, ScriptState& state) {
  const int32_t id = state.PopInt();
  if (CameraController* camera = ScriptCamera()) camera->RemoveEffect(id);
  return ScriptStatus::Continue;
}

// Empties the list but leaves the id counter alone, so the next effect carries on from the last
// id.
ScriptStatus ClearCameraEffects(ScriptContext&, ScriptState&) {
  if (CameraController* camera = ScriptCamera()) camera->effects.clear();
  return ScriptStatus::Continue;
}

}  // namespace

// Ties each opcode to its handler; the handlers are local to this source, so scripts reach them
// through this table. In the paired templates false is the position track and true the look-at
// track, but for the two entity templates true means the event entity and false the local player.
// Swapping an argument would still compile and would quietly drive the wrong track or entity.
void RegisterScriptCameraOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SetScriptCameraPositionKind, SetScriptCameraPositionKind);
  table.Register(ScriptOp::SetScriptCameraLookAtKind, SetScriptCameraLookAtKind);
  table.Register(ScriptOp::GetScriptCameraPositionKind, GetScriptCameraPositionKind);
  table.Register(ScriptOp::GetScriptCameraLookAtKind, GetScriptCameraLookAtKind);
  table.Register(ScriptOp::IsScriptCameraEnabled, IsScriptCameraEnabled);
  table.Register(ScriptOp::CommitScriptCameraPositionSource, CommitScriptCameraPositionSource);
  table.Register(ScriptOp::CommitScriptCameraLookAtTarget, CommitScriptCameraLookAtTarget);
  table.Register(ScriptOp::SetScriptCameraFixedPosition, SetScriptCameraFixedPoint<false>);
  table.Register(ScriptOp::SetScriptCameraFixedLookAt, SetScriptCameraFixedPoint<true>);
  table.Register(ScriptOp::GetScriptCameraFixedPosition, GetScriptCameraFixedPosition);
  table.Register(ScriptOp::SetScriptCameraFixedPositionFlag, SetScriptCameraFixedPositionFlag);
  table.Register(ScriptOp::FollowEventEntityWithScriptCamera, FollowEntityWithScriptCamera<true>);
  table.Register(ScriptOp::FollowLocalPlayerWithScriptCamera, FollowEntityWithScriptCamera<false>);
  table.Register(ScriptOp::LookAtEventEntityWithScriptCamera, LookAtEntityWithScriptCamera<true>);
  table.Register(ScriptOp::LookAtLocalPlayerWithScriptCamera, LookAtEntityWithScriptCamera<false>);
  table.Register(ScriptOp::GetScriptCameraAngles, GetScriptCameraAngles);
  table.Register(ScriptOp::GetScriptCameraDistance, GetScriptCameraDistance);
  table.Register(ScriptOp::GetScriptCameraHeading, GetScriptCameraHeading);
  table.Register(ScriptOp::GetScriptCameraHeadingToSphere, GetScriptCameraHeadingToSphere);
  table.Register(ScriptOp::SetScriptCameraLookBounds, SetScriptCameraLookBounds);
  table.Register(ScriptOp::SetScriptCameraLookForwardMove, SetScriptCameraLookMove<ScriptCameraLookField::kForward>);
  table.Register(ScriptOp::SetScriptCameraLookSideMove, SetScriptCameraLookMove<ScriptCameraLookField::kSide>);
  table.Register(ScriptOp::SetScriptCameraLookYawTurn, SetScriptCameraLookMove<ScriptCameraLookField::kYaw>);
  table.Register(ScriptOp::SetScriptCameraLookPitchTurn, SetScriptCameraLookMove<ScriptCameraLookField::kPitch>);
  table.Register(ScriptOp::SetScriptCameraLookPoint, SetScriptCameraLookPoint);
  table.Register(ScriptOp::SetScriptCameraMotionMode, SetScriptCameraMotionMode);
  table.Register(ScriptOp::SetScriptCameraPositionMaxSpeed, SetScriptCameraMaxSpeed<false>);
  table.Register(ScriptOp::SetScriptCameraLookAtMaxSpeed, SetScriptCameraMaxSpeed<true>);
  table.Register(ScriptOp::SetScriptCameraPositionMaxSpeedAll, SetScriptCameraMaxSpeedAll<false>);
  table.Register(ScriptOp::SetScriptCameraLookAtMaxSpeedAll, SetScriptCameraMaxSpeedAll<true>);
  table.Register(ScriptOp::SetScriptCameraPositionAcceleration, SetScriptCameraAcceleration<false>);
  table.Register(ScriptOp::SetScriptCameraLookAtAcceleration, SetScriptCameraAcceleration<true>);
  table.Register(ScriptOp::SetScriptCameraPositionAccelerationAll, SetScriptCameraAccelerationAll<false>);
  table.Register(ScriptOp::SetScriptCameraLookAtAccelerationAll, SetScriptCameraAccelerationAll<true>);
  table.Register(ScriptOp::SetScriptCameraPositionSampleTime, SetScriptCameraSampleTime<false>);
  table.Register(ScriptOp::SetScriptCameraLookAtSampleTime, SetScriptCameraSampleTime<true>);
  table.Register(ScriptOp::SetScriptCameraPositionMode2, SetScriptCameraMode2<1>);
  table.Register(ScriptOp::SetScriptCameraLookAtMode2, SetScriptCameraMode2<2>);
  table.Register(ScriptOp::SetScriptCameraMode2, SetScriptCameraMode2<3>);
  table.Register(ScriptOp::SetScriptCameraDistanceScaling, SetScriptCameraDistanceScaling);
  table.Register(ScriptOp::ResetScriptCameraSnapDistances, ResetScriptCameraSnapDistances);
  table.Register(ScriptOp::SetScriptCameraSnapDistances, SetScriptCameraSnapDistances);
  table.Register(ScriptOp::SetScriptCameraFlags, SetScriptCameraFlags);
  table.Register(ScriptOp::SetScriptCameraZoom, SetScriptCameraZoom);
  table.Register(ScriptOp::SetScriptCameraFieldOfView, SetScriptCameraFieldOfView);
  table.Register(ScriptOp::AddCameraRollEffect, AddCameraRollEffect);
  table.Register(ScriptOp::AddCameraOscillationEffect, AddCameraOscillationEffect);
  table.Register(ScriptOp::SetCameraRollEffectAngle, SetCameraRollEffectAngle);
  table.Register(ScriptOp::RemoveCameraEffect, RemoveCameraEffect);
  table.Register(ScriptOp::ClearCameraEffects, ClearCameraEffects);
}

}  // namespace hlx
