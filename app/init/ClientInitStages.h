// The boot's client init stage, handed the parts it reads: it runs the init
// list (ClientStages::Init) through the boot's subsystem calls; its stop
// ends any login, and its release takes the client init's objects down,
// users before what they use, the members by the init list reversed.
//
// The application makes the parts for each call (ClientInitParts); the
// stage sees nothing else of it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/init/ClientStages.h"

namespace hlx {

class BootSubsystems;
class ClientState;
class TileStackRegistry;
struct ClientGameProtocol;
struct ClientSignInSession;
struct ClientTickState;
struct TickSubsystems;
struct WorldStateHolders;

struct ClientInitStageParts {
  const std::unique_ptr<BootSubsystems>& boot;  // the call that runs the init list
  std::unique_ptr<ClientMembers>& members;      // what the init list made
  ClientState& clientState;                     // the login's state; observed by the objects released
  ClientStateObserver& protocolHost;            // the protocol's side of the application, off the state
  ClientTickState& tickState;                   // the tick's records the init made
  std::unique_ptr<TileStackRegistry>& tileStacks;
  TickSubsystems& subsystems;                        // the interfaces, chat, input, protocol and world ticks
  ClientSignInSession& session;                      // the login objects and their connections
  ClientGameProtocol& protocol;                      // the packet decoders and the protocol client
  WorldStateHolders& worldHolders;                   // the world connections a device reset retires
  std::function<void()> releaseMembers;              // the init list's releases, last stage first
  std::function<void(uint8_t)> reportShutdownPhase;  // the launcher's phases on the way down
};

StageResult RunClientInit(const ClientInitStageParts& parts);
void StopClientInit(const ClientInitStageParts& parts);
void ReleaseClientInit(const ClientInitStageParts& parts);

}  // namespace hlx
