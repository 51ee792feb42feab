#include "app/client/ClientObject.h"

#include "app/boot/LanguageTables.h"
#include "app/client/ItemContainerStore.h"

namespace hlx {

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

void ClientObject::OnClientStateChanged(int32_t oldState, int32_t newState) {
  if (newState == ClientState::kLoginScreen && host.InterfaceTreeHasRoot()) host.EnterLoginScreen();
  // An absent or empty stat table on the way to the login screen skips only
  // the synced-upload restart, which acts on 35, 36 and 37 alone.
  host.ResetStatTable();
  if (newState == ClientState::kConnectionLost || newState == ClientState::kReconnecting ||
      newState == ClientState::kChangingWorld) {
    host.RestartSyncedUpload();
  }
  host.ClearServerVariables();
  containers.Clear();
  int32_t allowance = ClientState::IsLoginScreen(newState) ? kLoginScreenPrefetchAllowance : 0;
  bool prefetchEnabled = ClientState::IsLoginScreen(newState);
  if (oldState == ClientState::kInGame) {
    host.ClearDefinitionSessionList();
  } else if (newState == ClientState::kInGame) {
    host.ClearDefinitionSessionList();
    host.SetEnteredGameTime(host.NowMs());
    allowance = 0;
    prefetchEnabled = false;
  }
  // Only the first running copy drives the shared cache's prefetching.
  if (host.InstanceIndex() == 0) host.SetPrefetchAllowance(allowance, prefetchEnabled);
}

void LoginReplyRecord::OnStateChange(int32_t, int32_t) {
  value = 0;
  first.reset();
  second.reset();
  text.clear();
}

}  // namespace hlx
