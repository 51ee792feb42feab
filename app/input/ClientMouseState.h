// ClientMouseState: the client's mouse record, filled by listeners on the
// application's input hub: the pointer in window and interface coordinates,
// held buttons, the wheel total, and rings of clicks and moves.
//
// Its listeners consume every event they get. The record belongs to the
// client object and registers its listeners for its lifetime (the hub must
// outlive it); the interface transform it converts with is the interface
// runtime's and is only pointed at. Main thread only, no lock.
#pragma once

#include <cstdint>

#include "app/input/ClientKeyboardState.h"
#include "app/input/EventRing.h"
#include "app/input/InputListeners.h"

namespace hlx {

// Where the interfaces lie in the window. Without a fixed size the
// interfaces fill the window at `scale`; with one, the fixed W x H area is
// fitted into the window keeping its aspect ratio and centred.
struct InterfaceTransform {
  int32_t fixedWidth = 0;  // 0 or less: no fixed size
  int32_t fixedHeight = 0;
  float scale = 1.0f;
  float windowWidth = 1280.0f;
  float windowHeight = 720.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
};

// Converts a window position into interface coordinates, in place.
void WindowToInterface(const InterfaceTransform& transform, float& x, float& y);

struct MouseEventRecord {
  int32_t button = -1;  // 0 left, 1 middle, 2 right, -1 a move
  float windowX = 0.0f;
  float windowY = 0.0f;
  float interfaceX = 0.0f;
  float interfaceY = 0.0f;
  int64_t timeMs = 0;
};

class ClientMouseState {
 public:
  static constexpr uint32_t kClickRingSize = 50;
  static constexpr uint32_t kMoveRingSize = 200;

  ClientMouseState(InputListeners& listeners, const InterfaceTransform& transform, FrameTimeSource clock);
  ~ClientMouseState();
  ClientMouseState(const ClientMouseState&) = delete;
  ClientMouseState& operator=(const ClientMouseState&) = delete;

  void OnButton(int32_t button, bool pressed, float x, float y);
  void OnMove(float x, float y);
  void OnWheel(float wheelY) { wheelTotal += wheelY; }

  float windowX = 0.0f, windowY = 0.0f;        // pointer in window coordinates
  float interfaceX = 0.0f, interfaceY = 0.0f;  // pointer in interface coordinates
  float lastPressX = 0.0f, lastPressY = 0.0f;  // window coordinates of the last press
  uint8_t held[3] = {};                        // left, middle, right
  float wheelTotal = 0.0f;                     // vertical wheel amounts not yet taken
  EventRing<MouseEventRecord, kClickRingSize> clickRing;
  EventRing<MouseEventRecord, kMoveRingSize> moveRing;

 private:
  InputListeners& listeners_;
  const InterfaceTransform& transform_;
  FrameTimeSource clock_;
  InputListeners::PointerList::Listener buttonListeners_[6];  // left, middle, right: pressed, released
  InputListeners::PointerList::Listener moveListener_;
  InputListeners::WheelList::Listener wheelListener_;
};

}  // namespace hlx
