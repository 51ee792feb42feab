#include "app/input/TwoFingerGesture.h"

namespace hlx {

bool TwoFingerGesture::TouchDown(const TouchList& touches, uint64_t finger, float x, float y) {
  const TouchSample sample{finger, x, y, Now()};
  if (touches.count == 1) {
    firstStart_ = sample;
    return false;
  }
  if (touches.count == 2) {
    secondStart_ = sample;
    firstMoved_ = TouchSample{kNoFinger, 0.0f, 0.0f, 0};
    secondMoved_ = TouchSample{kNoFinger, 0.0f, 0.0f, 0};
    return Dispatch({firstStart_, firstMoved_, secondStart_, secondMoved_});
  }
  if (firstStart_.fingerId == kNoFinger && secondStart_.fingerId == kNoFinger) return false;
  // A third finger ends the gesture.
  firstStart_.fingerId = kNoFinger;
  firstMoved_.fingerId = kNoFinger;
  secondStart_.fingerId = kNoFinger;
  secondMoved_.fingerId = kNoFinger;
  return Dispatch({firstStart_, firstMoved_, secondStart_, TouchSample{kNoFinger, 0.0f, 0.0f, 0}});
}

bool TwoFingerGesture::TouchMove(const TouchList& touches, uint64_t finger, float x, float y) {
  if (firstStart_.fingerId == kNoFinger || secondStart_.fingerId == kNoFinger || touches.count != 2) return false;
  if (finger == firstStart_.fingerId) {
    firstMoved_ = {finger, x - firstStart_.x, y - firstStart_.y, Now()};
  } else {
    secondMoved_ = {finger, x - secondStart_.x, y - secondStart_.y, Now()};
  }
  return Dispatch({firstStart_, firstMoved_, secondStart_, secondMoved_});
}

bool TwoFingerGesture::TouchUp(const TouchList& touches, uint64_t finger, float, float) {
  if (touches.count > 1) return false;
  const TouchSample none{kNoFinger, 0.0f, 0.0f, 0};
  if (finger == firstStart_.fingerId) {
    firstStart_ = none;
  } else if (finger == secondStart_.fingerId) {
    secondStart_ = none;
  }
  return Dispatch({none, none, none, none});
}

}  // namespace hlx
