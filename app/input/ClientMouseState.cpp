/*
 * Keeps the pointer, button and wheel state from the hub's events. Presses and moves arrive in
 * window coordinates, are converted with the transform as it stands at that moment, and enter
 * their ring with both positions, so a later change of the transform leaves written records as
 * they were. Wheel events only add to a running total.
 */
#include "app/input/ClientMouseState.h"

namespace hlx {

namespace {

// The lists of the button listeners, in the order of buttonListeners_.
InputListeners::PointerList InputListeners::*const kButtonLists[6] = {
    &InputListeners::leftPressed,  &InputListeners::leftReleased,  &InputListeners::middlePressed,
    &InputListeners::middleReleased, &InputListeners::rightPressed, &InputListeners::rightReleased,
};

}  // namespace

void WindowToInterface(const InterfaceTransform& transform, float& x, float& y) {
  if (transform.fixedWidth <= 0) {
    x *= transform.scale;
    y *= transform.scale;
    return;
  }
  const float w = static_cast<float>(transform.fixedWidth);
  const float h = static_cast<float>(transform.fixedHeight);
  float visibleWidth = transform.windowWidth;
  float visibleHeight = transform.windowHeight;
  // Comparing the cross products tells which sides get bars. An 800 x 600 area in a 1280 x 720
  // window gives 768000 > 576000, so the visible width is 960 with a bar of 160 on each side: x
  // 160 maps to 0 and x 640 to 400, before the offset. A position inside a bar lands outside 0 to
  // 800.
  if (transform.windowWidth * h > transform.windowHeight * w) {
    visibleWidth = transform.windowHeight * w / h;
    x -= (transform.windowWidth - visibleWidth) / 2.0f;
  } else if (transform.windowWidth * h < transform.windowHeight * w) {
    visibleHeight = transform.windowWidth * h / w;
    y -= (transform.windowHeight - visibleHeight) / 2.0f;
  }
  x = x / visibleWidth * w + transform.offsetX;
  y = y / visibleHeight * h + transform.offsetY;
}

ClientMouseState::ClientMouseState(InputListeners& listeners, const InterfaceTransform& transform,
                                   FrameTimeSource clock)
    : listeners_(listeners), transform_(transform), clock_(clock) {
  for (int i = 0; i < 6; ++i) {
    // The index must follow the order of kButtonLists: 3 gives button 1 and pressed false, which
    // is middleReleased.
    const int32_t button = i / 2;
    const bool pressed = i % 2 == 0;
    buttonListeners_[i] = [this, button, pressed](float& x, float& y) {
      OnButton(button, pressed, x, y);
      return true;
    };
    (listeners_.*kButtonLists[i]).Add(&buttonListeners_[i]);
  }
  moveListener_ = [this](float& x, float& y) {
    OnMove(x, y);
    return true;
  };
  wheelListener_ = [this](float&, float&, float&, float& wheelY) {
    OnWheel(wheelY);
    return true;
  };
  listeners_.pointerMoved.Add(&moveListener_);
  listeners_.wheel.Add(&wheelListener_);
}

ClientMouseState::~ClientMouseState() {
  for (int i = 0; i < 6; ++i) (listeners_.*kButtonLists[i]).Remove(&buttonListeners_[i]);
  listeners_.pointerMoved.Remove(&moveListener_);
  listeners_.wheel.Remove(&wheelListener_);
}

void ClientMouseState::OnButton(int32_t button, bool pressed, float x, float y) {
  held[button] = pressed ? 1 : 0;
  // A release only clears the held flag, so clickRing holds presses alone.
  if (!pressed) return;
  lastPressX = x;
  lastPressY = y;
  float ix = x;
  float iy = y;
  WindowToInterface(transform_, ix, iy);
  clickRing.Write({button, x, y, ix, iy, clock_ ? clock_() : 0});
}

void ClientMouseState::OnMove(float x, float y) {
  windowX = x;
  windowY = y;
  interfaceX = x;
  interfaceY = y;
  WindowToInterface(transform_, interfaceX, interfaceY);
  moveRing.Write({-1, x, y, interfaceX, interfaceY, clock_ ? clock_() : 0});
}

}  // namespace hlx
