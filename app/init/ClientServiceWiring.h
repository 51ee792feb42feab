// Owns: the ClientServiceWiring host (held by ClientMembers).
// Binds: itself as the protocol's ClientServiceHost for the client-state and game-control packets;
// ReleaseClientServices takes it back.
// Order: made in the client init's step 12, after the script runner and its operations.
//
// ClientServiceWiring: the application's side of the server's client-state
// and game-control packets (the protocol's ClientServiceHost): the minimap
// mode, the countdown, the camera system, leaving the world (the forgetting
// one through the sign-in's sign-out), the client reset (update stream,
// login, client state, interfaces, scripts, definitions, a new world
// login), the frame rates, the machine identifier, the diagnostic commands
// (console lines, the update stream's close and probe), the walk option,
// the world's environment override and the sound listener.
//
// Made by the client init and owned by its members; it is given the
// application's parts it reads when it is made (all of which outlive it) and
// reads the late-made members, the developer console and the subsystems
// through the application's slots each time, so one made before a subsystem
// exists (or after it went) does nothing with it. The update stream is reached only by commands posted to its worker.
// No scene object of this client carries a group id or fade fields (nothing
// fills a map area's object table), so the area objects' fades find nothing
// to fade; FadeAreaObjects says so once at debug level. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/ClientServices.h"

namespace hlx {

class ClientConsole;
class LoginHost;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRunOptions;
struct ClientSettings;
struct ClientSignInSession;
struct ClientTickState;
struct FrameTimer;
struct TickSubsystems;

// What the wiring reads of the running client: the application's own parts.
// The members and the console are read through the application's slots (made
// later than the wiring's parts, and empty while they are being remade).
struct ClientServiceParts {
  const ClientCacheUpdate& cache;                    // the update worker the diagnostic commands post to
  ClientTickState& tick;                             // the countdown and its tick stamp
  const ClientSignInSession& session;                // the sign-in's sign-out and the login controller
  LoginHost& login;                                  // the client state a reset leaves
  const TickSubsystems& subsystems;                  // the interfaces and the definitions a reset unloads
  const FrameTimer& frameTimer;                      // the frame rates
  const ClientSettings& settings;                    // the player settings the machine identifier goes to
  const ClientRunOptions& runOptions;                // whether debug lines are printed
  const std::unique_ptr<ClientMembers>& members;     // the minimap, the cameras, the world, the scripts
  const std::unique_ptr<ClientConsole>& console;     // the diagnostic commands' lines
};

class ClientServiceWiring final : public ClientServiceHost {
 public:
  explicit ClientServiceWiring(const ClientServiceParts& parts) : parts_(parts) {}

  void SetMinimapMode(int32_t mode, bool interfaceFlag) override;
  void SetCountdown(int32_t ticks) override;
  CameraSystem* Cameras() override;
  void LeaveWorld(int32_t reason, bool forgetLogin) override;
  void ResetClient() override;
  int32_t AverageFrameRate() override;
  float CurrentFrameRate() override;
  void StoreMachineId(const uint8_t* identifier, const std::string& hex) override;
  void Diagnostic(int32_t command) override;
  int32_t DisplayLanguage() override;
  void SetWalkOption(const String& text, int32_t value) override;
  bool SoundListener(int32_t& x, int32_t& height, int32_t& y, int32_t& level) override;
  bool SetEnvironmentOverride(std::unique_ptr<EnvironmentOverride> record) override;
  void FadeAreaObjects(int32_t groupId, bool valueFade, uint32_t value, float scale, int32_t ticks) override;

  bool minimapInterfaceFlag = true;  // the interface manager's flag of the minimap packet
  bool diagnosticFlag = false;       // diagnostic commands 10 (set) and 20 (clear)

 private:
  ClientServiceParts parts_;
  bool fadesSaid_ = false;
};

// Makes the wiring into `slot` and hands it to the game state; Release takes it back.
void WireClientServices(const ClientServiceParts& parts, ClientGameProtocol& protocol,
                        std::unique_ptr<ClientServiceWiring>& slot);
void ReleaseClientServices(ClientGameProtocol& protocol, std::unique_ptr<ClientServiceWiring>& slot);

}  // namespace hlx
