// The link from sockets to the ping service.
//
// Sockets report their peers to the ping service and read the peers' round
// trip times from it, always under the one global ping mutex; the service
// takes its own mutexes after that one. The ping service installs its query
// function here when it is built; until then no peer has a known time and
// every query answers -1 (unknown). Nothing here owns the service.
#pragma once

#include <cstdint>
#include <mutex>

namespace hlx {

class IpAddress;

enum class PeerPingQuery {
    Register,  // a socket connected: create the service on first use, queue a ping when none is known
    Lookup,    // the last result: milliseconds, -1 when unknown or failed
    Request,   // as Lookup, and an unknown or unmeasured peer is requested from the service
};

// Answers milliseconds or -1. Called with PingGlobalMutex held.
using PeerPingFunction = int32_t (*)(PeerPingQuery query, const IpAddress& peer);

std::mutex& PingGlobalMutex();

// Takes PingGlobalMutex itself; null removes the function.
void SetPeerPingFunction(PeerPingFunction function);

// The caller holds PingGlobalMutex.
int32_t QueryPeerPing(PeerPingQuery query, const IpAddress& peer);

}  // namespace hlx
