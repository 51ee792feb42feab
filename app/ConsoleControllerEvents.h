// Which game-controller buttons reach the developer console, and as what:
// the d-pad's up and down recall older and newer history lines (kind 1,
// values 1 and 2), the right shoulder completes (kind 2, value 4) and Back
// opens or closes the console (kind 3, value 1).
//
// A device that SDL knows as a game controller is read through its button
// mapping; any other joystick's buttons are taken in the game controller's
// button order. Stateless; main thread (SDL's joystick calls).
#pragma once

#include <cstdint>

namespace hlx {

// The console event of a pressed joystick button; false when the button has none.
bool ConsoleControllerEvent(int32_t instanceId, int32_t button, int32_t& kind, int32_t& value);

}  // namespace hlx
