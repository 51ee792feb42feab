#include "app/input/ClientJoystickState.h"

namespace hlx {

ClientJoystickState::ClientJoystickState(InputListeners& listeners) : listeners_(listeners) {
  axisListener_ = [this](int32_t&, int32_t& axis, int16_t& value) {
    OnAxis(axis, value);
    return true;
  };
  // Buttons are recorded without consuming them: the developer console's
  // controller listener sits in the same list, and whether it ran must not
  // hang on where the list happens to keep the two.
  buttonListener_ = [this](int32_t&, int32_t& button, uint8_t& pressed) {
    OnButton(button, pressed);
    return false;
  };
  triggerListener_ = [this](int32_t&, int32_t& trigger, uint8_t& value) {
    OnTrigger(trigger, value);
    return true;
  };
  listeners_.joystickAxis.Add(&axisListener_);
  listeners_.joystickButton.Add(&buttonListener_);
  listeners_.joystickTrigger.Add(&triggerListener_);
}

ClientJoystickState::~ClientJoystickState() {
  listeners_.joystickAxis.Remove(&axisListener_);
  listeners_.joystickButton.Remove(&buttonListener_);
  listeners_.joystickTrigger.Remove(&triggerListener_);
}

void ClientJoystickState::OnButton(int32_t button, uint8_t pressed) {
  if (button < 0 || button >= kButtonCount) return;
  buttonsHeld += pressed ? 1 : -1;
  buttonHeld[button] = pressed ? 1 : 0;
  buttonRing.Write({button, pressed});
}

void ClientJoystickState::OnAxis(int32_t axis, int16_t value) {
  if (axis >= 0 && axis < kAxisCount) axes[axis] = value;
}

void ClientJoystickState::OnTrigger(int32_t trigger, uint8_t value) {
  if (trigger >= 0 && trigger < kTriggerCount) triggers[trigger] = value;
}

}  // namespace hlx
