// PlayerCameraController: the main camera. Follows the local player with a
// mode, zoom and field of view that depend on the viewport, small rotation
// nudges, and blends between views.
//
// Extends CameraController; owned by value by CameraSystem. A height or width
// of 0 (minimised window) and zero limits are skipped, never divided by.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "camera/CameraController.h"

namespace hlx {

// Yaw about the up axis combined with pitch about the turned side axis; both
// in 16384ths of a turn.
Quaterniond QuaterniondFromPitchYaw(int32_t pitch, int32_t yaw);

class PlayerCameraController : public CameraController {
 public:
  explicit PlayerCameraController(const EntityResolver& resolver = {});

  float GetFieldOfView() const override { return currentFieldOfView * 0.008726646f; }
  float GetAspectRatio() const override;
  void UpdateFocus(uint64_t now, const Quaterniond& q, float dt) override;
  void UpdateEye(uint64_t now, const CameraGround* ground, const Quaterniond& q, int32_t height, float dt,
                 int32_t width) override;

  virtual int32_t GetMode() const { return mode; }
  virtual void SetMode(int32_t value) { mode = value; }
  // Fixed eye point (x, z, y order as the commands give it); mode 2.
  virtual void LookAtPoint(int32_t x, int32_t z, int32_t y, int32_t step, int32_t approach, bool force,
                           const Vector3d& start);
  // Fixed focus point; mode 2.
  virtual void MoveFocusToPoint(int32_t x, int32_t z, int32_t y, int32_t turnRate, int32_t approach, bool force,
                                const Vector3d& start);
  virtual void ReturnToFollow(const std::shared_ptr<CameraEntity>& entity, uint64_t now);
  virtual void Follow(const std::shared_ptr<CameraEntity>& entity, bool restoreSaved);
  virtual void TransitionToFollow(const std::shared_ptr<CameraEntity>& entity, uint64_t now);
  // Plays one path for the eye and one for the focus, travelled by curve
  // parameter at rates that go from start to end over each path; mode 3.
  virtual void PlayPaths(const CameraPath& eyePath, const CameraPath& focusPath, float eyeRateStart,
                         float eyeRateEnd, float focusRateStart, float focusRateEnd);
  virtual bool TakePathsFinished() { return std::exchange(pathsFinished, false); }
  virtual void SetJitterEffect(int32_t id, int32_t a, int32_t b, int32_t c, int32_t d);
  virtual void ClearEffects() { effects.clear(); }
  virtual int32_t GetFollowHeight() const { return followHeight; }
  virtual void SetFollowHeight(int32_t h);
  virtual int32_t GetFollowDistance() const { return followDistance; }
  virtual void SetFollowDistance(int32_t d);
  virtual void SetZoomRange(int32_t small, int32_t large) { zoomSmall = small, zoomLarge = large; }
  virtual int32_t GetZoomSmall() const { return zoomSmall; }
  virtual int32_t GetZoomLarge() const { return zoomLarge; }
  virtual void SetFieldOfViewRange(float small, float large) { fieldOfViewSmall = small, fieldOfViewLarge = large; }
  virtual float GetFieldOfViewSmall() const { return fieldOfViewSmall; }
  virtual float GetFieldOfViewLarge() const { return fieldOfViewLarge; }
  virtual void SetFieldOfViewLimits(float a, float b, float c, float d);
  virtual void SetViewportSize(int32_t height, int32_t width);
  virtual std::pair<int32_t, int32_t> GetViewportSize() const { return {viewportWidth, viewportHeight}; }
  virtual void NudgePitchPositive() { Nudge(true, true); }
  virtual void NudgePitchNegative() { Nudge(true, false); }
  virtual void NudgeYawPositive() { Nudge(false, true); }
  virtual void NudgeYawNegative() { Nudge(false, false); }
  virtual void ResetNudges();
  void Nudge(bool pitchAxis, bool positive);

  int32_t mode = 0;
  int32_t focusTurnRate = 0;
  int32_t eyeStep = 0;
  int32_t focusApproach = 0;
  int32_t eyeApproach = 0;
  std::shared_ptr<CameraEye> savedEye;
  std::shared_ptr<CameraFocus> savedFocus;
  bool pathsFinished = false;
  double pitchNudge = 0.0, yawNudge = 0.0;
  bool pitchNudgeFresh = false, yawNudgeFresh = false;
  int32_t followHeight = 400;
  int32_t followDistance = -4500;
  Vector3d focusOffset{0.0, 400.0, 0.0};
  Vector3d eyeOffset{0.0, 400.0, -4500.0};
  Quaterniond eyeOrientation;
  int32_t zoomSmall = 256, zoomLarge = 320;
  float fieldOfViewSmall = 90.0f, fieldOfViewLarge = 90.0f;
  float currentFieldOfView = 90.0f, currentHorizontalExtent = 90.0f;
  float fieldOfViewLimits[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  int32_t viewportWidth = 0, viewportHeight = 0;
  Vector3d snapshot[2];
  std::shared_ptr<CameraEntity> followTarget;

 private:
  void BeginBlend(uint64_t now);
};

}  // namespace hlx
