#include "app/init/scripts/WorldListOperationWiring.h"

#include <chrono>
#include <string>

#include "app/ClientApplication.h"
#include "app/boot/BootDriver.h"
#include "app/boot/LanguageTables.h"
#include "app/boot/StartupRecord.h"
#include "app/login/LoginController.h"
#include "ops/WorldListOperations.h"
#include "protocol/ProtocolClient.h"
#include "protocol/WorldPings.h"

namespace hlx {

void WireWorldListOperations(ClientApplication& app, ScriptOpcodeTable& table) {
  RegisterWorldListOperations(table);
  WorldListHosts hosts;
  if (app.gameProtocol.protocolClient) hosts.list = &app.gameProtocol.protocolClient->worldList;
  hosts.clientState = [&app] { return app.clientState.Get(); };
  hosts.setClientState = [&app](int32_t state) { app.SetClientState(state); };
  hosts.loginBusy = [&app] {
    return app.signInSession.loginController && app.signInSession.loginController->stage != LoginController::kIdle;
  };
  // The first server environment is the live one.
  hosts.liveEnvironment = [&app] {
    return app.cacheUpdate.startupRecord && app.cacheUpdate.startupRecord->environment == &kServerEnvironments[0];
  };
  // The list records its arrival on the steady clock.
  hosts.nowMs = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
  // The web host's domain ("www." dropped).
  hosts.configuredDomain = [&app] {
    std::string host = app.bootDriver ? app.bootDriver->webHost : std::string(BootDriver::kDefaultWebHost);
    if (host.rfind("www.", 0) == 0) host.erase(0, 4);
    return host;
  };
  BindWorldListHosts(hosts);
}

WorldList* ClientTickHostResolver::List() const {
  return protocol_.protocolClient ? &protocol_.protocolClient->worldList : nullptr;
}

bool ClientTickHostResolver::Active() const {
  const WorldList* list = List();
  return list != nullptr && list->pinging;
}

void ClientTickHostResolver::Update() {
  if (WorldList* list = List()) UpdateWorldPings(*list);
}

void ClientTickHostResolver::ReleasePending() {
  WorldList* list = List();
  if (list != nullptr && (list->hostResolver || list->pingService)) list->StopPings();
}

}  // namespace hlx
