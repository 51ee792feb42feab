#include "app/client/ClientObject.h"

#include "app/boot/LanguageTables.h"
#include "app/client/ItemContainerStore.h"

namespace hlx {

namespace {
bool IsLoginScreen(int32_t state) {
  return state == ClientState::kLoginScreen || state == ClientState::kLobby ||
         state == ClientState::kLoginScreenWithLobby;
}
}  // namespace

ClientObject::ClientObject(ClientHost& host, ItemContainerStore& containers, const std::string& gameTitle)
    : host(host), containers(containers) {
  variables.Open(gameTitle);
  directLogin.Init(gameTitle, SettingsStore::kUserKind, kDirectLoginTable);
}

void ClientObject::OnGesture(int32_t kind, int32_t count) {
  if (kind == 2 && count == 4) {
    host.QueueOpenConsole(false);
  } else if (kind == 3 && count == 4 && host.Environment() != &kServerEnvironments[0] &&
             host.CurrentState() == ClientState::kLoginScreen) {
    host.QueueOpenConsole(true);
  }
}

void ClientObject::OnStateChange(int32_t oldState, int32_t newState) {
  if (newState == ClientState::kLoginScreen) host.EnterLoginScreen();
  if (newState == ClientState::kConnectionLost || newState == ClientState::kReconnecting ||
      newState == ClientState::kChangingWorld) {
    host.ClearConnectionMarker();
  }
  host.ClearDomainZeroVariables();
  containers.Clear();
  int32_t checks = IsLoginScreen(newState) ? kLoginScreenChecks : 0;
  bool background = IsLoginScreen(newState);
  if (oldState == ClientState::kInGame) {
    host.ClearDefinitionPoolList();
  } else if (newState == ClientState::kInGame) {
    host.ClearDefinitionPoolList();
    host.SetSessionStart(host.NowMs());
    checks = 0;
    background = false;
  }
  if (host.HoldsInstanceLock()) host.SetDownloadAllowance(checks, background);
}

void LobbyStageRecord::OnStateChange(int32_t, int32_t newState) {
  if (newState == ClientState::kLoginScreenWithLobby) {
    value = 0;
    stage = 10;
    further[0] = -3;
    for (int i = 1; i < 5; ++i) further[i] = -2;
  } else if (newState == ClientState::kLoginScreen) {
    stage = 0;
  }
}

void LoginReplyRecord::OnStateChange(int32_t, int32_t) {
  value = 0;
  first.reset();
  second.reset();
  text.clear();
}

}  // namespace hlx
