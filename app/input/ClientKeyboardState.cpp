/*
 * Turns key and text events from the hub into flags, counts and timed ring records. A press
 * updates the modifier bits first, then the flags, and writes its ring record last, so the record
 * carries the new modifiers. A release writes no record and leaves the pressed flag set.
 */
#include "app/input/ClientKeyboardState.h"

namespace hlx {

ClientKeyboardState::ClientKeyboardState(InputListeners& listeners, FrameTimeSource clock)
    : listeners_(listeners), clock_(clock) {
  MapSdlKeyCode();
  keyPressedListener_ = [this](int32_t& key) {
    OnKeyPressed(key);
    return false;
  };
  keyReleasedListener_ = [this](int32_t& key) {
    OnKeyReleased(key);
    return false;
  };
  textListener_ = [this](uint32_t& codePoint) {
    OnText(codePoint);
    return false;
  };
  listeners_.keyPressed.Add(&keyPressedListener_);
  listeners_.keyReleased.Add(&keyReleasedListener_);
  listeners_.text.Add(&textListener_);
}

ClientKeyboardState::~ClientKeyboardState() {
  listeners_.keyPressed.Remove(&keyPressedListener_);
  listeners_.keyReleased.Remove(&keyReleasedListener_);
  listeners_.text.Remove(&textListener_);
}

void ClientKeyboardState::OnKeyPressed(int32_t sdlKey) {
  const uint32_t before = modifiers;
  modifiers |= ModifierBitOf(sdlKey);
  modifiersSeen |= modifiers;
  const int32_t key = GameKey(sdlKey);
  // Codes outside the flag arrays (possible only without translation) have no place here.
  if (!InRange(key)) return;
  const bool wasHeld = held[key] != 0;
  // A repeat is a press of a key already held that was also the latest press and adds no modifier
  // bit. A, A gives 0 then 1; A, B, A gives 0 three times, since lastKey is B by then.
  const bool repeat = wasHeld && lastKey == key && modifiers == before;
  if (!wasHeld) ++keysHeld;
  if (pressed[key] == 0) {
    pressed[key] = 1;
    ++keysPressed;
  }
  lastKey = key;
  held[key] = 1;
  keyRing.Write({key, 0, static_cast<uint8_t>(repeat ? 1 : 0), modifiers, clock_ ? clock_() : 0});
}

void ClientKeyboardState::OnKeyReleased(int32_t sdlKey) {
  modifiers &= ~ModifierBitOf(sdlKey);
  const int32_t key = GameKey(sdlKey);
  if (!InRange(key)) return;
  // Counted only if held, so a release without a press cannot take keysHeld below zero.
  if (held[key] != 0) --keysHeld;
  held[key] = 0;
}

void ClientKeyboardState::OnText(uint32_t codePoint) {
  textRing.Write({-1, codePoint, 0, modifiers & (kModifierShift | kModifierAlt | kModifierCtrl),
                  clock_ ? clock_() : 0});
}

}  // namespace hlx
