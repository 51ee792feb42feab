/*
 * Builds the camera system, feeds it once per frame and connects it to scripts, packets and the
 * input report. Anything that can appear or vanish during a run (the members, the actor tables,
 * the world, the definitions) is looked up through a reference at the moment of use, not captured
 * as a pointer. UpdateClientCameras therefore copes with a missing camera system, window or world.
 */
#include "app/init/camera/CameraWiring.h"
#include "app/init/camera/AlternativeCameraFlag.h"

#include <SDL2/SDL.h>

#include "app/parts/GameProtocol.h"
#include "app/tick/TickSubsystems.h"
#include "app/FrameClock.h"
#include "app/init/camera/CameraEntities.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/camera/PlayerCameraWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraMotion.h"
#include "ops/CameraModeOperations.h"
#include "ops/CameraOperations.h"
#include "ops/ScriptCameraOperations.h"
#include "protocol/CameraPackets.h"
#include "protocol/PacketDecoderSet.h"
#include "render/gl/RenderContext.h"

namespace hlx {

// Takes the eye orientation of whichever controller is active now and turns it into the integer
// angle units the input report uses.
void CameraStateObserver::Orientation(int32_t& pitch14, int32_t& yaw14) {
  Quaterniond q;
  cameras_.Active().GetEyeOrientation(q);
  const AngleUnits units = OrientationToAngleUnits(q);
  pitch14 = units.pitch;
  yaw14 = units.yaw;
}

std::unique_ptr<CameraSystem> MakeCameraSystem(const std::unique_ptr<ClientMembers>& members) {
  // The tables come later in the client init (and go before the cameras):
  // the resolver looks for them at each call.
  auto entities = std::make_shared<CameraEntities>(
      [&members]() -> ClientEntities* { return members ? members->entities.get() : nullptr; });
  // The lambda above captures the slot, not the members in it, so members filled in or remade
  // later are found. The slot itself has to outlive the camera system.
  return std::make_unique<CameraSystem>(CameraEntityResolver{std::move(entities)},
                                        [] { return GetFrameClock().frameTimeMs; });
}

// Takes a snapshot of the devices as SDL last saw them. The values change only when SDL's events
// are pumped, which this function does not do.
FreeFlyInputState ReadFreeFlyInput() {
  FreeFlyInputState in;
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  auto held = [&](SDL_Keycode code) {
    // SDL indexes the key array by scancode, so the keycode is translated through the current
    // keyboard layout first. A key the layout lacks gives scancode 0, which the range check counts
    // as not held.
    const SDL_Scancode sc = SDL_GetScancodeFromKey(code);
    return keys != nullptr && sc > 0 && sc < count && keys[sc] != 0;
  };
  in.keyPlus = held(SDLK_PLUS) || held(SDLK_KP_PLUS);
  in.keyMinus = held(SDLK_MINUS);
  in.keyFast = held(SDLK_LCTRL) || held(SDLK_LALT) || held(SDLK_SPACE);
  in.keyW = held(SDLK_w);
  in.keyS = held(SDLK_s);
  in.keyA = held(SDLK_a);
  in.keyD = held(SDLK_d);
  if (SDL_NumJoysticks() > 0) {
    // Finds the joystick if it is already open. Only the first frame that needs it opens it, so
    // calling this every frame does not pile up open references.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(0));
    if (stick == nullptr) stick = SDL_JoystickOpen(0);
    if (stick != nullptr) {
      const int axes = SDL_JoystickNumAxes(stick);
      // The loops stop at what the device has: with two axes only axes[0] and axes[1] are written,
      // and the others keep the struct's initial values.
      for (int i = 0; i < 4 && i < axes; ++i) in.axes[i] = SDL_JoystickGetAxis(stick, i);
      for (int i = 0; i < 2 && i + 4 < axes; ++i) {
        in.triggers[i] = static_cast<uint8_t>(SDL_JoystickGetAxis(stick, i + 4) >> 7);
      }
      const int buttons = SDL_JoystickNumButtons(stick);
      for (int i = 0; i < 16 && i < buttons; ++i) in.buttons[i] = SDL_JoystickGetButton(stick, i) != 0;
    }
  }
  int x = 0, y = 0;
  const Uint32 mouse = SDL_GetMouseState(&x, &y);
  in.middleButton = (mouse & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
  in.mouseX = static_cast<float>(x);
  in.mouseY = static_cast<float>(y);
  return in;
}

void UpdateClientCameras(const std::unique_ptr<ClientMembers>& members, const RenderContext* main, float seconds) {
  if (!members || !members->cameraSystem) return;
  const int32_t width = main != nullptr ? main->Width() : 0;
  const int32_t height = main != nullptr ? main->Height() : 0;
  CameraSystem& cameras = *members->cameraSystem;
  FreeFlyInputState input;
  // Devices are polled only in free camera mode. Otherwise the update below gets a null input and
  // the empty struct is not used.
  if (cameras.freeCamera) input = ReadFreeFlyInput();
  // The world's ground once the client world exists.
  const CameraGround* ground = members->world ? members->world->Ground() : nullptr;
  // Stored anew on every update, so the system's own pointer becomes null again in the first
  // update after the world is gone.
  cameras.ground = ground;
  cameras.UpdateFrame(ground, height, width, seconds, cameras.freeCamera ? &input : nullptr);
}

void WireCameraCommands(const CameraClientParts& parts, ClientGameProtocol& protocol, ScriptOpcodeTable& table,
                        CameraSystem* cameras) {
  RegisterCameraOperations(table);
  RegisterCameraModeOperations(table);
  RegisterScriptCameraOperations(table);
  BindCameraOperations(cameras);
  // The definitions are read at each call: they can come after the cameras.
  auto returnFlag = [&subsystems = parts.subsystems] {
    // The capture binds to the subsystems object that `parts` refers to, not to `parts` itself, so
    // the callable still works after this function has returned.
    return AlternativeCameraFlag(subsystems.DefinitionManagerOrNull());
  };
  BindCameraReturnFlag(returnFlag);
  WirePlayerCameraReset(&parts);
  // The script operations and the player reset above are wired even without a protocol. The
  // packets need both the decoder set and the client, so with either one absent they are left
  // unregistered.
  if (!protocol.packetDecoders || !protocol.protocolClient) return;
  CameraPacketHost host;
  host.cameras = [&members = parts.members]() -> CameraSystem* {
    return members ? members->cameraSystem.get() : nullptr;
  };
  // The plain reset returns to the game's normal camera: the alternative
  // one when the game settings say so.
  host.resetFlag = returnFlag;
  RegisterCameraPackets(*protocol.packetDecoders, *protocol.protocolClient, std::move(host));
}

}  // namespace hlx
