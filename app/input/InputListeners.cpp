/*
 * Keeps the set of touch handlers and empties the hub at shutdown; the set holds plain pointers,
 * so a handler added twice is still updated once per frame.
 */
#include "app/input/InputListeners.h"

#include "app/input/TouchHandler.h"

namespace hlx {

void InputListeners::AddTouchHandler(TouchHandler* handler) {
  if (handler != nullptr) touchHandlers_.insert(handler);
}

void InputListeners::RemoveTouchHandler(TouchHandler* handler) { touchHandlers_.erase(handler); }

void InputListeners::UpdateTouchHandlers() {
  // Update must not remove its own handler from the set: the erase would invalidate this loop's
  // iterator.
  for (TouchHandler* handler : touchHandlers_) handler->Update();
}

void InputListeners::Clear() {
  leftPressed.Clear();
  leftReleased.Clear();
  middlePressed.Clear();
  middleReleased.Clear();
  rightPressed.Clear();
  rightReleased.Clear();
  pointerMoved.Clear();
  wheel.Clear();
  keyPressed.Clear();
  keyReleased.Clear();
  text.Clear();
  joystickButton.Clear();
  joystickAxis.Clear();
  joystickTrigger.Clear();
  touchHandlers_.clear();
}

}  // namespace hlx
