/*
 * Runs a main camera and a cutscene camera and decides which of them is in view. The main camera's
 * mode is the single switch: Active reads it, and the frame update, the angle command and the free
 * camera's starting point follow its answer. Movement commands act on the main camera, starting
 * from the view of whichever camera is active, and those that depend on a followed entity or
 * loaded ground return early until it is there. While the free camera is on, neither controller is
 * advanced.
 */
#include "camera/CameraSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/state/ClientStates.h"
#include "scene/camera/CameraAngles.h"
#include "scene/node/RoofMask.h"

namespace hlx {

CameraSystem::CameraSystem(EntityResolver resolver, std::function<uint64_t()> clock)
    : entityResolver(std::move(resolver)), clock_(std::move(clock)) {
  Rebuild();
}

void CameraSystem::Rebuild() {
  cutsceneCamera = CameraController(entityResolver);
  mainCamera = PlayerCameraController(entityResolver);
  // The assignments above replace the whole controllers, so the clock has to be given to them
  // again afterwards.
  cutsceneCamera.SetClock(clock_);
  mainCamera.SetClock(clock_);
}

CameraController& CameraSystem::Active() {
  if (mainCamera.GetMode() == kCutsceneMode) return cutsceneCamera;
  return mainCamera;
}

bool CameraSystem::RoofStopsAtFirst() {
  const std::shared_ptr<CameraEye> eye = cutsceneCamera.GetEyeSlot();
  const std::shared_ptr<CameraFocus> focus = cutsceneCamera.GetFocusSlot();
  // Either slot may be empty: a missing eye counts as not path-driven and a missing focus is
  // passed as type -1.
  return RoofHiding::StopAtFirst(mainCamera.GetMode(), eye != nullptr && eye->IsPathDriven(),
                                 focus != nullptr ? focus->type : -1);
}

void CameraSystem::OnClientStateChange(int32_t oldState, int32_t newState) {
  // Coming back in game from a lost connection keeps both cameras as they were; an entry from
  // another state starts them afresh. A reset is marked as pending in both cases.
  if (newState == ClientStates::kInGame && oldState != ClientStates::kConnectionLost) Rebuild();
  if (newState == ClientStates::kInGame) resetPending = true;
}

void CameraSystem::FollowLocalPlayer(const std::shared_ptr<CameraEntity>& player) {
  localPlayer = player;
  mainCamera.Follow(player, false);
}

void CameraSystem::EnterCutscene() {
  cutsceneCamera.enabled = true;
  mainCamera.SetMode(kCutsceneMode);
}

void CameraSystem::LeaveCutscene(const std::shared_ptr<CameraEntity>& player) {
  mainCamera.ReturnToFollow(player, clock_ ? clock_() : 0);
}

void CameraSystem::PlaceFreeCamera() {
  freeFlyInput.transform = &freeCameraTransform;
  // The transform is cleared before MoveLocal, so the eye point is applied from the origin and not
  // added to where the free camera was last. If no eye point is available, it stays at the origin.
  freeCameraTransform.orientation = Quaternion();
  freeCameraTransform.position = Vector3();
  Vector3d eye;
  if (Active().GetEyePoint3d(eye)) {
    freeCameraTransform.MoveLocal(static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z));
  }
}

void CameraSystem::FreeCameraCommand() {
  // The command toggles the free camera only in cutscene mode. In other modes it cannot switch it
  // on or off and just puts a running one back at the eye point.
  if (mainCamera.GetMode() == kCutsceneMode) {
    freeCamera = !freeCamera;
    if (freeCamera) PlaceFreeCamera();
    return;
  }
  if (freeCamera) PlaceFreeCamera();
}

void CameraSystem::UpdateFrame(const CameraGround* ground, int32_t height, int32_t width, float dt,
                               const FreeFlyInputState* input) {
  if (freeCamera) {
    // Without input the last state still applies, so Apply runs on each free camera frame.
    if (input != nullptr) freeFlyInput.Update(*input);
    freeFlyInput.Apply(dt);
    return;
  }
  // The main camera learns the viewport size even while the cutscene camera is the one being
  // updated.
  mainCamera.SetViewportSize(height, width);
  CameraController& active = Active();
  if (active.IsReady() || active.focus || active.eye) active.Update(ground, height, width, dt);
}

bool CameraSystem::PointAt(int32_t x, int32_t z, int32_t height, int32_t& y) {
  if (ground == nullptr) return false;
  int32_t level = localPlayer ? localPlayer->Plane() : 0;
  // Tiles are 512 units wide, so a shift by 9 gives the tile. On a bridge tile the height is taken
  // one level above the player's plane.
  if (ground->IsBridgeTile(x >> 9, z >> 9)) ++level;
  int32_t groundHeight = 0;
  if (!ground->GetGroundHeight(level, x, z, mainCamera.groundQueryOption, groundHeight)) return false;
  y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{groundHeight} + height, INT32_MIN, INT32_MAX));
  return true;
}

namespace {

Vector3d Truncated(const Vector3d& p) {
  // Whole numbers matter because callers pass the point both as int32_t coordinates and as the
  // starting point, and the two must agree. The clamp keeps the cast in range, and a non-finite
  // coordinate becomes 0.
  auto t = [](double v) { return std::isfinite(v) ? static_cast<double>(static_cast<int32_t>(std::clamp(v, -2e9, 2e9))) : 0.0; };
  return {t(p.x), t(p.y), t(p.z)};
}

}  // namespace

int32_t CameraSystem::GroundHeightAt(int32_t x, int32_t z) const {
  // Without a world there is nothing to wait for: the height is taken as 0.
  if (ground == nullptr) return 0;
  int32_t level = localPlayer ? localPlayer->Plane() : 0;
  if (ground->IsBridgeTile(x / 512, z / 512)) ++level;
  int32_t groundHeight = 0;
  // Here -1 marks a height that could not be obtained; TargetHeight tests for it and puts the
  // command off.
  if (!ground->GetGroundHeight(level, x, z, mainCamera.groundQueryOption, groundHeight)) return -1;
  return groundHeight;
}

bool CameraSystem::TargetHeight(int32_t x, int32_t z, int32_t height, int32_t& y) {
  const int32_t groundHeight = GroundHeightAt(x, z);
  if (groundHeight == -1) {
    // Not loaded yet: the world is asked to load around the point and the
    // command is tried again later.
    focusPosition = {static_cast<double>(x), 0.0, static_cast<double>(z)};
    return false;
  }
  // Clearing the point withdraws an earlier request to load around it, now that the height is
  // known.
  focusPosition = {};
  y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{groundHeight} + height, INT32_MIN, INT32_MAX));
  return true;
}

// Here y is the second ground coordinate and goes to TargetHeight as z; the vertical value is
// worldY, the ground height plus height.
bool CameraSystem::MoveTo(int32_t x, int32_t y, int32_t height, int32_t p, int32_t q) {
  // A command given before the camera follows anyone waits for it rather
  // than being lost.
  if (!mainCamera.IsReady()) return false;
  int32_t worldY = 0;
  if (!TargetHeight(x, y, height, worldY)) return false;
  // The mode is read once before the main camera is changed, so the choice of starting view and
  // the takeover below rest on the same answer.
  const bool cutscene = mainCamera.GetMode() == kCutsceneMode;
  Vector3d start;
  (cutscene ? static_cast<CameraController&>(cutsceneCamera) : mainCamera).GetEyePoint3d(start);
  mainCamera.LookAtPoint(x, y, worldY, p, q, false, start);
  if (cutscene) {
    // The main camera takes over from exactly the cutscene camera's view.
    Vector3d other;
    cutsceneCamera.GetFocusPosition3d(other);
    other = Truncated(other);
    mainCamera.MoveFocusToPoint(static_cast<int32_t>(other.x), static_cast<int32_t>(other.z),
                                static_cast<int32_t>(other.y), p, 100, true, other);
  }
  cameraMoved = true;
  return true;
}

// The counterpart of MoveTo: the focus goes to the point, and when coming from a cutscene it is
// the eye that is pinned to the cutscene camera's place. Target and start are then equal, so that
// half does not move.
bool CameraSystem::LookAt(int32_t x, int32_t y, int32_t height, int32_t p, int32_t q, int32_t flag) {
  if (!mainCamera.IsReady()) return false;
  int32_t worldY = 0;
  if (!TargetHeight(x, y, height, worldY)) return false;
  const bool cutscene = mainCamera.GetMode() == kCutsceneMode;
  Vector3d start;
  (cutscene ? static_cast<CameraController&>(cutsceneCamera) : mainCamera).GetFocusPosition3d(start);
  mainCamera.MoveFocusToPoint(x, y, worldY, p, q, flag != 0, start);
  if (cutscene) {
    Vector3d other;
    cutsceneCamera.GetEyePoint3d(other);
    other = Truncated(other);
    mainCamera.LookAtPoint(static_cast<int32_t>(other.x), static_cast<int32_t>(other.z),
                           static_cast<int32_t>(other.y), p, 100, true, other);
  }
  cameraMoved = true;
  return true;
}

void CameraSystem::SetAngles(int32_t pitch, int32_t yaw) {
  CameraController& active = Active();
  // Only an entity look-at with its pitch limit clamps; the look-at keeps
  // the turned yaw (1024 - yaw), which the yaw getter turns back.
  const CameraAngleCommand angles = CameraAnglesFor(pitch, yaw, active.IsEyePitchLimited());
  active.SetViewAngles(angles.orientation, angles.pitch, angles.turnedYaw);
  cameraMoved = true;
}

void CameraSystem::Reset(bool useAlternative) {
  if (localPlayer) {
    mainCamera.Follow(localPlayer, false);
    mainCamera.savedEye.reset();
    mainCamera.savedFocus.reset();
  } else {
    // No one to follow: the main camera starts over from its defaults.
    mainCamera = PlayerCameraController(entityResolver);
    mainCamera.SetClock(clock_);
  }
  // The mode is set last, because replacing the controller above would discard a mode set earlier.
  mainCamera.SetMode(useAlternative ? kCutsceneMode : 1);
  cameraMoved = true;
}

bool CameraSystem::ReturnToPlayer(bool useAlternative) {
  if (useAlternative) {
    if (mainCamera.GetMode() == kCutsceneMode) return true;
    // With either camera not ready nothing changes, yet the result is true; the branch for
    // following the player returns false in that case.
    if (!mainCamera.IsReady() || !cutsceneCamera.IsReady()) return true;
    Vector3d eyePoint, focusPoint;
    mainCamera.GetFocusPosition3d(focusPoint);
    mainCamera.GetEyePoint3d(eyePoint);
    // The cutscene camera blends over from the main camera's view.
    const uint64_t now = Now();
    cutsceneCamera.blendActive = true;
    cutsceneCamera.focusBlendDuration = kReturnBlendMs;
    cutsceneCamera.eyeBlendDuration = kReturnBlendMs;
    cutsceneCamera.focusBlendStart = now;
    cutsceneCamera.eyeBlendStart = now;
    // Index 0 holds the eye and index 1 the focus, and both blends share one start time, so they
    // run together.
    cutsceneCamera.blendFrom[0] = eyePoint;
    cutsceneCamera.blendFrom[1] = focusPoint;
    cutsceneCamera.effects.clear();
    EnterCutscene();
    cameraMoved = true;
    return true;
  }
  if (!localPlayer || !mainCamera.IsReady()) return false;
  mainCamera.ReturnToFollow(localPlayer, Now());
  cameraMoved = true;
  return true;
}

bool CameraSystem::EnterServerMode() {
  if (mainCamera.GetMode() == kCutsceneMode) return true;
  Vector3d eyePoint, focusPoint;
  // The view is read before anything is changed, so a failure here leaves both cameras as they
  // were.
  if (!mainCamera.IsReady() || !mainCamera.GetEyePoint3d(eyePoint) || !mainCamera.GetFocusPosition3d(focusPoint)) {
    return false;
  }
  cutsceneCamera.SetEyeType(0, true);
  cutsceneCamera.SetFocusType(0, true);
  // The cast relies on type 0 having just been set as the eye; with another type there it would be
  // invalid. The same holds for the focus below.
  auto& eye = static_cast<FixedCameraEye&>(*cutsceneCamera.eye);
  eye.set = true;
  // Current and target are the same point, so the camera begins at rest in the main camera's view
  // instead of travelling to it.
  eye.current = eye.target = eyePoint;
  eye.level = 0;
  auto& focus = static_cast<FixedCameraFocus&>(*cutsceneCamera.focus);
  focus.set = true;
  focus.current = focus.approach = focus.target = focusPoint;
  focus.level = 0;
  cutsceneCamera.effects.clear();
  EnterCutscene();
  cameraMoved = true;
  return true;
}

CameraSystem::PathResult CameraSystem::PlayTrackPieces(int32_t positionTrack, int32_t positionKey, int32_t speedA,
                                                       int32_t speedB, int32_t lookTrack, int32_t lookKey) {
  if (!localPlayer || !mainCamera.IsReady()) return PathResult::kNotReady;
  CameraPath eyePiece, focusPiece;
  // Both pieces are fetched before playing, so a track without segments leaves the current view
  // alone.
  if (!pathTracks.Piece(positionTrack, positionKey, eyePiece)) return PathResult::kNoSegments;
  if (!pathTracks.Piece(lookTrack, lookKey, focusPiece)) return PathResult::kNoSegments;
  // The integer speeds are fractions of 65535: 65535 gives 1.0 and 13107 gives 0.2.
  const float a = static_cast<float>(speedA) / 65535.0f;
  const float b = static_cast<float>(speedB) / 65535.0f;
  mainCamera.PlayPaths(eyePiece, focusPiece, a, a, b, b);
  cameraMoved = true;
  return PathResult::kPlayed;
}

}  // namespace hlx
