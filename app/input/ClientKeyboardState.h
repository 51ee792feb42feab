// ClientKeyboardState: the client's keyboard record, filled by listeners on
// the application's input hub and read by interfaces, scripts and the console.
//
// It holds held and pressed flags by game key code, the modifier bits, and
// rings of key presses and text. Its three listeners never consume an event.
// The record belongs to the client object; it registers its listeners on
// construction and removes them on destruction, so the hub must outlive it.
// Main thread only, no lock.
#pragma once

#include <cstdint>

#include "app/input/EventRing.h"
#include "app/input/InputListeners.h"
#include "app/input/KeyCodes.h"

namespace hlx {

// Milliseconds of the frame clock: every event read in one frame carries the same time.
using FrameTimeSource = int64_t (*)();

struct KeyEventRecord {
  int32_t keyCode = 0;    // game key code, -1 for a text record
  uint32_t codePoint = 0; // 0 for a key record
  uint8_t repeat = 0;
  uint32_t modifiers = 0;
  int64_t timeMs = 0;
};

class ClientKeyboardState {
 public:
  static constexpr uint32_t kRingSize = 255;

  ClientKeyboardState(InputListeners& listeners, FrameTimeSource clock);
  ~ClientKeyboardState();
  ClientKeyboardState(const ClientKeyboardState&) = delete;
  ClientKeyboardState& operator=(const ClientKeyboardState&) = delete;

  void OnKeyPressed(int32_t sdlKey);
  void OnKeyReleased(int32_t sdlKey);
  void OnText(uint32_t codePoint);

  bool IsHeld(int32_t gameKey) const { return InRange(gameKey) && held[gameKey] != 0; }
  bool WasPressed(int32_t gameKey) const { return InRange(gameKey) && pressed[gameKey] != 0; }
  // The held modifiers as the game reads them: 1 shift, 2 control, 4 alt.
  uint8_t ModifierByte() const {
    return static_cast<uint8_t>(((modifiers & kModifierShift) != 0 ? 1 : 0) | ((modifiers & kModifierCtrl) != 0 ? 2 : 0) |
                                ((modifiers & kModifierAlt) != 0 ? 4 : 0));
  }

  uint8_t translate = 1;       // key codes go through the key-code table
  int32_t keysHeld = 0;
  int32_t keysPressed = 0;     // distinct keys pressed since the flags were cleared
  int32_t lastKey = 0;         // game key code of the latest press
  uint8_t held[kGameKeyCodeCount] = {};
  uint8_t pressed[kGameKeyCodeCount] = {};
  uint32_t modifiers = 0;
  uint32_t modifiersSeen = 0;  // every bit set since last cleared
  EventRing<KeyEventRecord, kRingSize> keyRing;
  EventRing<KeyEventRecord, kRingSize> textRing;

 private:
  static bool InRange(int32_t gameKey) { return gameKey > 0 && gameKey < kGameKeyCodeCount; }
  int32_t GameKey(int32_t sdlKey) const { return translate ? TranslateKeyCode(sdlKey) : sdlKey; }

  InputListeners& listeners_;
  FrameTimeSource clock_;
  InputListeners::KeyList::Listener keyPressedListener_;
  InputListeners::KeyList::Listener keyReleasedListener_;
  InputListeners::TextList::Listener textListener_;
};

}  // namespace hlx
