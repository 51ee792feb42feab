// The world list's pings: each world's host is resolved by the list's host
// resolver and its addresses measured by the list's ping service, both on
// their own threads; this step, run by the tick on the login screens, only
// reads their tables and never waits for a lookup or a measurement.
#include <algorithm>
#include <string>

#include "net/HostResolver.h"
#include "net/PingService.h"
#include "protocol/WorldList.h"
#include "protocol/WorldPings.h"

namespace hlx {

namespace {

constexpr int32_t kPingCapMs = 1000;

}  // namespace

void WorldList::StopPings() {
  // The resolver's and the ping service's destructors stop and join their threads.
  if (hostResolver) hostResolver->Stop();
  if (pingService) pingService->Stop();
  hostResolver.reset();
  pingService.reset();
}

void UpdateWorldPings(WorldList& list) {
  if (!list.hostResolver) list.hostResolver = HostResolver::Create();
  if (!list.pingService) list.pingService = PingService::Create(PingService::kDefaultTimeoutMs);
  for (auto& [id, entry] : list.worlds) {
    HostRecord record;
    // The record is copied out: the resolver's lock is released before any of the ping service's.
    if (!list.hostResolver->Lookup(std::string(entry.host.View()), record)) continue;
    if (record.failed || record.addresses.empty()) continue;
    for (const IpAddress& address : record.addresses) {
      PingResult result;
      if (list.pingService->Lookup(address, result)) {
        entry.ping = result.failed ? -1 : std::min(result.milliseconds, kPingCapMs);
        break;
      }
      entry.ping = -1;  // requested; the next address may have a result already
    }
  }
  list.pingService->Rearm(false);
}

}  // namespace hlx
