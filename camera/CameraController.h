// CameraController: turns a focus (the point looked at) and an eye (the point
// looked from) into a view; smooths their motion each frame, answers the frame
// draw's questions (readiness, projection, near/far, view matrix, eye and
// focus points) and carries the list of view effects.
//
// Owns its focus, eye and effects through shared references. Entities come
// through the EntityResolver; ground heights through CameraGround (both are
// implemented by the world layer). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "camera/CameraEffect.h"
#include "camera/CameraEye.h"
#include "camera/CameraFocus.h"
#include "camera/CameraTypes.h"
#include "core/math/Matrix.h"

namespace hlx {

// The draw-distance state of the current world that sets the far plane.
struct DrawDistanceView {
  int32_t drawDistanceIndex = 0;
  uint32_t presets[5] = {0, 0, 0, 0, 0};
};

class CameraController {
 public:
  static constexpr double kDefaultNear = 460.0;

  explicit CameraController(const EntityResolver& resolver = {});
  virtual ~CameraController() = default;
  CameraController(CameraController&&) = default;
  CameraController& operator=(CameraController&&) = default;

  // The frame clock (milliseconds) the controller reads; a test may pin it.
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }
  uint64_t Now() const { return clock_ ? clock_() : 0; }

  virtual bool IsReady() const;
  virtual void Update(const CameraGround* ground, int32_t height, int32_t width, float dt);
  virtual int32_t GetProjectionMode() const { return projectionMode; }
  virtual float GetFieldOfView() const;
  virtual float GetAspectRatio() const { return aspectRatio; }
  virtual double GetNearDistance() const { return nearDistance; }
  virtual double GetFarDistance(const DrawDistanceView& world);
  virtual void InvalidateFarDistance() { farDistanceDirty = true; }
  virtual void SetNearDistance(int32_t d);
  virtual bool GetViewMatrix(Matrix& out);
  virtual bool GetViewDirection(Vector3d& out);
  virtual double GetEyeHeadingAndAngles(int32_t angles[2]);
  virtual double GetEyeHeading();
  virtual bool GetEyePoint3d(Vector3d& out);
  virtual bool GetEyePoint3f(Vector3& out);
  virtual bool GetFocusPosition3d(Vector3d& out);
  virtual bool GetFocusPosition3f(Vector3& out);
  virtual bool GetEyeCurrentPosition3d(Vector3d& out);
  virtual bool GetEyeCurrentPosition3f(Vector3& out);
  virtual bool GetFocusCurrentPosition3d(Vector3d& out);
  virtual bool GetFocusCurrentPosition3f(Vector3& out);
  virtual bool GetEyeOrientation(Quaterniond& out);
  virtual bool GetViewAngles(Quaterniond& q, int32_t& pitch, int32_t& yaw);
  virtual void SetViewAngles(const Quaterniond& q, int32_t pitch, int32_t yaw);
  virtual std::shared_ptr<CameraFocus> GetFocusSlot() const { return focus; }
  virtual std::shared_ptr<CameraEye> GetEyeSlot() const { return eye; }
  virtual bool GetEyePositionRecord(PositionRecord& out);
  virtual bool GetFocusPositionRecord(PositionRecord& out);
  virtual bool IsEyePitchLimited() const;
  virtual void UpdateFocus(uint64_t now, const Quaterniond& q, float dt);
  virtual void UpdateEye(uint64_t now, const CameraGround* ground, const Quaterniond& q, int32_t height, float dt,
                         int32_t width);

  void SetFocusType(int32_t type, bool force);
  void SetEyeType(int32_t type, bool force);
  void StoreEffect(const std::shared_ptr<CameraEffect>& effect);
  void RemoveEffect(int32_t id);
  std::shared_ptr<CameraEffect> FindEffect(int32_t id) const;
  void ResolveTargets();
  // The effect entries of the camera packet: a count byte, then per entry an
  // action byte and an id byte; action 0 removes, any other reads a kind byte
  // and lets a stored effect decode itself or makes kind 0 (oscillation) or
  // kind 1 (roll). False (buffer failed) on short or non-finite data.
  bool DecodeEffects(ByteBuffer& buffer);
  void GetEyePoint(Vector3d& out, uint64_t time);
  bool BuildView(Matrix& out);

  EntityResolver entityResolver;
  bool enabled = true;
  int32_t projectionMode = 0;
  int32_t focusType = 1;
  std::shared_ptr<CameraFocus> focus;
  int32_t eyeType = 1;
  std::shared_ptr<CameraEye> eye;
  struct EffectEntry {
    int32_t id;
    std::shared_ptr<CameraEffect> effect;
  };
  std::vector<EffectEntry> effects;
  bool groundQueryOption = true;
  bool terrainAvoidance = true;
  int32_t smoothingMode = 1;
  double focusRate = 0.05;
  double eyeRate = 0.05;
  int32_t accelerationScaleDistance = 0;
  double accelerationScale = 1.0;
  int32_t snapDistance = 5120;
  int32_t settleDistance = 10;
  int32_t springSettleDistance = 1;
  Vector3d focusMaxSpeed, eyeMaxSpeed;
  Vector3d focusAcceleration, eyeAcceleration;
  Vector3d focusSpringAcceleration, eyeSpringAcceleration;
  double focusSpringDamping = 0.0, eyeSpringDamping = 0.0;
  float fieldOfView = 1.5707964f;
  float secondFieldOfView = 1.5707964f;
  float aspectRatio = 1.0f;
  float zoomFactor = 1.0f;
  double nearDistance = kDefaultNear;
  double farDistance = 920.0;
  bool farDistanceDirty = true;
  bool blendActive = false;
  int32_t focusBlendDuration = 2000, eyeBlendDuration = 2000;
  uint64_t focusBlendStart = 0, eyeBlendStart = 0;
  Vector3d blendFrom[2];

 protected:
  float lastDt_ = 0.0f;

 private:
  void SightLineSearch(EntityCameraEye& entityEye, const CameraGround& ground, uint64_t now);
  void ApplyEffects(Matrix& view) const;
  std::function<uint64_t()> clock_;
};

}  // namespace hlx
