/*
 * Plays the first finger of a touch as the mouse: a tap becomes a left click, a move past the
 * threshold a left drag, and a long hold a right click. Two flags carry the decision between
 * calls: dragging_ means the left press is already sent or ruled out, noClick_ that no left
 * release is due.
 */
#include "app/input/TouchMouseEmulator.h"

#include <cmath>

#include "app/input/InputSink.h"

namespace hlx {

bool TouchMouseEmulator::TouchDown(const TouchList&, uint64_t finger, float x, float y) {
  longPressPending_ = 0;  // a second finger cancels the long press
  if (fingers_.IsEmpty()) {
    primaryFinger_ = finger;
    longPressPending_ = 1;
    dragging_ = 0;
    noClick_ = 0;
    touchDownTime_ = Now();
    sink_.OnMouseMove(x, y);
    // Every layer hears the touch (a consumer ends only its own layer's list), then the default hub.
    sink_.ForEachLayer([&](InputListeners& layer) { layer.touchBegan.Dispatch(finger, x, y); });
    if (InputListeners* hub = sink_.DefaultListeners()) hub->touchBegan.Dispatch(finger, x, y);
  }
  Finger& record = fingers_.FindOrInsert(finger).node->value;
  record = {x, y, x, y};
  return true;
}

bool TouchMouseEmulator::TouchMove(const TouchList&, uint64_t finger, float x, float y) {
  auto it = fingers_.Find(finger);
  if (it == fingers_.end()) return false;
  Finger& record = it->value;
  record.x = x;
  record.y = y;
  if (finger != primaryFinger_) return true;
  if (dragging_ == 0 &&
      (std::fabs(x - record.startX) > kDragThreshold || std::fabs(y - record.startY) > kDragThreshold)) {
    longPressPending_ = 0;
    if (fingers_.Size() == 1) {
      // The pointer returns to the touch-down point first, so the press lands where the finger
      // began, not where it crossed the threshold.
      sink_.OnMouseMove(record.startX, record.startY);
      sink_.OnLeftButton(record.startX, record.startY);
      dragging_ = 1;
    } else {
      dragging_ = 1;
      noClick_ = 1;
    }
  }
  sink_.OnMouseMove(x, y);
  return true;
}

bool TouchMouseEmulator::TouchUp(const TouchList&, uint64_t finger, float x, float y) {
  longPressPending_ = 0;
  // Tested before the erase, so the lifting finger still counts: with two fingers down and no
  // drag, neither lift clicks.
  if (dragging_ == 0 && fingers_.Size() > 1) {
    dragging_ = 1;
    noClick_ = 1;
  }
  auto it = fingers_.Find(finger);
  Finger record = it != fingers_.end() ? it->value : Finger{x, y, x, y};
  if (it != fingers_.end()) fingers_.Erase(it);
  if (dragging_ == 0) {  // a tap: the press happens now, at the touch-down point
    sink_.OnMouseMove(record.startX, record.startY);
    sink_.OnLeftButton(record.startX, record.startY);
    dragging_ = 1;
  }
  if (noClick_ == 0) {
    sink_.OnMouseMove(x, y);
    sink_.OnLeftButtonUp(x, y);
    noClick_ = 1;
    primaryFinger_ = kNoFinger;
  }
  return true;
}

bool TouchMouseEmulator::Update() {
  // The hold must exceed the limit: with LongPressTime at 600, 600 ms does nothing yet and 601
  // fires.
  if (longPressPending_ == 0 || fingers_.IsEmpty() || Now() - touchDownTime_ <= LongPressTime) return true;
  auto it = fingers_.Find(primaryFinger_);
  if (it == fingers_.end()) return true;
  const float x = it->value.startX;
  const float y = it->value.startY;
  sink_.OnOtherButton(3, true, x, y);
  // With both flags set, later moves only move the pointer and the lift sends no left click.
  dragging_ = 1;
  sink_.OnOtherButton(3, false, x, y);
  noClick_ = 1;
  longPressPending_ = 0;
  return true;
}

}  // namespace hlx
