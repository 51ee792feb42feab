// ClientJoystickState: the client's joystick record, shared by every device:
// held buttons, a ring of button events, axis and trigger values.
//
// Its listeners on the application's input hub consume the axis and trigger
// events; button events go on to the other listeners. Indexes
// beyond the record's arrays (4 axes, 2 triggers, 16 buttons) are ignored.
// The record belongs to the client object and registers its listeners for
// its lifetime (the hub must outlive it). Main thread only, no lock.
#pragma once

#include <cstdint>

#include "app/input/EventRing.h"
#include "app/input/InputListeners.h"

namespace hlx {

struct JoystickButtonRecord {
  int32_t button = 0;
  uint8_t pressed = 0;
};

class ClientJoystickState {
 public:
  static constexpr int32_t kButtonCount = 16;
  static constexpr int32_t kAxisCount = 4;
  static constexpr int32_t kTriggerCount = 2;

  explicit ClientJoystickState(InputListeners& listeners);
  ~ClientJoystickState();
  ClientJoystickState(const ClientJoystickState&) = delete;
  ClientJoystickState& operator=(const ClientJoystickState&) = delete;

  void OnButton(int32_t button, uint8_t pressed);
  void OnAxis(int32_t axis, int16_t value);
  void OnTrigger(int32_t trigger, uint8_t value);

  int32_t buttonsHeld = 0;
  uint8_t buttonHeld[kButtonCount] = {};
  EventRing<JoystickButtonRecord, kButtonCount> buttonRing;
  int16_t axes[kAxisCount] = {};
  uint8_t triggers[kTriggerCount] = {};

 private:
  InputListeners& listeners_;
  InputListeners::JoystickAxisList::Listener axisListener_;
  InputListeners::JoystickButtonList::Listener buttonListener_;
  InputListeners::JoystickTriggerList::Listener triggerListener_;
};

}  // namespace hlx
