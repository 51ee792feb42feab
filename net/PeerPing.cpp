/*
 * Keeps one replaceable function pointer through which sockets reach the ping service. Setting it
 * takes the global mutex, while querying relies on the caller already holding it.
 */
#include "net/PeerPing.h"

namespace hlx {

namespace {

PeerPingFunction gPeerPingFunction = nullptr;  // guarded by PingGlobalMutex

}  // namespace

std::mutex& PingGlobalMutex() {
    static std::mutex mutex;
    return mutex;
}

void SetPeerPingFunction(PeerPingFunction function) {
    std::lock_guard<std::mutex> lock(PingGlobalMutex());
    gPeerPingFunction = function;
}

int32_t QueryPeerPing(PeerPingQuery query, const IpAddress& peer) {
    return gPeerPingFunction != nullptr ? gPeerPingFunction(query, peer) : -1;
}

}  // namespace hlx
