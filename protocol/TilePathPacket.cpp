/*
 * The handler reads a slot and a model id, and a model id of -1 ends there by removing the slot's
 * marker, with no need of a player or scene. Otherwise it finds the local player's actor, reads
 * the waypoints and applies them in one call.
 */
#include "protocol/TilePathPacket.h"

#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/EntityTables.h"
#include "scene/markers/PathMarker.h"

namespace hlx {
namespace {

constexpr int32_t kTilePathOpcode = 79;

}  // namespace

void RegisterTilePathPacket(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  set.SetHandler(kTilePathOpcode, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    const int32_t slot = p.ReadUInt8();
    const int32_t modelId = p.ReadSmart32();
    if (p.Failed()) return PacketStatus::Failed;
    EntityWorld& w = c->entities;
    if (modelId == -1) {
      if (w.pathMarkers != nullptr) w.pathMarkers->Remove(slot);
      return PacketStatus::Handled;
    }
    // The marker stands on the local player's level under the scene's root.
    if (!w.Connected() || !c->localPlayer) return PacketStatus::Retry;
    const SharedRef<PlayerActor>& local = w.players->Find(c->localPlayer->playerIndex);
    if (!local) return PacketStatus::Retry;
    const int32_t count = p.ReadSignedSmart();
    const int32_t baseX = p.ReadUInt16();
    const int32_t baseZ = p.ReadUInt16();
    std::vector<PathWaypoint> waypoints;
    // A zero or negative count reads no waypoints, and the failure test ends a too large count as
    // soon as the payload runs out.
    for (int32_t i = 0; i < count && !p.Failed(); ++i) {
      // Signed offsets from the base, not from the previous waypoint: byte 254 is -2, so base 3200
      // gives 3198.
      const int32_t dx = static_cast<int8_t>(p.ReadUInt8());
      const int32_t dz = static_cast<int8_t>(p.ReadUInt8());
      waypoints.push_back(PathWaypoint{baseX + dx, baseZ + dz});
    }
    if (p.Failed()) return PacketStatus::Failed;
    if (w.pathMarkers != nullptr) w.pathMarkers->Apply(slot, modelId, waypoints, w.scene, local->level);
    return PacketStatus::Handled;
  });
}

}  // namespace hlx
