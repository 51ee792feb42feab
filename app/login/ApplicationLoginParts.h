// ApplicationLoginParts: what the application's login host and protocol host
// read of the running client, given to them when the application makes them.
//
// All of these are the application's own parts and outlive both hosts. The
// members, the sound and the launcher connection are read through the
// application's slots at each use (they are made later than the hosts, and
// the members are remade); the client state changes and the sign-in's
// status lines go through the application's own operations, which print
// them. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hlx {

class ClientState;
class LauncherConnection;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRunOptions;
struct ClientSignInSession;
struct ClientSound;

struct ApplicationLoginParts {
  const ClientState& clientState;                         // the current client state
  ClientSignInSession& session;                           // the login objects, values, addresses, connections
  ClientGameProtocol& protocol;                           // the protocol client and the packet decoders
  const ClientCacheUpdate& cache;                         // the archives the login waits for
  const ClientRunOptions& runOptions;                     // the URL opener
  const std::unique_ptr<ClientMembers>& members;          // the script runner, the client object, its variables
  const std::unique_ptr<ClientSound>& sound;              // the login music
  const std::unique_ptr<LauncherConnection>& launcher;    // the launcher told of the game state
  std::function<void(int32_t)> setClientState;           // the application's client state change
  std::function<void(const std::string&)> showStatus;    // a sign-in status line
};

}  // namespace hlx
