/*
 * Translates a pressed button in two steps: first to a game-controller button, through SDL's
 * mapping if the device has one, then to a kind and value through kEvents.
 */
#include "app/ConsoleControllerEvents.h"

#include <SDL2/SDL.h>

namespace hlx {
namespace {

struct ButtonEvent {
  SDL_GameControllerButton button;
  int32_t kind;
  int32_t value;
};

constexpr ButtonEvent kEvents[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 1, 1},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1, 2},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 2, 4},
    {SDL_CONTROLLER_BUTTON_BACK, 3, 1},
};

// The game-controller button a raw joystick button stands for.
int32_t ControllerButton(int32_t instanceId, int32_t button) {
  // SDL finds only controllers that are already open; any other device takes the raw button number
  // below.
  if (SDL_GameController* controller = SDL_GameControllerFromInstanceID(instanceId)) {
    for (const ButtonEvent& e : kEvents) {
      const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(controller, e.button);
      // The bind type is tested first because the value is a union; a d-pad bound as a hat does
      // not match here.
      if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON && bind.value.button == button) return e.button;
    }
    return SDL_CONTROLLER_BUTTON_INVALID;
  }
  return button;
}

}  // namespace

bool ConsoleControllerEvent(int32_t instanceId, int32_t button, int32_t& kind, int32_t& value) {
  const int32_t mapped = ControllerButton(instanceId, button);
  for (const ButtonEvent& e : kEvents) {
    if (e.button == mapped) {
      kind = e.kind;
      value = e.value;
      return true;
    }
  }
  // kind and value are left untouched.
  return false;
}

}  // namespace hlx
