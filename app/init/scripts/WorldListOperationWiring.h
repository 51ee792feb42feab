// Owns: ClientTickHostResolver (held by the application's subsystems).
// Binds: the world list, client state, login controller and web host to the world list operations.
// Order: wired in the client init's step 12, after the definition queries.
//
// WorldListOperationWiring: registers the world list's script operations and
// binds them to the protocol's world list and the application's client
// state (through its login host), login controller, environment and web host
// (whose domain a script may name for the game world). The parts and the
// boot driver's slot it is given outlive the binding.
//
// ClientTickHostResolver is the game tick's host-resolution slot over the
// protocol's world list: on the login screens, while the list's pinging flag
// is set, each tick resolves the worlds' hosts and reads their pings;
// otherwise the list lets its resolver and ping service go (their threads
// joined). Without a protocol client it does nothing. Main thread only.
#pragma once

#include <memory>

#include "app/tick/TickSubsystems.h"

namespace hlx {

class BootDriver;
class LoginHost;
class ScriptOpcodeTable;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientSignInSession;
class WorldList;

void WireWorldListOperations(const ClientGameProtocol& protocol, LoginHost& login, const ClientSignInSession& session,
                             const ClientCacheUpdate& cache, const std::unique_ptr<BootDriver>& bootDriver,
                             ScriptOpcodeTable& table);

class ClientTickHostResolver final : public TickHostResolver {
 public:
  // The world list it resolves is the protocol client's, while one exists.
  explicit ClientTickHostResolver(const ClientGameProtocol& protocol) : protocol_(protocol) {}
  bool Active() const override;
  void Update() override;
  void ReleasePending() override;

 private:
  WorldList* List() const;
  const ClientGameProtocol& protocol_;
};

}  // namespace hlx
