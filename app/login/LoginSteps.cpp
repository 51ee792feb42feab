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
  const bool live = owner.signIn && owner.signIn->LiveEnvironment();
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
  if (!owner.protocolClient) return;
  auto local = std::make_unique<LocalPlayer>(owner.protocolClient->players);
  local->playerIndex = playerIndex >= 1 && playerIndex < PlayerTable::kSlotCount ? playerIndex : -1;
  local->accessLevel = accessLevel;
  owner.protocolClient->localPlayer = std::move(local);
}

bool ClientApplication::ApplicationLoginHost::ArchiveReady(int32_t archive) {
  if (!owner.cacheManager) return false;
  const ArchiveInfo* info = owner.cacheManager->Archive(archive);
  return info != nullptr && &owner.cacheManager->IsArchiveReady(*info) == &kAssetDone;
}

uint32_t ClientApplication::ApplicationLoginHost::ArchiveChecksum(int32_t archive) {
  if (!owner.cacheManager) return 0;
  const ArchiveInfo* info = owner.cacheManager->Archive(archive);
  return info != nullptr ? owner.cacheManager->IndexChecksum(*info) : 0;
}

bool ClientApplication::ApplicationLoginHost::ReadTrustValue(int32_t accountHash, int32_t& value) {
  auto it = owner.trustValues.find(accountHash);
  if (it == owner.trustValues.end()) return false;
  value = it->second;
  return true;
}

void ClientApplication::ApplicationLoginHost::StoreTrustValue(int32_t accountHash, int32_t value) {
  owner.trustValues[accountHash] = value;
}

bool ClientApplication::ApplicationLoginHost::ReadLoginValue(const std::string& key, std::string& value) {
  auto it = owner.loginValues.find(key);
  if (it == owner.loginValues.end()) return false;
  value = it->second;
  return true;
}

void ClientApplication::ApplicationLoginHost::StoreLoginValue(const std::string& key, const std::string& value) {
  owner.loginValues[key] = value;
}

bool ClientApplication::ApplicationLoginHost::OpenUrl(const std::string& url) {
  return OpenUrlInBrowser(url, owner.browserOpener);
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
  return !owner.lobbyConnect || owner.lobbyConnect->Stage() == LobbyConnectStages::kIdle;
}

bool ClientApplication::ApplicationLoginHost::RestorePreviousWorld() {
  if (!owner.protocolClient || !owner.protocolClient->worldList.switchFlag) return false;
  const std::shared_ptr<WorldRecord>& previous = owner.protocolClient->worldList.previousWorld;
  if (previous && previous->worldId != -1 && !previous->host.IsEmpty()) {
    owner.worldAddress.host.assign(previous->host.View());
    owner.worldAddress.port = previous->portA;
    owner.worldAddress.alternatePort = previous->portB;
  }
  owner.gameConnection->parkedSocket = owner.gameConnection->GetSocket();
  return true;
}

bool ClientApplication::ApplicationLoginHost::SwitchTarget(ServerAddress& address) {
  return owner.protocolClient && CopySwitchTarget(owner.protocolClient->worldList, address);
}

void ClientApplication::ApplicationLoginHost::ClearClientVariables() {
  if (owner.clientMembers && owner.clientMembers->clientObject) owner.clientMembers->clientObject->Variables().ClearValues();
}

bool ClientApplication::ApplicationLoginHost::StoreClientVariables(ByteBuffer& entries) {
  if (!owner.clientMembers || !owner.clientMembers->gameStateWiring || !owner.protocolClient) return false;
  return StoreVariableEntries(entries, owner.protocolClient->gameState.definitions, kClientVariableDomain,
                              owner.clientMembers->gameStateWiring->clientVariables);
}

void ClientApplication::CreateLoginSteps() {
  lobbyConnection = std::make_unique<Connection>();
  gameConnection = std::make_unique<Connection>();
  protocolClient = std::make_unique<ProtocolClient>(protocolHost);
  packetDecoders = std::make_unique<PacketDecoderSet>(*protocolClient, *gameConnection, *lobbyConnection);
  worldHolders.gameConnections = &connectionHolder;
  clientState.AddObserver(protocolHost);
  loginController =
      std::make_unique<LoginController>(loginHost, *lobbyConnection, lobbyAddress, *gameConnection, worldAddress,
                                        loginKey, lobbyLoginDetails);
  clientState.AddObserver(*loginController);
  loginController->social.onStart = [this] { SignInRandom(); };
  lobbyConnect = std::make_unique<LobbyConnectStages>(*lobbyConnection, lobbyAddress, loginKey, lobbyLoginDetails,
                                                      protocolClient->lobbyStatus);
  clientState.AddObserver(*lobbyConnect);
  clientState.AddObserver(syncedVariables);
  // The input report is made by the client init (its first object).
  webLogin = std::make_unique<WebLoginRequest>();
  pingService = PingService::Global();
}

void ClientApplication::UpdatePingReport(int64_t nowMs) {
  pingReport.Update(nowMs, pingService.get(), gameConnection.get(), frameTimer.averageFps);
}

}  // namespace hlx
