// The tile path object packet: places, replaces or removes the path object
// of a slot -- a chain of map tiles walked one tile at a time (diagonally
// while both axes differ) from point to point, one node per tile at the
// tile's centre and its ground height.
//
// The object is kept in the GameState's ClientValues by slot. The ground
// heights come from the camera system's ground (the world's), reached
// through the service host; a node whose height is not known yet leaves the
// path incomplete. Without the local player the packet waits (Retry). A
// path stops growing at kMaxTilePathNodes nodes. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class CameraGround;
class PacketDecoderSet;
struct ProtocolClient;
struct TilePath;

// Rebuilds the nodes of a path from its points (tile x, tile z), with the
// ground heights where known.
void BuildTilePath(TilePath& path, const std::vector<std::pair<int32_t, int32_t>>& points, const CameraGround* ground);
void RegisterTilePathPacket(PacketDecoderSet& set, ProtocolClient& client);

}  // namespace hlx
