// InputListeners: one listener hub, a listener list per kind of input event,
// and the set of touch handlers updated once per frame.
//
// The application owns one hub, made together with its InputSink; an input
// layer is another hub held by the sink under a name. The hub owns its lists
// but neither the callables in them nor the touch handlers in its set: their
// owners remove them before they go. Lists are numbered as the event kinds
// are (0 left pressed ... 18 joystick trigger); kinds this client never
// produces have no list.
#pragma once

#include <cstdint>
#include <set>

#include "app/input/ListenerList.h"

namespace hlx {

class InputSink;
class TouchHandler;

class InputListeners {
 public:
  using PointerList = InputListenerList<float, float>;                  // x, y in window pixels
  using WheelList = InputListenerList<float, float, float, float>;      // pointer x, y, wheel x, y
  using KeyList = InputListenerList<int32_t>;                           // SDL key code
  using TextList = InputListenerList<uint32_t>;                         // one code point
  using TouchList = InputListenerList<uint64_t, float, float>;          // finger, x, y
  using JoystickButtonList = InputListenerList<int32_t, int32_t, uint8_t>;   // device, button, pressed
  using JoystickAxisList = InputListenerList<int32_t, int32_t, int16_t>;     // device, axis, value
  using JoystickTriggerList = InputListenerList<int32_t, int32_t, uint8_t>;  // device, trigger, value

  InputListeners() = default;
  InputListeners(const InputListeners&) = delete;
  InputListeners& operator=(const InputListeners&) = delete;

  InputSink* owner = nullptr;  // the sink that dispatches here, once linked

  PointerList leftPressed;        // 0
  PointerList leftReleased;       // 1
  PointerList middlePressed;      // 2
  PointerList middleReleased;     // 3
  PointerList rightPressed;       // 4
  PointerList rightReleased;      // 5
  PointerList pointerMoved;       // 6
  WheelList wheel;                // 7
  KeyList keyPressed;             // 8
  KeyList keyReleased;            // 9
  TextList text;                  // 10
  TouchList touchBegan;           // 11
  JoystickButtonList joystickButton;    // 16
  JoystickAxisList joystickAxis;        // 17
  JoystickTriggerList joystickTrigger;  // 18

  // Touch handlers, ordered by address; main thread only. The event loop calls
  // UpdateTouchHandlers once per frame after it has polled all events.
  void AddTouchHandler(TouchHandler* handler);
  void RemoveTouchHandler(TouchHandler* handler);
  void UpdateTouchHandlers();
  // Every handler of the set, in its order; the visit must not change the set.
  template <class F>
  void ForEachTouchHandler(F&& visit) {
    for (TouchHandler* handler : touchHandlers_) visit(*handler);
  }
  // The shutdown's teardown: every list but touchBegan (no event comes after
  // it) is emptied, and the touch handler set with them.
  void Clear();

 private:
  std::set<TouchHandler*> touchHandlers_;
};

}  // namespace hlx
