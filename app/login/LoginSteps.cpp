// The application's login steps: building the login objects, the sign-in's
// status lines and the tick's ping report.
#include <cstdio>

#include "app/ClientApplication.h"
#include "app/GameStateWiring.h"
#include "app/client/ClientObject.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/login/LoginReport.h"
#include "app/login/ClientVariableChunk.h"
#include "app/login/WorldSwitchTarget.h"
#include "app/tick/ErrorPages.h"
#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "cache/CacheManager.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "script/vm/ScriptRunner.h"

namespace hlx {

namespace {

constexpr int32_t kClientVariableDomain = 2;  // the client object's variables

}  // namespace

bool ClientApplication::ApplicationProtocolHost::ScriptsWaiting() {
  const ScriptRunner* runner = owner.clientMembers ? owner.clientMembers->scriptRunner.get() : nullptr;
  return runner != nullptr && runner->SuspendedCount() != 0;
}

void ClientApplication::ApplicationProtocolHost::KeepLocalPlayerName(const std::string& name) {
  const bool live = owner.signInSession.signIn && owner.signInSession.signIn->LiveEnvironment();
  const std::string key = live ? LoginController::kDisplayNameKey : LoginController::kDisplayNameKeyOther;
  std::string kept;
  if (owner.loginHost.ReadLoginValue(key, kept) && kept == name) return;
  owner.loginHost.StoreLoginValue(key, name);
}

void ClientApplication::ApplicationLoginHost::FadeOutLoginMusic(float) {
  SoundManager* sound = owner.sound ? owner.sound->manager.get() : nullptr;
  if (sound != nullptr) StopSoundMusic(*sound, false);
}

void ClientApplication::ApplicationLoginHost::TellLauncherInGame(bool inGame) {
  if (LauncherConnection* launcher = owner.Launcher()) launcher->SendGameState(inGame);
}

void ClientApplication::ApplicationLoginHost::StartLocalPlayer(int32_t playerIndex, int32_t accessLevel) {
  if (!owner.gameProtocol.protocolClient) return;
  auto local = std::make_unique<LocalPlayer>(owner.gameProtocol.protocolClient->players);
  local->playerIndex = playerIndex >= 1 && playerIndex < PlayerTable::kSlotCount ? playerIndex : -1;
  local->accessLevel = accessLevel;
  owner.gameProtocol.protocolClient->localPlayer = std::move(local);
}

bool ClientApplication::ApplicationLoginHost::ArchiveReady(int32_t archive) {
  if (!owner.cacheUpdate.cacheManager) return false;
  const ArchiveInfo* info = owner.cacheUpdate.cacheManager->Archive(archive);
  return info != nullptr && &owner.cacheUpdate.cacheManager->IsArchiveReady(*info) == &kAssetDone;
}

uint32_t ClientApplication::ApplicationLoginHost::ArchiveChecksum(int32_t archive) {
  if (!owner.cacheUpdate.cacheManager) return 0;
  const ArchiveInfo* info = owner.cacheUpdate.cacheManager->Archive(archive);
  return info != nullptr ? owner.cacheUpdate.cacheManager->IndexChecksum(*info) : 0;
}

bool ClientApplication::ApplicationLoginHost::ReadTrustValue(int32_t accountHash, int32_t& value) {
  auto it = owner.signInSession.trustValues.find(accountHash);
  if (it == owner.signInSession.trustValues.end()) return false;
  value = it->second;
  return true;
}

void ClientApplication::ApplicationLoginHost::StoreTrustValue(int32_t accountHash, int32_t value) {
  owner.signInSession.trustValues[accountHash] = value;
}

bool ClientApplication::ApplicationLoginHost::ReadLoginValue(const std::string& key, std::string& value) {
  auto it = owner.signInSession.loginValues.find(key);
  if (it == owner.signInSession.loginValues.end()) return false;
  value = it->second;
  return true;
}

void ClientApplication::ApplicationLoginHost::StoreLoginValue(const std::string& key, const std::string& value) {
  owner.signInSession.loginValues[key] = value;
}

bool ClientApplication::ApplicationLoginHost::OpenUrl(const std::string& url) {
  return OpenUrlInBrowser(url, owner.runOptions.browserOpener);
}

void ClientApplication::ApplicationLoginHost::ReportStall(const LoginStall& stall) {
  owner.ShowSignInStatus("sign-in: " + DescribeLoginStall(stall));
}

void ClientApplication::ShowSignInStatus(const std::string& line) {
  std::printf("hlxclient: %s\n", line.c_str());
  std::fflush(stdout);
  if (LoadingOverlay* overlay = ClientLoadingOverlay(*this)) overlay->SetMessage(LoadingOverlay::kCodeSignIn, line);
}

bool ClientApplication::ApplicationLoginHost::LobbyStepIdle() {
  return !owner.signInSession.lobbyConnect || owner.signInSession.lobbyConnect->Stage() == LobbyConnectStages::kIdle;
}

bool ClientApplication::ApplicationLoginHost::RestorePreviousWorld() {
  if (!owner.gameProtocol.protocolClient || !owner.gameProtocol.protocolClient->worldList.switchFlag) return false;
  const std::shared_ptr<WorldRecord>& previous = owner.gameProtocol.protocolClient->worldList.previousWorld;
  if (previous && previous->worldId != -1 && !previous->host.IsEmpty()) {
    owner.signInSession.worldAddress.host.assign(previous->host.View());
    owner.signInSession.worldAddress.port = previous->portA;
    owner.signInSession.worldAddress.alternatePort = previous->portB;
  }
  owner.signInSession.gameConnection->parkedSocket = owner.signInSession.gameConnection->GetSocket();
  return true;
}

bool ClientApplication::ApplicationLoginHost::SwitchTarget(ServerAddress& address) {
  return owner.gameProtocol.protocolClient && CopySwitchTarget(owner.gameProtocol.protocolClient->worldList, address);
}

void ClientApplication::ApplicationLoginHost::ClearClientVariables() {
  if (owner.clientMembers && owner.clientMembers->clientObject) owner.clientMembers->clientObject->Variables().ClearValues();
}

bool ClientApplication::ApplicationLoginHost::StoreClientVariables(ByteBuffer& entries) {
  if (!owner.clientMembers || !owner.clientMembers->gameStateWiring || !owner.gameProtocol.protocolClient) return false;
  return StoreVariableEntries(entries, owner.gameProtocol.protocolClient->gameState.definitions, kClientVariableDomain,
                              owner.clientMembers->gameStateWiring->clientVariables);
}

void ClientApplication::CreateLoginSteps() {
  signInSession.lobbyConnection = std::make_unique<Connection>();
  signInSession.gameConnection = std::make_unique<Connection>();
  gameProtocol.protocolClient = std::make_unique<ProtocolClient>(protocolHost);
  gameProtocol.packetDecoders = std::make_unique<PacketDecoderSet>(
      *gameProtocol.protocolClient, *signInSession.gameConnection, *signInSession.lobbyConnection);
  worldHolders.gameConnections = &connectionHolder;
  clientState.AddObserver(protocolHost);
  signInSession.loginController = std::make_unique<LoginController>(
      loginHost, *signInSession.lobbyConnection, signInSession.lobbyAddress, *signInSession.gameConnection,
      signInSession.worldAddress, signInSession.loginKey, signInSession.lobbyLoginDetails);
  clientState.AddObserver(*signInSession.loginController);
  signInSession.loginController->social.onStart = [this] { SignInRandom(); };
  signInSession.lobbyConnect = std::make_unique<LobbyConnectStages>(
      *signInSession.lobbyConnection, signInSession.lobbyAddress, signInSession.loginKey,
      signInSession.lobbyLoginDetails, gameProtocol.protocolClient->lobbyStatus);
  clientState.AddObserver(*signInSession.lobbyConnect);
  clientState.AddObserver(gameProtocol.syncedVariables);
  // The input report is made by the client init (its first object).
  signInSession.webLogin = std::make_unique<WebLoginRequest>();
  signInSession.pingService = PingService::Global();
}

void ClientApplication::UpdatePingReport(int64_t nowMs) {
  signInSession.pingReport.Update(nowMs, signInSession.pingService.get(), signInSession.gameConnection.get(),
                                  frameTimer.averageFps);
}

}  // namespace hlx
