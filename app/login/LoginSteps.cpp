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
#include "core/diag/Log.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "script/vm/ScriptRunner.h"

namespace hlx {

namespace {

// Builds the connections, protocol client and controllers a sign-in runs on, and answers the
// questions those objects ask back about the rest of the application. The host methods reach
// application state through parts_, and most test for a missing piece first and then give a
// neutral answer such as false or 0. CreateLoginSteps has to run before the sign-in objects in the
// session are used, because it is what fills them. Stall reports go out through the status
// callback, while ping reports are fed from the tick.
constexpr int32_t kClientVariableDomain = 2;  // the client object's variables

}  // namespace

// With no members or no script runner there is nothing to wait for, so the answer is false;
// otherwise one suspended script is enough for true.
bool ClientApplication::ApplicationProtocolHost::ScriptsWaiting() {
  const ScriptRunner* runner = parts_.members ? parts_.members->scriptRunner.get() : nullptr;
  return runner != nullptr && runner->SuspendedCount() != 0;
}

void ClientApplication::ApplicationProtocolHost::KeepLocalPlayerName(const std::string& name) {
  // A session without a signIn object counts as not live, so the name then goes under
  // kDisplayNameKeyOther. The two keys keep a name from one environment from replacing the
  // other's.
  const bool live = parts_.session.signIn && parts_.session.signIn->LiveEnvironment();
  const std::string key = live ? LoginController::kDisplayNameKey : LoginController::kDisplayNameKeyOther;
  std::string kept;
  // Skips the store when the same name is already held; a missing key or a different name falls
  // through and writes.
  if (login_.ReadLoginValue(key, kept) && kept == name) return;
  login_.StoreLoginValue(key, name);
}

void ClientApplication::ApplicationLoginHost::FadeOutLoginMusic(float) {
  SoundManager* sound = parts_.sound ? parts_.sound->manager.get() : nullptr;
  if (sound != nullptr) StopSoundMusic(*sound, false);
}

void ClientApplication::ApplicationLoginHost::TellLauncherInGame(bool inGame) {
  if (LauncherConnection* launcher = parts_.launcher.get()) launcher->SendGameState(inGame);
}

void ClientApplication::ApplicationLoginHost::StartLocalPlayer(int32_t playerIndex, int32_t accessLevel) {
  if (!parts_.protocol.protocolClient) return;
  auto local = std::make_unique<LocalPlayer>(parts_.protocol.protocolClient->players);
  // Slot 0 and anything from kSlotCount upward are out of range and become -1, as do negative
  // values; 1 to kSlotCount - 1 pass unchanged. Code that indexes the player table with this must
  // handle -1.
  local->playerIndex = playerIndex >= 1 && playerIndex < PlayerTable::kSlotCount ? playerIndex : -1;
  local->accessLevel = accessLevel;
  // Replaces any earlier local player, which is destroyed here, so pointers to it must not be kept
  // across a new login.
  parts_.protocol.protocolClient->localPlayer = std::move(local);
}

bool ClientApplication::ApplicationLoginHost::ArchiveReady(int32_t archive) {
  if (!parts_.cache.cacheManager) return false;
  const ArchiveInfo* info = parts_.cache.cacheManager->Archive(archive);
  // Compares addresses, not contents: the archive is ready only when the cache returns the
  // kAssetDone object itself. A copy of kAssetDone would never match.
  return info != nullptr && &parts_.cache.cacheManager->IsArchiveReady(*info) == &kAssetDone;
}

// Returns 0 both without a cache manager and for an archive that has no info, so a caller cannot
// tell these cases from a checksum that is really 0.
uint32_t ClientApplication::ApplicationLoginHost::ArchiveChecksum(int32_t archive) {
  if (!parts_.cache.cacheManager) return 0;
  const ArchiveInfo* info = parts_.cache.cacheManager->Archive(archive);
  return info != nullptr ? parts_.cache.cacheManager->IndexChecksum(*info) : 0;
}

// On a miss the result is false and value keeps what the caller put there. ReadLoginValue follows
// the same rule.
bool ClientApplication::ApplicationLoginHost::ReadTrustValue(int32_t accountHash, int32_t& value) {
  auto it = parts_.session.trustValues.find(accountHash);
  if (it == parts_.session.trustValues.end()) return false;
  value = it->second;
  return true;
}

void ClientApplication::ApplicationLoginHost::StoreTrustValue(int32_t accountHash, int32_t value) {
  // Inserts or overwrites, so each account hash holds just its latest value.
  parts_.session.trustValues[accountHash] = value;
}

bool ClientApplication::ApplicationLoginHost::ReadLoginValue(const std::string& key, std::string& value) {
  auto it = parts_.session.loginValues.find(key);
  if (it == parts_.session.loginValues.end()) return false;
  value = it->second;
  return true;
}

void ClientApplication::ApplicationLoginHost::StoreLoginValue(const std::string& key, const std::string& value) {
  parts_.session.loginValues[key] = value;
}

bool ClientApplication::ApplicationLoginHost::OpenUrl(const std::string& url) {
  return OpenUrlInBrowser(url, parts_.runOptions.browserOpener);
}

void ClientApplication::ApplicationLoginHost::ReportStall(const LoginStall& stall) {
  parts_.showStatus("sign-in: " + DescribeLoginStall(stall));
}

void ClientApplication::ShowSignInStatus(const std::string& line) {
  // The line is passed as an argument to "%s" so that a percent sign inside it is printed and not
  // read as a format. The log gets every line, even when there is no overlay to show it.
  Log(LogLevel::kInfo, log_tag::kLogin, "%s", line.c_str());
  if (LoadingOverlay* overlay = ClientLoadingOverlay(clientMembers)) overlay->SetMessage(LoadingOverlay::kCodeSignIn, line);
}

bool ClientApplication::ApplicationLoginHost::LobbyStepIdle() {
  // Before the lobby stages object exists the step counts as idle.
  return !parts_.session.lobbyConnect || parts_.session.lobbyConnect->Stage() == LobbyConnectStages::kIdle;
}

// Returns true whenever a world switch is flagged, even if no usable previous world was found; in
// that case worldAddress stays as it was. False means no protocol client or no switch in progress,
// and nothing is changed.
bool ClientApplication::ApplicationLoginHost::RestorePreviousWorld() {
  if (!parts_.protocol.protocolClient || !parts_.protocol.protocolClient->worldList.switchFlag) return false;
  const std::shared_ptr<WorldRecord>& previous = parts_.protocol.protocolClient->worldList.previousWorld;
  // A record counts only with a world id other than -1 and a host that isn't empty, so host and
  // both ports are replaced together or not at all.
  if (previous && previous->worldId != -1 && !previous->host.IsEmpty()) {
    parts_.session.worldAddress.host.assign(previous->host.View());
    parts_.session.worldAddress.port = previous->portA;
    parts_.session.worldAddress.alternatePort = previous->portB;
  }
  // Puts the game connection's current socket in parkedSocket whether or not the address was
  // restored. The game connection must already exist, since it is used without a check.
  parts_.session.gameConnection->parkedSocket = parts_.session.gameConnection->GetSocket();
  return true;
}

bool ClientApplication::ApplicationLoginHost::SwitchTarget(ServerAddress& address) {
  // Without a protocol client the && stops early, so address is left untouched and the result is
  // false.
  return parts_.protocol.protocolClient && CopySwitchTarget(parts_.protocol.protocolClient->worldList, address);
}

void ClientApplication::ApplicationLoginHost::ClearClientVariables() {
  if (parts_.members && parts_.members->clientObject) parts_.members->clientObject->Variables().ClearValues();
}

bool ClientApplication::ApplicationLoginHost::StoreClientVariables(ByteBuffer& entries) {
  // Leaves before reading from entries when a needed object is missing, so the buffer's position
  // does not move on this path.
  if (!parts_.members || !parts_.members->gameStateWiring || !parts_.protocol.protocolClient) return false;
  return StoreVariableEntries(entries, parts_.protocol.protocolClient->gameState.definitions, kClientVariableDomain,
                              parts_.members->gameStateWiring->clientVariables);
}

ScriptClientStateParts ClientApplication::ScriptStateParts() {
  // The values are matched by position, so their order must follow what ScriptClientStateParts
  // expects.
  return ScriptClientStateParts{signInSession, clientState, loginHost, gameProtocol, runOptions,
                                Clock(),       clientMembers, tickState, rendering};
}

ApplicationLoginParts ClientApplication::LoginParts() {
  return ApplicationLoginParts{clientState,
                               signInSession,
                               gameProtocol,
                               cacheUpdate,
                               runOptions,
                               clientMembers,
                               sound,
                               launcher_,
                               [this](int32_t state) { SetClientState(state); },
                               [this](const std::string& line) { ShowSignInStatus(line); }};
}

// The order matters: the two connections and the protocol client are dereferenced while the
// decoders, the login controller and the lobby stages are built, so they must be created first.
// Each observer is likewise registered only after its object exists.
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
  // Lets the controller start a social sign-in without knowing the application; the captured this
  // must outlive the controller's use of it.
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
  // Hands over raw pointers while the session keeps ownership. Before CreateLoginSteps has run,
  // the game connection pointer is null.
  signInSession.pingReport.Update(nowMs, signInSession.pingService.get(), signInSession.gameConnection.get(),
                                  frameTimer.averageFps);
}

}  // namespace hlx
