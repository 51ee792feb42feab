/*
 * Decides what the main camera's focus and eye are attached to, and adds viewport fitting and
 * small nudges to the base controller's motion. The mode field ties the methods together: 1
 * follows an entity, 2 holds fixed points, 3 plays paths, and 4 and 5 blend back to following.
 * Commands swap the focus and eye objects and set the mode; UpdateFocus and UpdateEye then read it
 * each frame to choose between the object's own update and the base class's. Leaving mode 1 for a
 * fixed point saves the followed object, which Follow can put back.
 */
#include "camera/PlayerCameraController.h"

#include <cmath>

#include "camera/CameraMotion.h"

namespace hlx {

Quaterniond QuaterniondFromPitchYaw(int32_t pitch, int32_t yaw) {
  const double p = static_cast<double>(AngleUnitsToRadians(pitch)) * 0.5;
  const double y = static_cast<double>(AngleUnitsToRadians(yaw)) * 0.5;
  // Yaw about up, then pitch about the side axis in the turned frame.
  Quaterniond q(0.0, std::sin(y), 0.0, std::cos(y));
  q.Multiply(Quaterniond(std::sin(p), 0.0, 0.0, std::cos(p)));
  return q;
}

PlayerCameraController::PlayerCameraController(const EntityResolver& resolver) : CameraController(resolver) {
  focusRate = 1.0;
  eyeRate = 1.0;
  eyeOrientation = QuaterniondFromPitchYaw(1024, 8192);
}

float PlayerCameraController::GetAspectRatio() const {
  if (viewportHeight == 0) return 1.0f;
  return static_cast<float>(static_cast<double>(viewportWidth) / static_cast<double>(viewportHeight));
}

// Follow reads these default offsets when it switches to an entity focus or eye; one that is
// already in place hands on its own offset instead.
void PlayerCameraController::SetFollowHeight(int32_t h) {
  followHeight = h;
  focusOffset = {0.0, static_cast<double>(h), 0.0};
  eyeOffset = {0.0, static_cast<double>(h), static_cast<double>(followDistance)};
}

void PlayerCameraController::SetFollowDistance(int32_t d) {
  followDistance = d;
  eyeOffset = {0.0, static_cast<double>(followHeight), static_cast<double>(d)};
}

// A zero first limit turns limiting off by storing -1 in all four, which SetViewportSize tests
// through the first entry.
void PlayerCameraController::SetFieldOfViewLimits(float a, float b, float c, float d) {
  if (a != 0.0f) {
    fieldOfViewLimits[0] = a, fieldOfViewLimits[1] = b, fieldOfViewLimits[2] = c, fieldOfViewLimits[3] = d;
  } else {
    for (float& l : fieldOfViewLimits) l = -1.0f;
  }
}

void PlayerCameraController::SetViewportSize(int32_t height, int32_t width) {
  viewportWidth = width;
  viewportHeight = height;
  // A minimised window has no size to derive a field of view from.
  if (height <= 0 || width <= 0) return;
  const float h = static_cast<float>(height);
  const float w = static_cast<float>(width);
  // The height is clamped to 334..434 and blends the two fields of view: a height of 384 gives t =
  // 50, halfway between them.
  float t = h - 334.0f;
  t = t < 0.0f ? 0.0f : (t > 100.0f ? 100.0f : t);
  currentFieldOfView = fieldOfViewSmall + (fieldOfViewLarge - fieldOfViewSmall) * 0.01f * t;
  currentHorizontalExtent = currentFieldOfView * w / h;
  const float* l = fieldOfViewLimits;
  if (l[0] == -1.0f) return;
  // Too narrow a view is widened to l[2]. If the matching vertical field is then more than 2 from
  // l[1], it is pinned to l[1] and the viewport height is cut to an even number instead. With
  // width 400, height 600 and l[1] = l[2] = 200, the vertical field would be 300, so it stays 200
  // and the viewport becomes 400 high.
  if (l[2] > currentHorizontalExtent) {
    currentHorizontalExtent = l[2];
    currentFieldOfView = h * l[2] / w;
    if (std::fabs(currentFieldOfView - l[1]) > 2.0f) {
      currentFieldOfView = l[1];
      if (l[2] != 0.0f) {
        const int32_t limited = static_cast<int32_t>(l[1] * w / l[2]) & ~1;
        viewportHeight = std::min(height, limited);
      }
    }
  }
  // The opposite case cuts the width. With width 1000, height 400, l[0] = 200 and l[3] = 400, the
  // vertical field would be 160, so it is pinned to 200 and the viewport becomes 800 wide.
  if (currentHorizontalExtent > l[3]) {
    currentHorizontalExtent = l[3];
    const float v = h * l[3] / w;
    if (std::fabs(v - l[0]) > 2.0f) {
      currentFieldOfView = l[0];
      const int32_t limited = static_cast<int32_t>(h * l[3] / l[0]) & ~1;
      viewportWidth = std::min(width, limited);
    } else {
      currentFieldOfView = v;
    }
  }
}

void PlayerCameraController::Nudge(bool pitchAxis, bool positive) {
  if (!enabled || (mode != 1 && mode != 4)) return;
  double& value = pitchAxis ? pitchNudge : yawNudge;
  bool& fresh = pitchAxis ? pitchNudgeFresh : yawNudgeFresh;
  // The fresh flag allows one step per axis until UpdateEye has used it. Repeated positive yaw
  // nudges then climb halfway to 24 each time: 12, 18, 21.
  if (fresh) return;
  const double target = pitchAxis ? 12.0 : 24.0;
  value = value + ((positive ? target : -target) - value) * 0.5;
  fresh = true;
}

void PlayerCameraController::ResetNudges() {
  pitchNudge = 0.0;
  yawNudge = 0.0;
  pitchNudgeFresh = false;
  yawNudgeFresh = true;
}

void PlayerCameraController::SetJitterEffect(int32_t id, int32_t a, int32_t b, int32_t c, int32_t d) {
  StoreEffect(std::make_shared<JitterCameraEffect>(id, static_cast<float>(a), static_cast<float>(b),
                                                   static_cast<float>(c), static_cast<float>(d)));
}

// Saved objects are put back as they were. Otherwise an entity focus or eye already on this entity
// is left alone, and one on another entity keeps its offset, and the eye its orientation, so the
// view does not change when the target does.
void PlayerCameraController::Follow(const std::shared_ptr<CameraEntity>& entity, bool restoreSaved) {
  if (restoreSaved && savedFocus) {
    focus = savedFocus;
  } else if (!(focusType == 1 && focus && focus->GetTargetEntity() == entity)) {
    Vector3d offset = focusOffset;
    if (focusType == 1 && focus) {
      offset = focus->GetOffset();
    } else {
      SetFocusType(1, false);
    }
    if (focus && focus->type == 1) static_cast<EntityCameraFocus&>(*focus).SetTarget(entity, offset, false);
  }
  if (restoreSaved && savedEye) {
    eye = savedEye;
  } else if (!(eyeType == 1 && eye && eye->GetTargetEntity() == entity)) {
    Vector3d offset = eyeOffset;
    Quaterniond orientation = eyeOrientation;
    if (eyeType == 1 && eye && eye->type == 1) {
      offset = eye->GetTargetOffset();
      orientation = static_cast<EntityCameraEye&>(*eye).rotationTransition.endValue;
    } else {
      SetEyeType(1, false);
    }
    if (eye && eye->type == 1) static_cast<EntityCameraEye&>(*eye).SetTarget(entity, offset, orientation, Now());
  }
  // The saved objects serve one return only. Callers that need another mode or a followTarget must
  // set them after this method, as it resets both.
  savedEye.reset();
  savedFocus.reset();
  followTarget.reset();
  mode = 1;
}

void PlayerCameraController::MoveFocusToPoint(int32_t x, int32_t z, int32_t y, int32_t turnRate, int32_t approach,
                                              bool force, const Vector3d& start) {
  if (!IsReady()) return;
  // Only a focus used for following is saved; a second command in mode 2 must not replace it with
  // a fixed one.
  if (mode == 1) savedFocus = focus;
  if (focusType != 0) SetFocusType(0, force);
  if (!focus || focus->type != 0) return;
  auto& f = static_cast<FixedCameraFocus&>(*focus);
  f.set = true;
  // The float casts keep whole units exact up to 16777216, which equals kCameraCoordinateLimit.
  f.target = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  // Level -1 marks a focus that has not been placed yet, so it starts at the target at rest
  // instead of moving in from unset values.
  if (f.level == -1) {
    f.current = f.approach = f.target;
    f.velocity = {};
  }
  f.level = 0;
  focusTurnRate = turnRate;
  focusApproach = approach;
  mode = 2;
  FocusMotionState s;
  if (!f.GetMotionState(s)) return;
  // Only a forced command jumps to the target; else the turn starts from start.
  *s.approach = approach >= 100 && force ? f.target : start;
}

// Places the eye, not the focus, in the same way as MoveFocusToPoint; note the argument order x,
// z, y.
void PlayerCameraController::LookAtPoint(int32_t x, int32_t z, int32_t y, int32_t step, int32_t approach, bool force,
                                         const Vector3d& start) {
  if (!IsReady()) return;
  if (mode == 1) savedEye = eye;
  if (eyeType != 0) SetEyeType(0, force);
  if (!eye || eye->type != 0) return;
  auto& e = static_cast<FixedCameraEye&>(*eye);
  e.set = true;
  e.target = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  if (e.level == -1) {
    e.current = e.target;
    e.velocity = {};
  }
  e.level = 0;
  eyeStep = step;
  eyeApproach = approach;
  mode = 2;
  EyeMotionState s;
  if (!e.GetMotionState(s, eyeRate, Now(), 0.0f)) return;
  *s.current = approach > 99 && force ? e.target : start;
}

// Must run before Follow replaces the eye and focus, because it records where they are now as the
// start of the blend. It dereferences both, so callers check IsReady first.
void PlayerCameraController::BeginBlend(uint64_t now) {
  eye->GetEyePosition(snapshot[0], now);
  focus->GetPosition(snapshot[1]);
  focusBlendStart = eyeBlendStart = now;
  blendActive = true;
  focusBlendDuration = eyeBlendDuration = 2000;
  blendFrom[0] = snapshot[0];
  blendFrom[1] = snapshot[1];
  effects.clear();
}

void PlayerCameraController::TransitionToFollow(const std::shared_ptr<CameraEntity>& entity, uint64_t now) {
  if (!IsReady()) return;
  BeginBlend(now);
  Follow(entity, false);
  followTarget = entity;
  mode = 4;
}

void PlayerCameraController::ReturnToFollow(const std::shared_ptr<CameraEntity>& entity, uint64_t now) {
  if (!IsReady()) return;
  BeginBlend(now);
  Follow(entity, true);
  EyeMotionState e;
  // The restored objects still hold the positions they had when saved; starting them from the
  // snapshot keeps the motion continuous.
  if (eye && eye->GetMotionState(e, std::nan(""), now, 0.0f)) *e.current = snapshot[0];
  FocusMotionState f;
  if (focus && focus->GetMotionState(f)) *f.approach = *f.current = snapshot[1];
  mode = 5;
}

void PlayerCameraController::UpdateFocus(uint64_t now, const Quaterniond& q, float dt) {
  const int32_t t = focus->type;
  if (mode == 3 || t == 2 || t == 4 || t == 5 || t == 6) {
    focus->Update(focusMaxSpeed, focusAcceleration, dt);
    return;
  }
  CameraController::UpdateFocus(now, q, dt);
  // Mode 5 lasts as long as the blend and then becomes ordinary following.
  if (mode == 5 && !blendActive) mode = 1;
}

void PlayerCameraController::UpdateEye(uint64_t now, const CameraGround* ground, const Quaterniond& q,
                                       int32_t height, float dt, int32_t width) {
  if (mode == 3 || eye->IsPathDriven()) {
    eye->Update(eyeMaxSpeed, eyeAcceleration, dt);
    if (eye->IsPathDriven()) {
      CameraPathSet& set = static_cast<PathCameraEye&>(*eye).pathSet;
      // Only the last path can finish the sequence. The distance is compared after this frame's
      // Update, and reaching the summed length exactly already counts as finished.
      if (!set.paths.empty() && static_cast<size_t>(set.currentPath) + 1 == set.paths.size()) {
        double total = 0.0;
        for (CameraPathSegment& s : set.paths.back().segments) total += s.Length();
        if (!(total > set.distance)) pathsFinished = true;
      }
    }
    return;
  }
  if ((mode == 1 || mode == 4) && IsReady() && eye->type == 1) {
    auto& e = static_cast<EntityCameraEye&>(*eye);
    // Yaw goes first: a pitch nudge waits unchanged until the yaw nudge has run out. A nudge is
    // applied in full on its first update, then halved after each later one and dropped below 1,
    // so 12 is applied as 12, 12, 6, 3, 1.5.
    if (yawNudge != 0.0) {
      Quaterniond r = Quaterniond::FromAxisAngle({0.0, 1.0, 0.0}, yawNudge * 0.0016666666666666668);
      r.Normalize();
      e.SetOrientation(r, now);
      if (yawNudgeFresh) {
        yawNudgeFresh = false;
      } else {
        yawNudge *= 0.5;
        if (std::fabs(yawNudge) < 1.0) yawNudge = 0.0;
      }
    } else {
      yawNudgeFresh = false;
      if (pitchNudge != 0.0) {
        // The side axis comes from the end of the rotation transition, so the pitch is about the
        // orientation being turned to, not a halfway one.
        const Vector3d right = Rotated({1.0, 0.0, 0.0}, e.rotationTransition.endValue);
        Quaterniond r = Quaterniond::FromAxisAngle(right, pitchNudge * 0.0016666666666666668);
        r.Normalize();
        e.SetOrientation(r, now);
        if (pitchNudgeFresh) {
          pitchNudgeFresh = false;
        } else {
          pitchNudge *= 0.5;
          if (std::fabs(pitchNudge) < 1.0) pitchNudge = 0.0;
        }
      } else {
        pitchNudgeFresh = false;
      }
    }
  }
  CameraController::UpdateEye(now, ground, q, height, dt, width);
}

void PlayerCameraController::PlayPaths(const CameraPath& eyePath, const CameraPath& focusPath, float eyeRateStart,
                                       float eyeRateEnd, float focusRateStart, float focusRateEnd) {
  mode = 3;
  auto pathEye = std::make_shared<PathCameraEye>(4, 3);
  auto pathFocus = std::make_shared<PathCameraFocus>(6, 3);
  pathEye->pathSet.AddPath(eyePath);
  // In this mode the rate lists run parallel to the paths, so each added path needs one start and
  // one end rate.
  if (pathEye->pathSet.mode == 3) {
    pathEye->pathSet.rateStart.push_back(eyeRateStart);
    pathEye->pathSet.rateEnd.push_back(eyeRateEnd);
  }
  pathFocus->pathSet.AddPath(focusPath);
  if (pathFocus->pathSet.mode == 3) {
    pathFocus->pathSet.rateStart.push_back(focusRateStart);
    pathFocus->pathSet.rateEnd.push_back(focusRateEnd);
  }
  // The type fields are set by hand because the objects are assigned directly. The previous eye
  // and focus are not saved here.
  eye = std::move(pathEye);
  eyeType = 4;
  focus = std::move(pathFocus);
  focusType = 6;
}

}  // namespace hlx
