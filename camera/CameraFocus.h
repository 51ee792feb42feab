// CameraFocus: the point a camera looks at, and its kinds (fixed point,
// entity, path set, free look, path linked to the eye's progress).
//
// Owned by a CameraController through a shared reference. Entity kinds hold
// only a weak reference to their entity. Decoding reads a bounded buffer and
// rejects short data, non-finite values and coordinates beyond any map
// (kCameraCoordinateLimit); the points it keeps are moved onto the loaded
// area (CameraArea). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera/CameraPath.h"
#include "camera/CameraTypes.h"
#include "core/buffer/ByteBuffer.h"
#include "core/math/Quaternion.h"

namespace hlx {

class PathCameraEye;

struct FocusMotionState {
  Vector3d* approach = nullptr;
  Vector3d* current = nullptr;
  Vector3d* target = nullptr;
  Vector3d* velocity = nullptr;
};

class CameraFocus {
 public:
  explicit CameraFocus(int32_t type) : type(type) {}
  virtual ~CameraFocus() = default;

  // The entity the focus follows; empty for foci that follow none.
  virtual std::shared_ptr<CameraEntity> GetTargetEntity() = 0;
  // Advances a focus that moves along paths of its own; others stay.
  virtual void Update(const Vector3d& maxSpeed, const Vector3d& acceleration, float dt) = 0;
  virtual const Vector3d& GetPositionRef() = 0;
  // The points the controller's smoothing moves; false when the focus has none.
  virtual bool GetMotionState(FocusMotionState& out) = 0;
  // The offset from the followed point (zero without one).
  virtual Vector3d GetOffset() = 0;
  virtual void GetPosition(Vector3d& out) = 0;
  // A focus placed by its path ignores a position set from outside.
  virtual void SetPosition(const Vector3d& point) = 0;
  // Writes the point the focus moves to; one without it leaves `out` alone.
  virtual void GetTargetPoint(Vector3d& out) = 0;
  // Writes the focus's level and position; one without them leaves `out` alone.
  virtual void GetPositionRecord(PositionRecord& out) = 0;
  // The value of the path node reached; 0 for foci off paths.
  virtual double GetPathValue() = 0;
  // Moves the event ids the focus's paths passed into `out`; false when none.
  virtual bool TakeEvents(std::vector<int32_t>& out) = 0;
  virtual bool IsActive() const = 0;
  // False when the data is short or malformed.
  virtual bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, const CameraArea& area) = 0;

  const int32_t type;
};

class FixedCameraFocus : public CameraFocus {
 public:
  FixedCameraFocus() : CameraFocus(0) {}
  std::shared_ptr<CameraEntity> GetTargetEntity() override { return {}; }
  void Update(const Vector3d&, const Vector3d&, float) override {}
  const Vector3d& GetPositionRef() override { return current; }
  bool GetMotionState(FocusMotionState& out) override;
  Vector3d GetOffset() override { return {}; }
  void GetPosition(Vector3d& out) override { out = current; }
  void SetPosition(const Vector3d& point) override { current = point; }
  void GetTargetPoint(Vector3d& out) override { out = target; }
  void GetPositionRecord(PositionRecord& out) override;
  double GetPathValue() override { return 0.0; }
  bool TakeEvents(std::vector<int32_t>&) override { return false; }
  bool IsActive() const override { return set; }
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, const CameraArea& area) override;

  bool set = false;
  Vector3d current, approach, target;
  int32_t level = -1;
  Vector3d velocity;
};

class EntityCameraFocus : public CameraFocus {
 public:
  EntityCameraFocus() : CameraFocus(1) {}
  std::shared_ptr<CameraEntity> GetTargetEntity() override { return entity.lock(); }
  void Update(const Vector3d&, const Vector3d&, float) override {}
  const Vector3d& GetPositionRef() override { return current; }
  bool GetMotionState(FocusMotionState& out) override;
  Vector3d GetOffset() override { return offset; }
  void GetPosition(Vector3d& out) override;
  void SetPosition(const Vector3d& point) override { current = approach = point; }
  void GetTargetPoint(Vector3d& out) override;
  void GetPositionRecord(PositionRecord& out) override;
  double GetPathValue() override { return 0.0; }
  bool TakeEvents(std::vector<int32_t>&) override { return false; }
  bool IsActive() const override { return decoded; }
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, const CameraArea& area) override;
  // Follows the entity with the offset; keeps only a weak reference.
  void SetTarget(const std::shared_ptr<CameraEntity>& target, const Vector3d& offset_, bool followOrientation);

  std::weak_ptr<CameraEntity> entity;
  int32_t entityKind = -1;
  int32_t entityId = -1;
  bool decoded = false;
  Vector3d offset;
  bool offsetFollowsOrientation = false;
  Vector3d current, approach, target;
  int32_t level = -1;
  Vector3d velocity;

 private:
  Vector3d RotatedOffset() const;
};

class PathCameraFocus : public CameraFocus {
 public:
  PathCameraFocus(int32_t type, int32_t pathMode) : CameraFocus(type), pathSet(pathMode) {}
  std::shared_ptr<CameraEntity> GetTargetEntity() override { return {}; }
  void Update(const Vector3d& maxSpeed, const Vector3d& acceleration, float dt) override;
  const Vector3d& GetPositionRef() override;
  // The path moves the focus itself: nothing for the controller to smooth.
  bool GetMotionState(FocusMotionState&) override { return false; }
  Vector3d GetOffset() override { return {}; }
  void GetPosition(Vector3d& out) override;
  void SetPosition(const Vector3d&) override {}
  void GetTargetPoint(Vector3d&) override {}
  void GetPositionRecord(PositionRecord&) override {}
  double GetPathValue() override;
  bool TakeEvents(std::vector<int32_t>& out) override { return pathSet.TakeEvents(out); }
  bool IsActive() const override { return pathSet.decoded && !pathSet.paths.empty(); }
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, const CameraArea& area) override {
    return pathSet.Decode(buffer, area);
  }

  CameraPathSet pathSet;
  Vector3d position;
};

class FreeCameraFocus : public CameraFocus {
 public:
  FreeCameraFocus() : CameraFocus(3) {}
  std::shared_ptr<CameraEntity> GetTargetEntity() override { return {}; }
  // Moved by the pending turn and move (Update()), not by the controller's step.
  void Update(const Vector3d&, const Vector3d&, float) override {}
  const Vector3d& GetPositionRef() override { return position; }
  bool GetMotionState(FocusMotionState&) override { return false; }
  Vector3d GetOffset() override { return {}; }
  void GetPosition(Vector3d& out) override { out = position; }
  void SetPosition(const Vector3d& point) override { position = point; }
  void GetTargetPoint(Vector3d& out) override { out = movedPosition; }
  void GetPositionRecord(PositionRecord& out) override;
  double GetPathValue() override { return 0.0; }
  bool TakeEvents(std::vector<int32_t>&) override { return false; }
  bool IsActive() const override { return decoded; }
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, const CameraArea& area) override;

  // Applies and consumes the pending turn and move; true when it moved.
  bool Update();
  void SetDirection(float x, float y, float z);
  Quaternion& GetOrientationRef() { return orientation; }

  int32_t pitchStep = 0;
  int32_t yawStep = 0;
  float sideMove = 0.0f;
  float forwardMove = 0.0f;
  double bounds[6] = {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0};
  bool decoded = false;
  Vector3d position, movedPosition;
  Quaternion orientation;
};

class LinkedPathCameraFocus : public CameraFocus {
 public:
  LinkedPathCameraFocus() : CameraFocus(5) {}
  std::shared_ptr<CameraEntity> GetTargetEntity() override { return {}; }
  // The linked eye's path moves this focus: nothing of its own to advance or smooth.
  void Update(const Vector3d&, const Vector3d&, float) override {}
  const Vector3d& GetPositionRef() override;
  bool GetMotionState(FocusMotionState&) override { return false; }
  Vector3d GetOffset() override { return {}; }
  void GetPosition(Vector3d& out) override;
  void SetPosition(const Vector3d&) override {}
  void GetTargetPoint(Vector3d&) override {}
  void GetPositionRecord(PositionRecord&) override {}
  double GetPathValue() override;
  bool TakeEvents(std::vector<int32_t>&) override { return false; }
  bool IsActive() const override { return !path.segments.empty(); }
  bool Decode(ByteBuffer& buffer, const EntityResolver& resolver, const CameraArea& area) override;
  void Link(const std::shared_ptr<PathCameraEye>& eye) { eyeLink = eye; }

  Vector3d position;
  CameraPath path;
  std::weak_ptr<PathCameraEye> eyeLink;

 private:
  bool EyeParameter(double& p);
};

// Reads three finite floats within kCameraCoordinateLimit; false (buffer
// marked failed) otherwise.
bool ReadCameraPoint(ByteBuffer& buffer, Vector3d& out);
bool ReadCameraFloat(ByteBuffer& buffer, float& out);
// Reads an entity kind byte and id, and resolves them (empty without a resolver).
bool ReadCameraEntity(ByteBuffer& buffer, const EntityResolver& resolver, int32_t& kind, int32_t& id,
                      std::weak_ptr<CameraEntity>& entity);
PositionRecord MakeRecord(int32_t level, const Vector3d& p);

}  // namespace hlx
