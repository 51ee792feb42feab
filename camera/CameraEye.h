// CameraEye: the point a camera looks from, and its kinds (fixed point,
// entity follower with timed offset and orientation, path set).
//
// Owned by a CameraController through a shared reference; an entity eye holds
// only a weak reference to its entity. Decoding reads a bounded buffer and
// rejects short data and non-finite values. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera/CameraPath.h"
#include "camera/CameraTypes.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

struct EyeMotionState {
  Vector3d* current = nullptr;
  Vector3d* target = nullptr;
  Vector3d* velocity = nullptr;
};

class CameraEye {
 public:
  explicit CameraEye(int32_t type) : type(type) {}
  virtual ~CameraEye() = default;

  virtual bool IsPathDriven() const { return false; }
  virtual void Update(const Vector3d& maxSpeed, const Vector3d& acceleration, float dt) {}
  virtual bool IsActive() const = 0;
  virtual void SetCurrentPosition(const Vector3d& point) {}
  virtual void GetCurrentPosition(Vector3d& out) = 0;
  virtual Vector3d GetTargetOffset() { return {}; }
  virtual std::shared_ptr<CameraEntity> GetTargetEntity() { return {}; }
  virtual bool GetMotionState(EyeMotionState& out, double rate, uint64_t now, float dt) { return false; }
  virtual void GetEyePosition(Vector3d& out, uint64_t time) = 0;
  virtual void GetEyePositionScaled(Vector3d& out, uint64_t time, float scale) { GetEyePosition(out, time); }
  virtual void GetTargetPosition(Vector3d& out) {}
  virtual void GetPositionRecord(PositionRecord& out, uint64_t time) {}
  virtual bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now) = 0;
  virtual double GetHeading() { return 0.0; }
  virtual double GetHeadingAndAngles(int32_t angles[2]) { return 0.0; }
  virtual double GetSnappedHeading() { return 0.0; }
  virtual double GetPathValue() { return 0.0; }
  virtual bool TakeEvents(std::vector<int32_t>& out) { return false; }

  const int32_t type;
};

class FixedCameraEye : public CameraEye {
 public:
  FixedCameraEye() : CameraEye(0) {}
  bool IsActive() const override { return set; }
  void SetCurrentPosition(const Vector3d& point) override { current = point; }
  void GetCurrentPosition(Vector3d& out) override { out = current; }
  Vector3d GetTargetOffset() override { return targetOffset; }
  bool GetMotionState(EyeMotionState& out, double rate, uint64_t now, float dt) override;
  void GetEyePosition(Vector3d& out, uint64_t time) override { out = current; }
  void GetTargetPosition(Vector3d& out) override { out = target; }
  void GetPositionRecord(PositionRecord& out, uint64_t time) override;
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now) override;

  bool set = false;
  Vector3d current, target, velocity;
  int32_t level = -1;
  Vector3d targetOffset;
  bool keepAboveGround = false;
};

class EntityCameraEye : public CameraEye {
 public:
  EntityCameraEye() : CameraEye(1) {}
  bool IsActive() const override { return decoded; }
  void SetCurrentPosition(const Vector3d& point) override { anchor = point; }
  void GetCurrentPosition(Vector3d& out) override { out = anchor; }
  Vector3d GetTargetOffset() override { return offsetTransition.endValue; }
  std::shared_ptr<CameraEntity> GetTargetEntity() override { return entity.lock(); }
  bool GetMotionState(EyeMotionState& out, double rate, uint64_t now, float dt) override;
  void GetEyePosition(Vector3d& out, uint64_t time) override { GetEyePositionScaled(out, time, 1.0f); }
  void GetEyePositionScaled(Vector3d& out, uint64_t time, float scale) override;
  void GetTargetPosition(Vector3d& out) override;
  void GetPositionRecord(PositionRecord& out, uint64_t time) override;
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now) override;
  double GetHeading() override;
  double GetHeadingAndAngles(int32_t angles[2]) override;
  double GetSnappedHeading() override;

  // Keeps a weak reference to the entity and glides to the offset and orientation.
  void SetTarget(const std::shared_ptr<CameraEntity>& target, const Vector3d& offset, const Quaterniond& rotation,
                 uint64_t now);
  // Composes a rotation onto the end orientation.
  void SetOrientation(const Quaterniond& rotation, uint64_t now);
  // Clearance of the target position above the ground, plus 614.
  bool ProbeGround(int32_t& clearance, const CameraGround& ground, bool queryOption, bool raiseLevel);

  bool pitchLimited = true;
  std::weak_ptr<CameraEntity> entity;
  int32_t entityKind = -1;
  int32_t entityId = -1;
  bool decoded = false;
  TimedTransition<Vector3d> offsetTransition;
  TimedTransition<Quaterniond> rotationTransition;
  bool pinnedPending = false;
  int32_t pinnedAngles[2] = {0, 0};
  bool followHeading = false;
  int32_t secondTiming = 200;
  int32_t transitionDuration = 100;
  bool rateIsOne = false;
  Vector3d anchor, entityPoint;
  int32_t level = -1;
  Vector3d velocity;
  Quaterniond orientation;
};

class PathCameraEye : public CameraEye {
 public:
  PathCameraEye(int32_t type, int32_t pathMode) : CameraEye(type), pathSet(pathMode) {}
  bool IsPathDriven() const override { return true; }
  void Update(const Vector3d& maxSpeed, const Vector3d& acceleration, float dt) override;
  bool IsActive() const override { return pathSet.decoded && !pathSet.paths.empty(); }
  void GetCurrentPosition(Vector3d& out) override { out = PathPoint(); }
  void GetEyePosition(Vector3d& out, uint64_t time) override { out = PathPoint(); }
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now) override {
    return pathSet.Decode(buffer);
  }
  double GetPathValue() override;
  bool TakeEvents(std::vector<int32_t>& out) override { return pathSet.TakeEvents(out); }

  CameraPathSet pathSet;

 private:
  Vector3d PathPoint();
};

}  // namespace hlx
