// CameraEye: the point a camera looks from, and its kinds (fixed point,
// entity follower with timed offset and orientation, path set).
//
// Owned by a CameraController through a shared reference; an entity eye holds
// only a weak reference to its entity. Decoding reads a bounded buffer and
// rejects short data and non-finite values; the points it keeps are moved
// onto the loaded area (CameraArea). Main thread only.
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

  // Whether the eye moves along paths of its own (the controller then
  // advances it with Update each frame).
  virtual bool IsPathDriven() const = 0;
  virtual void Update(const Vector3d& maxSpeed, const Vector3d& acceleration, float dt) = 0;
  virtual bool IsActive() const = 0;
  virtual void SetCurrentPosition(const Vector3d& point) = 0;
  virtual void GetCurrentPosition(Vector3d& out) = 0;
  virtual Vector3d GetTargetOffset() = 0;
  // The entity the eye follows; empty for eyes that follow none.
  virtual std::shared_ptr<CameraEntity> GetTargetEntity() = 0;
  // The points the controller's smoothing moves; false when the eye has none.
  virtual bool GetMotionState(EyeMotionState& out, double rate, uint64_t now, float dt) = 0;
  virtual void GetEyePosition(Vector3d& out, uint64_t time) = 0;
  virtual void GetEyePositionScaled(Vector3d& out, uint64_t time, float scale) { GetEyePosition(out, time); }
  // Writes the point the eye moves to; an eye without one leaves `out` as the caller gave it.
  virtual void GetTargetPosition(Vector3d& out) = 0;
  // Writes the eye's level and position; an eye without them leaves `out` alone.
  virtual void GetPositionRecord(PositionRecord& out, uint64_t time) = 0;
  virtual bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now, const CameraArea& area) = 0;
  // The heading an entity eye keeps (angle units); 0 for eyes without one.
  virtual double GetHeading() = 0;
  virtual double GetHeadingAndAngles(int32_t angles[2]) = 0;
  virtual double GetSnappedHeading() = 0;
  // The value of the path node reached; 0 for eyes off paths.
  virtual double GetPathValue() = 0;
  // Moves the event ids the eye's paths passed into `out`; false when none.
  virtual bool TakeEvents(std::vector<int32_t>& out) = 0;

  const int32_t type;
};

class FixedCameraEye : public CameraEye {
 public:
  FixedCameraEye() : CameraEye(0) {}
  // A fixed eye stays where it was put: no path, no entity, no heading.
  bool IsPathDriven() const override { return false; }
  void Update(const Vector3d&, const Vector3d&, float) override {}
  bool IsActive() const override { return set; }
  void SetCurrentPosition(const Vector3d& point) override { current = point; }
  void GetCurrentPosition(Vector3d& out) override { out = current; }
  Vector3d GetTargetOffset() override { return targetOffset; }
  std::shared_ptr<CameraEntity> GetTargetEntity() override { return {}; }
  bool GetMotionState(EyeMotionState& out, double rate, uint64_t now, float dt) override;
  void GetEyePosition(Vector3d& out, uint64_t time) override { out = current; }
  void GetTargetPosition(Vector3d& out) override { out = target; }
  void GetPositionRecord(PositionRecord& out, uint64_t time) override;
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now, const CameraArea& area) override;
  double GetHeading() override { return 0.0; }
  double GetHeadingAndAngles(int32_t[2]) override { return 0.0; }
  double GetSnappedHeading() override { return 0.0; }
  double GetPathValue() override { return 0.0; }
  bool TakeEvents(std::vector<int32_t>&) override { return false; }

  bool set = false;
  Vector3d current, target, velocity;
  int32_t level = -1;
  Vector3d targetOffset;
  bool keepAboveGround = false;
};

class EntityCameraEye : public CameraEye {
 public:
  EntityCameraEye() : CameraEye(1) {}
  // An entity eye follows its entity, not a path.
  bool IsPathDriven() const override { return false; }
  void Update(const Vector3d&, const Vector3d&, float) override {}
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
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now, const CameraArea& area) override;
  double GetHeading() override;
  double GetHeadingAndAngles(int32_t angles[2]) override;
  double GetSnappedHeading() override;
  double GetPathValue() override { return 0.0; }
  bool TakeEvents(std::vector<int32_t>&) override { return false; }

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
  // The path places the eye: a position set from outside is not kept.
  void SetCurrentPosition(const Vector3d&) override {}
  void GetCurrentPosition(Vector3d& out) override { out = PathPoint(); }
  Vector3d GetTargetOffset() override { return {}; }
  std::shared_ptr<CameraEntity> GetTargetEntity() override { return {}; }
  // The path moves the eye itself: nothing for the controller to smooth.
  bool GetMotionState(EyeMotionState&, double, uint64_t, float) override { return false; }
  void GetEyePosition(Vector3d& out, uint64_t time) override { out = PathPoint(); }
  void GetTargetPosition(Vector3d&) override {}
  void GetPositionRecord(PositionRecord&, uint64_t) override {}
  double GetHeading() override { return 0.0; }
  double GetHeadingAndAngles(int32_t[2]) override { return 0.0; }
  double GetSnappedHeading() override { return 0.0; }
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, uint64_t now, const CameraArea& area) override {
    return pathSet.Decode(buffer, area);
  }
  double GetPathValue() override;
  bool TakeEvents(std::vector<int32_t>& out) override { return pathSet.TakeEvents(out); }

  CameraPathSet pathSet;

 private:
  Vector3d PathPoint();
};

}  // namespace hlx
