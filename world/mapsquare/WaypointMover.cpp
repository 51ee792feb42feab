/*
 * Moves one position along a queue of waypoints, a step per call. Step measures progress from
 * origin, the last waypoint popped, and answers origin plus an offset. Advance makes the next
 * waypoint the origin and restarts progress and lastOffset with it, since both are relative to the
 * origin. Speed comes from the ramp, which Step retargets when a segment begins or the speed is
 * zero.
 */
#include "world/mapsquare/WaypointMover.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hlx {

float SpeedRamp::ValueAt(int64_t t) const {
  // Testing the end first makes a stopped ramp, whose end time and value are 0, answer 0 at once.
  if (t >= endTime) return endValue;
  if (t < startTime) return startValue;
  const float span = static_cast<float>(endTime - startTime);
  return startValue + static_cast<float>(t - startTime) / span * (endValue - startValue);
}

void SpeedRamp::SetTarget(float value, int64_t duration, int64_t t) {
  // Must come before the times change: the new ramp starts from the speed the old one has reached,
  // so speed does not jump.
  startValue = ValueAt(t);
  startTime = t;
  endTime = t + duration;
  endValue = value;
}

void WaypointMover::Advance() {
  if (queue_.empty()) return;
  origin = queue_.front();
  queue_.pop_front();
  progress = 0.0f;
  lastOffset[0] = lastOffset[1] = lastOffset[2] = 0.0f;
  // A last lone waypoint is reached at progress 0.5, so dividing by 0.5 still brings the ratio to
  // 1.
  segmentLength = queue_.size() == 1 ? 0.5f : 1.0f;
}

void WaypointMover::RebuildQueue() {
  std::vector<Waypoint> queued(queue_.begin(), queue_.end());
  queue_.clear();
  for (const Waypoint& w : queued) AddWaypoint(w);
}

bool WaypointMover::StraightContinuation() const {
  if (queue_.size() < 2) return false;
  const Waypoint& a = queue_[0];
  const Waypoint& b = queue_[1];
  // Exact comparison, height ignored: x of 256, 768 and 1280 passes, since both differences are
  // -512.
  return origin.x - a.x == a.x - b.x && origin.z - a.z == a.z - b.z;
}

void WaypointMover::Step(WaypointStepResult& result, const Waypoint& current, float& speedFactor, int32_t mode,
                         int64_t frameTime) {
  // 1. Standing still unless something below moves the entity.
  result = WaypointStepResult{};
  result.x = current.x;
  result.y = current.y;
  result.z = current.z;
  // 2-3. An origin and valid waypoints to walk to.
  if (!origin.Valid()) {
    origin = current;
    origin.kind = &MoveKindDefault;
    lastOffset[0] = lastOffset[1] = lastOffset[2] = 0.0f;
    if (current.Valid()) RebuildQueue();
    if (queue_.empty() || !origin.Valid()) {
      ramp.Stop();
      return;
    }
  }
  if (queue_.empty() || !queue_[0].Valid() || (queue_.size() >= 2 && !queue_[1].Valid())) {
    ramp.Stop();
    return;
  }
  const Waypoint& front = queue_[0];
  // 4. Too far, or on another level: jump to the end of the path.
  if (front.level != current.level || std::abs(std::trunc(front.x - current.x)) > 1024.0f ||
      std::abs(std::trunc(front.z - current.z)) > 1024.0f) {
    // Queue and progress stay untouched, so the same test runs again on the next step.
    result.state = 2;
    result.x = queue_.back().x;
    result.y = queue_.back().y;
    result.z = queue_.back().z;
    return;
  }
  // 5. Arrived at the front waypoint.
  if (current.x == front.x && current.z == front.z) {
    Advance();
    return;
  }
  // 6-8. Speed towards the target of the kind and queue length.
  const size_t count = queue_.size();
  const WaypointMoveKind* kind = count == 1 ? front.kind : queue_[1].kind;
  const float v = ramp.ValueAt(frameTime) * (1.0f / 512.0f);
  if (progress == 0.0f || v == 0.0f) {
    // Longer queues walk faster: one default waypoint gives 0.8 and a target of 12.8, five give
    // 1.2 and 19.2.
    float w = (static_cast<float>(count) - 2.0f - (kind != &MoveKindSlow ? 1.0f : 0.0f)) * 0.1f + 1.0f;
    if (boostTicks > 0) w *= 2.0f;
    w = std::min(w, 2.0f);
    float target = -1.0f;
    if (kind == &MoveKindDefault || kind == &MoveKindNormal) target = 16.0f * w;
    if (kind == &MoveKindSlow) target = 8.0f * w;
    if (kind == &MoveKindFast) target = 32.0f * w;
    if (target >= 0.0f) ramp.SetTarget(target, 200, frameTime);
  }
  // 9. The animation's speed factor.
  speedFactor = mode < 2 ? (16.0f * v > 1.2f ? 0.8f : 2.0f - 16.0f * v) : 1.0f;
  // 10-11. Progress along the segment.
  if (v == 0.0f) return;
  const bool straight = count >= 2 && StraightContinuation();
  // On a straight run the offset spans two waypoints, so 0.5 lands exactly on the front one.
  const float cap = count == 1 ? 0.5f : (straight ? 0.5f : 1.0f);
  progress = std::min(progress + v, cap);
  const float ratio = progress / segmentLength;
  const float p = std::clamp(ratio, 0.0f, 1.0f);
  // 12. Offset from the origin: straight, or one quadratic curve through a corner.
  float offset[3];
  if (count == 1) {
    offset[0] = (front.x - origin.x) * p;
    offset[1] = (front.y - origin.y) * p;
    offset[2] = (front.z - origin.z) * p;
  } else if (straight) {
    const Waypoint& second = queue_[1];
    offset[0] = (second.x - origin.x) * p;
    offset[1] = (second.y - origin.y) * p;
    offset[2] = (second.z - origin.z) * p;
  } else {
    const Waypoint& second = queue_[1];
    // Quadratic curve with the front waypoint as control point: at p = 0.5 it adds a quarter of
    // the way to the second and half of the way to the front, passing inside the corner.
    offset[0] = (second.x - origin.x) * p * p + 2.0f * (front.x - origin.x) * (1.0f - p) * p;
    offset[1] = 0.0f;
    offset[2] = (second.z - origin.z) * p * p + 2.0f * (front.z - origin.z) * (1.0f - p) * p;
  }
  // 13. Facing along the step's own motion.
  float angle = 0.0f;
  if (offset[0] != lastOffset[0] || offset[2] != lastOffset[2]) {
    const float a = std::atan2(offset[0] - lastOffset[0], offset[2] - lastOffset[2]);
    // Turns the heading by half a turn, staying within -pi to pi: motion along +x gives -pi/2,
    // along +z gives pi.
    angle = a > 0.0f ? a - 3.14159265f : a + 3.14159265f;
  }
  // 14. The new position.
  std::copy(offset, offset + 3, lastOffset);
  result.state = 1;
  result.x = origin.x + offset[0];
  result.y = origin.y + offset[1];
  result.z = origin.z + offset[2];
  result.kind = kind;
  result.angle = angle;
  // 15. Hand over to the next segment.
  if (ratio >= 0.5f && count >= 2 && straight) {
    Advance();
  } else if (ratio >= 1.0f) {
    Advance();
    // A curve ends on the second waypoint, so both it and the corner are popped.
    if (!queue_.empty()) Advance();
  }
  // 16.
  boostTicks = std::max(boostTicks - 1, 0);
}

}  // namespace hlx
