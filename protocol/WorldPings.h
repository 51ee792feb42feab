// UpdateWorldPings: one step of the world list's pings (see WorldPings.cpp).
// Creates the list's host resolver and ping service on first use; sets each
// world's ping from their tables (-1 unknown or failed, capped at 1000 ms)
// and re-arms the measurements once a round has finished. Main thread only.
#pragma once

namespace hlx {

class WorldList;

void UpdateWorldPings(WorldList& list);

}  // namespace hlx
