// ClientGameProtocol: the game protocol's client side, one of the parts the
// client application is made of.
//
// Owns what the server packets fill (the protocol client), the packet
// decoders that read both session connections, the synced variables, the
// input and window report to the game server and the debug report of what
// the state packets changed. The decoders are built with the connections,
// the input report by the client init; declared in that order, they go in
// the reverse order and before the session's connections. Main thread only.
#pragma once

#include <memory>

#include "app/client/SyncedVariables.h"
#include "app/tick/GameStateReport.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"

namespace hlx {

class ClientInputReport;

struct ClientGameProtocol {
  std::unique_ptr<ProtocolClient> protocolClient;  // what the server packets fill
  std::unique_ptr<PacketDecoderSet> packetDecoders;  // reads both connections; built with them
  SyncedVariables syncedVariables;
  std::unique_ptr<ClientInputReport> inputReport;  // the input and window report (app/tick/InputReport.h)
  GameStateReport gameStateReport;  // what the state packets changed, at debug level
};

}  // namespace hlx
