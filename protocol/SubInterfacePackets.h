// Decoders of the server packets that open, move and close sub-interfaces,
// set the values the interface manager keeps outside the components (the
// event-flag pairs of child ranges, a component's server values and web
// image) and fill the player option slots of the right-click menu.
//
// An open packet that arrives before the top-level interface is loaded is
// answered Retry (the dispatcher offers it again on a later tick, nothing
// changed); one naming an interface that does not exist is dropped (Failed)
// without touching the registry counters. A sub-interface that follows a
// world target (an NPC, a player, a position or a location) asks the
// interface host each pass whether its target still exists and closes when
// it is gone.
//
// Every payload is read whole before anything acts; a payload that runs out
// is dropped whole (Failed). Without an interface host the packets are read
// whole and change nothing but the registry counters. Main thread only.
#pragma once

#include <cstdint>

#include "core/memory/FixedPool.h"
#include "interface/InterfaceManager.h"
#include "protocol/InterfacePacketHost.h"

namespace hlx {

class PacketDecoderSet;
struct ProtocolClient;

// The server's plain sub-interface open: interface, parent component and a
// type byte. Requests come from a process-wide pool of 128 (a full pool
// hands out heap ones).
struct SubInterfaceRequest : SubInterface {
  bool fromScript = false;
};
using SubInterfaceRequestPool = FixedPool<SubInterfaceRequest, 128>;

// A sub-interface that follows a world target. The host is the one of the
// packet that opened it; it outlives the interface manager's pass that asks.
struct TargetedSubInterface final : SubInterface {
  SubInterfaceTarget target;
  InterfacePacketHost* host = nullptr;
  bool KeepOpen() override { return host == nullptr || host->TargetExists(target); }
};

void RegisterSubInterfacePackets(PacketDecoderSet& set, ProtocolClient& client);

}  // namespace hlx
