// Registrars and shared steps of the world packets: the entity updates and
// single-actor packets, and the zone packets (zone base and batch, zone
// clear, ground items, location changes, projectiles, tile spot effects,
// tile sounds and tile texts). The decoders change the EntityWorld of the
// ProtocolClient and the scene tables connected to it. Main thread only.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"
#include "protocol/EntityWorld.h"

namespace hlx {

class PacketDecoderSet;
struct ProtocolClient;

void RegisterEntityPackets(PacketDecoderSet& set, ProtocolClient& client);
void RegisterZonePackets(PacketDecoderSet& set, ProtocolClient& client);

// Starts a spot effect on a tile centre, or with id -1 removes the effects
// placed exactly there; keeps at most the history bound of recorded spawns.
void SpawnTileEffect(EntityWorld& world, int32_t id, int32_t level, int32_t tileX, int32_t tileZ, int32_t height,
                     float rotation, int32_t delay, bool record);

// The shape-and-rotation byte b and, when its bit 7 is set, the fine
// transform that follows it; false when the buffer ran short.
bool DecodePlacementTransform(PlacementTransform& transform, uint8_t b, ByteBuffer& in);

}  // namespace hlx
