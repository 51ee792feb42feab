/*
 * Records a timed path for each finger and judges the whole stroke once no finger remains down.
 * TouchDown opens a path in the active table, TouchMove extends it and TouchUp moves it to the
 * finished table. The last lift runs Classify, which tells the gesture listeners only when the
 * fingers agree on a direction.
 */
#include "app/input/SwipeDetector.h"

#include <cmath>
#include <cstdlib>

namespace hlx {

bool SwipeDetector::TouchDown(const TouchList&, uint64_t finger, float x, float y) {
  Path& path = active_.FindOrInsert(finger).node->value;
  path.assign(1, TouchSample{finger, x, y, Now()});
  return true;
}

bool SwipeDetector::TouchMove(const TouchList&, uint64_t finger, float x, float y) {
  auto it = active_.Find(finger);
  if (it == active_.end()) return false;
  it->value.push_back(TouchSample{finger, x, y, Now()});
  return true;
}

// The lift position is ignored, so a path ends at its last move. A finger that touches again
// before the stroke ends replaces its earlier path.
bool SwipeDetector::TouchUp(const TouchList&, uint64_t finger, float, float) {
  auto it = active_.Find(finger);
  if (it != active_.end()) {
    finished_.FindOrInsert(finger).node->value.swap(it->value);
    active_.Erase(it);
  }
  if (active_.IsEmpty() && !finished_.IsEmpty()) Classify();
  return true;
}

void SwipeDetector::Classify() {
  int32_t horizontalFingers = 0, horizontalSum = 0;
  int32_t verticalFingers = 0, verticalSum = 0;
  double startX = 0, startY = 0, endX = 0, endY = 0;
  int64_t startTime = 0, endTime = 0;
  int64_t fingers = 0;
  for (auto it = finished_.begin(); it != finished_.end(); ++it) {
    const Path& path = it->value;
    if (path.empty()) continue;
    const TouchSample& start = path.front();
    const TouchSample& end = path.back();
    // At 100 across and 30 down a finger is horizontal, as 100 >= 60; at 100 and 60 it is neither,
    // yet still enters the means.
    const float dx = std::fabs(end.x - start.x);
    const float dy = std::fabs(end.y - start.y);
    // A finger that did not move counts both ways, so it spoils any swipe.
    if (dx >= 2.0f * dy) {
      ++horizontalFingers;
      horizontalSum += end.x > start.x ? 1 : -1;
    }
    if (dy >= 2.0f * dx) {
      ++verticalFingers;
      verticalSum += end.y > start.y ? 1 : -1;
    }
    startX += start.x, startY += start.y, endX += end.x, endY += end.y;
    startTime += start.timeMs, endTime += end.timeMs;
    ++fingers;
  }
  // Cleared ahead of the returns and the dispatch, so a rejected stroke leaves nothing for the
  // next.
  finished_.Clear();
  if (fingers == 0) return;

  SwipeRecord record;
  record.start = {kNoFinger, static_cast<float>(startX / fingers), static_cast<float>(startY / fingers),
                  startTime / fingers};
  record.end = {kNoFinger, static_cast<float>(endX / fingers), static_cast<float>(endY / fingers),
                endTime / fingers};
  // Each finger adds 1 or -1, so the sum matches the count in size only when they agree: two
  // rightward give 2, opposite ones 0.
  if (verticalFingers == 0 && horizontalFingers > 0 && std::abs(horizontalSum) == horizontalFingers) {
    record.direction = static_cast<int32_t>(horizontalSum < 1 ? SwipeDirection::Left : SwipeDirection::Right);
    record.fingerCount = horizontalFingers;
  } else if (horizontalFingers == 0 && verticalFingers > 0 && std::abs(verticalSum) == verticalFingers) {
    record.direction = static_cast<int32_t>(verticalSum < 1 ? SwipeDirection::Up : SwipeDirection::Down);
    record.fingerCount = verticalFingers;
  } else {
    return;
  }
  gestureListeners.Dispatch(record);
}

}  // namespace hlx
