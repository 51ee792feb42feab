/*
 * Registers the world list's script operations in a table and binds them to callbacks that read
 * the client's parts by reference, so they answer with the state at the time of the call. The list
 * pointer is the exception, being fixed at wiring. The tick's resolver below looks the list up
 * anew on each call instead.
 */
#include "app/init/scripts/WorldListOperationWiring.h"

#include <chrono>
#include <string>

#include "app/login/LoginHost.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/GameProtocol.h"
#include "app/parts/SignInSession.h"
#include "app/boot/BootDriver.h"
#include "app/boot/LanguageTables.h"
#include "app/boot/StartupRecord.h"
#include "app/login/LoginController.h"
#include "ops/WorldListOperations.h"
#include "protocol/ProtocolClient.h"
#include "protocol/WorldPings.h"

namespace hlx {

void WireWorldListOperations(const ClientGameProtocol& protocol, LoginHost& login, const ClientSignInSession& session,
                             const ClientCacheUpdate& cache, const std::unique_ptr<BootDriver>& bootDriver,
                             ScriptOpcodeTable& table) {
  RegisterWorldListOperations(table);
  WorldListHosts hosts;
  // Bound as it stands now: the protocol client must already exist for the operations to be given
  // its list.
  if (protocol.protocolClient) hosts.list = &protocol.protocolClient->worldList;
  hosts.clientState = [&login] { return login.CurrentClientState(); };
  hosts.setClientState = [&login](int32_t state) { login.SetClientState(state); };
  hosts.loginBusy = [&session] {
    // Without a login controller the login counts as not busy.
    return session.loginController && session.loginController->stage != LoginController::kIdle;
  };
  // The first server environment is the live one.
  hosts.liveEnvironment = [&cache] {
    // Compares addresses, so an equal copy of the entry would not count as live.
    return cache.startupRecord && cache.startupRecord->environment == &kServerEnvironments[0];
  };
  // The list records its arrival on the steady clock.
  hosts.nowMs = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
  // The web host's domain ("www." dropped).
  hosts.configuredDomain = [&bootDriver] {
    std::string host = bootDriver ? bootDriver->webHost : std::string(BootDriver::kDefaultWebHost);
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
  // Does not test the pinging flag, which Active reports.
  if (WorldList* list = List()) UpdateWorldPings(*list);
}

void ClientTickHostResolver::ReleasePending() {
  WorldList* list = List();
  // Either leftover is enough to stop, whatever the pinging flag says.
  if (list != nullptr && (list->hostResolver || list->pingService)) list->StopPings();
}

}  // namespace hlx
