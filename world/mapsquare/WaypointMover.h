// WaypointMover: walks an entity along a queue of tile waypoints. Each Step
// takes the entity's current position and moves it along the current
// segment at a speed that ramps (over 200 ms) towards a target chosen from
// the movement kind and the queue length, cuts corners with one quadratic
// curve, and answers the new position, the facing angle and the kind.
// Straight runs hand over halfway; a waypoint more than 1024 units away (or
// on another level) makes the entity jump to the path's end.
//
// Ownership: the mover owns its queue; movement kinds are four process-wide
// tokens compared by identity. Positions are world units (512 a tile).
// Threads: the entity's owner (main thread); the frame time is passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace hlx {

struct WaypointMoveKind {
  int32_t value;
};
inline constexpr WaypointMoveKind MoveKindDefault{0};
inline constexpr WaypointMoveKind MoveKindSlow{1};
inline constexpr WaypointMoveKind MoveKindNormal{2};
inline constexpr WaypointMoveKind MoveKindFast{3};

struct Waypoint {
  uint32_t level = 0;
  float x = -1.0f, y = 0.0f, z = -1.0f;
  const WaypointMoveKind* kind = nullptr;

  bool Valid() const { return level <= 3 && x >= 0.0f && z >= 0.0f && kind != nullptr; }
};

struct SpeedRamp {
  int64_t startTime = 0;
  int64_t endTime = 0;
  float startValue = 0.0f;
  float endValue = 0.0f;

  float ValueAt(int64_t t) const;
  void SetTarget(float value, int64_t duration, int64_t t);
  void Stop() {
    endTime = 0;
    endValue = 0.0f;
  }
};

struct WaypointStepResult {
  int32_t state = 0;  // 0 no movement, 1 moved, 2 jump to the path's end
  float x = 0.0f, y = 0.0f, z = 0.0f;
  const WaypointMoveKind* kind = &MoveKindDefault;
  float angle = 0.0f;  // facing, radians
};

class WaypointMover {
 public:
  void AddWaypoint(const Waypoint& waypoint) { queue_.push_back(waypoint); }
  // Pops the front waypoint into the origin and starts its segment.
  void Advance();
  void RebuildQueue();
  // Origin, front and second waypoint equally spaced in x and in z.
  bool StraightContinuation() const;
  // One update of the entity at `current`; `speedFactor` receives the
  // animation speed factor; `frameTime` is the frame clock in milliseconds.
  void Step(WaypointStepResult& result, const Waypoint& current, float& speedFactor, int32_t mode, int64_t frameTime);

  size_t Count() const { return queue_.size(); }
  int32_t boostTicks = 0;
  SpeedRamp ramp;
  float progress = 0.0f;
  float segmentLength = 1.0f;
  Waypoint origin;
  float lastOffset[3] = {0.0f, 0.0f, 0.0f};

 private:
  std::deque<Waypoint> queue_;
};

}  // namespace hlx
