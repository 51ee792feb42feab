// The path packet: places, refills or removes the path marker of a slot -- a
// chain of map tiles walked one tile at a time (diagonally while both axes
// differ) from waypoint to waypoint, one bobbing model copy per tile.
//
// The packet hands the waypoints to the scene's path marker slots that the
// EntityWorld reaches (none connected: the packet is read and dropped). A
// placement waits (Retry) until the local player's entity and the scene
// are there; the marker stands on the local player's level. Main thread
// only.
#pragma once

namespace hlx {

class PacketDecoderSet;
struct ProtocolClient;

void RegisterTilePathPacket(PacketDecoderSet& set, ProtocolClient& client);

}  // namespace hlx
