/*
 * Carries out the protocol's client service calls on whichever parts of the running client exist
 * at that moment; a missing part turns a call into a no-op or a neutral result. Changes to the
 * update stream are encoded as commands and posted to the cache's worker, while login, interface,
 * script and definition work is called directly. The game state reaches this object through a raw
 * pointer, which WireClientServices sets if a protocol client exists and ReleaseClientServices
 * clears before the object is destroyed.
 */
#include "app/init/ClientServiceWiring.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "app/FrameClock.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/GameProtocol.h"
#include "app/parts/RunOptions.h"
#include "app/parts/Settings.h"
#include "app/parts/SignInSession.h"
#include "app/parts/TickState.h"
#include "app/tick/TickSubsystems.h"
#include "app/login/LoginHost.h"
#include "core/diag/Log.h"
#include "app/ClientConsole.h"
#include "app/client/StateObservers.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/world/WorldWiring.h"
#include "app/login/ClientSignIn.h"
#include "cache/Vs5Protocol.h"
#include "cache/Vs5UpdateWorker.h"
#include "definitions/DefinitionManager.h"
#include "interface/InterfaceManager.h"
#include "interface/InterfaceSet.h"
#include "script/vm/ScriptCache.h"
#include "world/update/EnvironmentOverride.h"
#include "world/update/World.h"
#include "camera/CameraSystem.h"
#include "protocol/ProtocolClient.h"
#include "settings/PlayerSettings.h"

namespace hlx {

namespace {

// The one leave reason that rules out a new login even when the controller's reconnectArg is set.
constexpr int32_t kServiceLeaveWithoutRelogin = 20;
constexpr int32_t kServiceConsoleLevel = 2;

void ServicePrint(const ClientServiceParts& parts, const char* text) {
  if (parts.console) parts.console->Print(kServiceConsoleLevel, String(std::string_view(text)));
}

// One command for the update worker: the command byte and its argument bytes.
void PostUpdateCommand(const ClientServiceParts& parts, uint8_t command, std::initializer_list<uint8_t> arguments) {
  // Without a worker the command is dropped, not kept for later.
  if (!parts.cache.vs5Worker) return;
  // One byte for the command and one for each argument: closing with {1} takes 2 bytes, the probe
  // with no arguments takes 1.
  Vs5Buffer buffer = AcquireVs5Buffer(1 + arguments.size());
  if (!buffer) return;
  buffer->WriteUInt8(command);
  for (uint8_t byte : arguments) buffer->WriteUInt8(byte);
  // The buffer's ownership goes to the worker here, so it must be completely written before this
  // line.
  parts.cache.vs5Worker->Post(std::move(buffer));
}

}  // namespace

void ClientServiceWiring::SetMinimapMode(int32_t mode, bool interfaceFlag) {
  // Without a minimap the mode is dropped, while the interface flag below is kept either way.
  if (parts_.members && parts_.members->minimap) parts_.members->minimap->value = mode;
  minimapInterfaceFlag = interfaceFlag;
}

void ClientServiceWiring::SetCountdown(int32_t ticks) {
  parts_.tick.countdown.count = ticks;
  // The count and the second's stamp are set as a pair, so the new countdown is measured from the
  // current tick and not from an earlier stamp.
  parts_.tick.changeTracker.secondTickStamp = parts_.tick.changeTracker.tickStamp;
}

CameraSystem* ClientServiceWiring::Cameras() {
  return parts_.members ? parts_.members->cameraSystem.get() : nullptr;
}

void ClientServiceWiring::LeaveWorld(int32_t reason, bool forgetLogin) {
  // With no sign-in object a forgetting leave falls through to the plain one below, where
  // forgetLogin still keeps relogin false.
  if (forgetLogin && parts_.session.signIn) {
    // The sign-out: the remembered display name and account are emptied and
    // the tokens revoked (unless this client keeps its login), then the
    // world is left without a new login.
    parts_.session.signIn->SignOut();
    return;
  }
  LoginController* login = parts_.session.loginController.get();
  if (login == nullptr) return;
  // All three conditions must hold. With reconnectArg set and forgetLogin false, reason 0 gives a
  // new login and reason 20 does not.
  const bool relogin = !forgetLogin && reason != kServiceLeaveWithoutRelogin && login->reconnectArg;
  login->LeaveWorld(relogin);
}

void ClientServiceWiring::ResetClient() {
  // The update stream closes; its link and waiting requests are dropped
  // (their senders hear of it and ask again) and it connects afresh.
  PostUpdateCommand(parts_, kVs5CmdCloseStream, {1});
  // Fetched once for both the leave and the new login. When it is null both are skipped, but the
  // state and the decoded data are still reset.
  LoginController* login = parts_.session.loginController.get();
  if (login != nullptr) login->LeaveWorld(false);
  // Skipped when the client is already in kStartup, so the same state is not set twice.
  if (parts_.login.CurrentClientState() != ClientState::kStartup) parts_.login.SetClientState(ClientState::kStartup);
  // What was decoded from the cache is decoded again: the interfaces, the
  // scripts and the definitions.
  if (auto* runtime = parts_.subsystems.interfaces.get()) {
    runtime->Manager().Set().UnloadAll();
  }
  if (parts_.members && parts_.members->scriptCache) parts_.members->scriptCache->Clear();
  TickDefinitions* loaded = parts_.subsystems.definitions.get();
  // The holder can exist without a manager, so both pointers are tested.
  if (DefinitionManager* definitions = loaded != nullptr ? loaded->Manager() : nullptr) definitions->Reset();
  // Kept last, so that the new login is asked for after the old interfaces, scripts and
  // definitions have been dropped.
  if (login != nullptr) login->LoginToWorld(false, std::string(), false);
}

int32_t ClientServiceWiring::AverageFrameRate() { return parts_.frameTimer.averageFps; }

float ClientServiceWiring::CurrentFrameRate() { return parts_.frameTimer.fps; }

// The identifier must point to at least uid.size() readable bytes, since no length comes with it.
// The text form is not used.
void ClientServiceWiring::StoreMachineId(const uint8_t* identifier, const std::string&) {
  if (!parts_.settings.playerSettings) return;
  PlayerSettings::Uid uid;
  std::memcpy(uid.data(), identifier, uid.size());
  parts_.settings.playerSettings->SetUid(uid);
}

void ClientServiceWiring::Diagnostic(int32_t command) {
  // Room for the longest line written here: two int32 values of up to 11 characters, a space and
  // the terminator make 24.
  char line[64];
  switch (command) {
    case 2: {
      // The ground height of the local player's tile on its level; nothing
      // while the player or that ground is not known.
      CameraSystem* cameras = Cameras();
      World* world = parts_.members && parts_.members->world ? parts_.members->world->Get() : nullptr;
      if (cameras == nullptr || !cameras->localPlayer || world == nullptr) return;
      const Vector3d p = cameras->localPlayer->CameraPosition();
      // A tile is 512 position units wide and the division drops the rest: x = 1700 gives tile 3.
      // Multiplying back asks for the height at 1536, the tile's own corner, not at the player's
      // exact position.
      const int32_t tileX = static_cast<int32_t>(p.x) / 512, tileZ = static_cast<int32_t>(p.z) / 512;
      int32_t height = 0;
      if (!world->GroundHeightAt(cameras->localPlayer->Plane(), tileX * 512, tileZ * 512, height)) return;
      std::snprintf(line, sizeof line, "%d", height);
      ServicePrint(parts_, line);
      return;
    }
    case 5:
      // The update stream closes; it connects again when requests wait.
      PostUpdateCommand(parts_, kVs5CmdCloseStream, {0});
      return;
    case 6:
      PostUpdateCommand(parts_, kVs5CmdProbe, {});
      return;
    case 10:
      diagnosticFlag = true;
      return;
    case 20:
      diagnosticFlag = false;
      return;
    case 24: {
      CameraSystem* cameras = Cameras();
      if (cameras == nullptr || !cameras->localPlayer) return;
      const Vector3d p = cameras->localPlayer->CameraPosition();
      // Prints the tile's x and z, so a position of x = 1700, z = 5200 prints "3 10".
      std::snprintf(line, sizeof line, "%d %d", static_cast<int32_t>(p.x) / 512, static_cast<int32_t>(p.z) / 512);
      ServicePrint(parts_, line);
      return;
    }
    case 28:
      // The fraction is cut, not rounded: 59.9 prints 59.
      std::snprintf(line, sizeof line, "%d", static_cast<int32_t>(std::trunc(parts_.frameTimer.fps)));
      ServicePrint(parts_, line);
      return;
    // Unknown commands are ignored without a console line.
    default:
      return;
  }
}

int32_t ClientServiceWiring::DisplayLanguage() {
  return parts_.members ? parts_.members->scriptContext.displayLanguage : 0;
}

void ClientServiceWiring::SetWalkOption(const String& text, int32_t value) {
  auto* runtime = parts_.subsystems.interfaces.get();
  if (runtime != nullptr) runtime->Menu().Menu().SetWalkOption(std::string(text.View()), value);
}

// Gives the position in fine units, not tiles. The scene's vertical axis is y, so p.y becomes the
// height and p.z becomes the listener's y. On false the four outputs are left untouched, so a
// caller must test the result before reading them.
bool ClientServiceWiring::SoundListener(int32_t& x, int32_t& height, int32_t& y, int32_t& level) {
  CameraSystem* cameras = Cameras();
  if (cameras == nullptr || !cameras->localPlayer) return false;
  const Vector3d p = cameras->localPlayer->CameraPosition();
  x = static_cast<int32_t>(p.x);
  height = static_cast<int32_t>(p.y);
  y = static_cast<int32_t>(p.z);
  level = cameras->localPlayer->Plane();
  return true;
}

// Takes ownership of the record in either case: without a world it is destroyed on return and the
// result is false. A null record is handed on to Set as it is.
bool ClientServiceWiring::SetEnvironmentOverride(std::unique_ptr<EnvironmentOverride> record) {
  World* world = parts_.members && parts_.members->world ? parts_.members->world->Get() : nullptr;
  if (world == nullptr) return false;
  world->environmentOverride.Set(std::move(record));
  return true;
}

// The fades walk the current map area's objects of a group id; no object of
// this client's scene carries one (nothing fills such a table), so there is
// nothing to fade.
void ClientServiceWiring::FadeAreaObjects(int32_t, bool, uint32_t, float, int32_t) {
  // The flag belongs to this object, so a wiring made anew can log the line once more.
  if (fadesSaid_) return;
  fadesSaid_ = true;
  Log(LogLevel::kDebug, log_tag::kClient,
      "area object fades: no scene object of this client carries a group id; nothing fades");
}

void WireClientServices(const ClientServiceParts& parts, ClientGameProtocol& protocol,
                        std::unique_ptr<ClientServiceWiring>& slot) {
  slot = std::make_unique<ClientServiceWiring>(parts);
  // Only a borrowed pointer is stored, so the slot has to keep the object until
  // ReleaseClientServices has run.
  if (protocol.protocolClient) protocol.protocolClient->gameState.services = slot.get();
}

void ReleaseClientServices(ClientGameProtocol& protocol, std::unique_ptr<ClientServiceWiring>& slot) {
  // The comparison leaves the game state alone when it already points to some other host.
  if (protocol.protocolClient && protocol.protocolClient->gameState.services == slot.get()) {
    protocol.protocolClient->gameState.services = nullptr;
  }
  slot.reset();
}

}  // namespace hlx
