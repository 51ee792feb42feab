// Owns: the camera system and its state observer (held by ClientMembers).
// Binds: the entity resolver and the world's ground to the controllers; the camera commands (step 12).
// Order: made in the client init's step 5, after the loading overlay and minimap state; the frame updates it.
//
// CameraWiring: the client's camera system, made by the client init and
// updated once per drawn frame.
//
// The entity resolver answers the client's NPCs and players (CameraEntities)
// and the ground comes from the world; until those exist the resolver
// answers no entity and no ground is given, so the controllers stay not
// ready and draw nothing. The free-fly camera
// reads SDL's keyboard, the first joystick and the mouse. Main thread only.
#pragma once

#include <memory>

#include "app/init/camera/PlayerCameraWiring.h"
#include "app/tick/ClientState.h"
#include "camera/CameraSystem.h"
#include "protocol/InputStateReporter.h"

namespace hlx {

class RenderContext;
struct ClientGameProtocol;

// Hears the client state for the camera system (rebuild on entering a world),
// and tells the input report when the view was moved by a command.
class CameraStateObserver final : public ClientStateObserver, public CameraReportSource {
 public:
  explicit CameraStateObserver(CameraSystem& cameras) : cameras_(cameras) {}
  void OnStateChange(int32_t oldState, int32_t newState) override { cameras_.OnClientStateChange(oldState, newState); }

  // CameraReportSource
  bool Changed() override { return cameras_.cameraMoved; }
  void ClearChanged() override { cameras_.cameraMoved = false; }
  bool ActiveControllerReady() override { return cameras_.Active().IsReady(); }
  void Orientation(int32_t& pitch14, int32_t& yaw14) override;

 private:
  CameraSystem& cameras_;
};

// The cameras over the client's members, read through the application's
// slot (the tables are made after the cameras and go before them).
std::unique_ptr<CameraSystem> MakeCameraSystem(const std::unique_ptr<ClientMembers>& members);
// Reads the free-fly input from SDL (keyboard, first joystick, mouse).
FreeFlyInputState ReadFreeFlyInput();
// The per-frame camera update with the main window's size (null: no window).
void UpdateClientCameras(const std::unique_ptr<ClientMembers>& members, const RenderContext* main, float seconds);
// The camera's script operations (bound to the client's camera system) and
// the server's camera packets (reaching it through the client's members,
// so none acts once it is gone).
class ScriptOpcodeTable;
void WireCameraCommands(const CameraClientParts& parts, ClientGameProtocol& protocol, ScriptOpcodeTable& table,
                        CameraSystem* cameras);

}  // namespace hlx
