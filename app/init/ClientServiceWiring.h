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
// Made by the client init and owned by its members; it holds the
// application by reference and finds every subsystem through it each time,
// so one made before a subsystem exists (or after it went) does nothing with
// it. The update stream is reached only by commands posted to its worker.
// No scene object of this client carries a group id or fade fields (nothing
// fills a map area's object table), so the area objects' fades find nothing
// to fade; FadeAreaObjects says so once at debug level. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/ClientServices.h"

namespace hlx {

class ClientApplication;

class ClientServiceWiring final : public ClientServiceHost {
 public:
  explicit ClientServiceWiring(ClientApplication& app) : app_(app) {}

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
  ClientApplication& app_;
  bool fadesSaid_ = false;
};

// Makes the wiring into `slot` and hands it to the game state; Release takes it back.
void WireClientServices(ClientApplication& app, std::unique_ptr<ClientServiceWiring>& slot);
void ReleaseClientServices(ClientApplication& app, std::unique_ptr<ClientServiceWiring>& slot);

}  // namespace hlx
