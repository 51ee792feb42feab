// InputTarget: where the event loop hands the input events it reads from SDL.
//
// The event loop knows the input side only through this interface; the
// application's input sink with its listener lists and layers implements it.
// Positions and deltas are window pixels as floats. The loop itself keeps the
// process-wide pointer-button and joystick state before it calls these.
// Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class InputTarget {
 public:
  virtual ~InputTarget() = default;
  virtual void OnKeyDown(int32_t key) = 0;
  virtual void OnKeyUp(int32_t key) = 0;
  virtual void OnTextInput(uint32_t codePoint) = 0;
  virtual void OnMouseMove(float x, float y) = 0;
  virtual void OnLeftButton(float x, float y) = 0;
  virtual void OnMouseWheel(float dx, float dy) = 0;
  // Left release: each layer's list in name order until one consumes it, then the defaults.
  virtual void OnLeftButtonUp(float x, float y) = 0;
  // Middle and right buttons reach the default listeners only.
  virtual void OnMiddleButton(bool pressed, float x, float y) = 0;
  virtual void OnRightButton(bool pressed, float x, float y) = 0;
  virtual void OnJoystickButton(int32_t joystick, int32_t button, bool pressed) = 0;
  virtual void OnJoystickAxis(int32_t joystick, int32_t axis, int16_t value) = 0;
  virtual void OnJoystickTrigger(int32_t joystick, int32_t slot, uint8_t level) = 0;
  // Once per loop iteration, after the events: the touch handlers' update.
  virtual void UpdateTouchHandlers() = 0;
};

}  // namespace hlx
