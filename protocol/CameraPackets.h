// Decoders of the server's camera packets: the scripted camera target, the
// eye moved to a tile, the focus pointed at a tile, the two view angles, the
// two resets and the switch to the server-controlled (cutscene) view.
//
// Positions arrive as tile offsets from the map area's base (the region
// packets set it) and become fine units, 512 per tile, at the tile's centre.
// The camera system is reached through a getter each time, so a packet that
// arrives after it is gone (or before it exists) changes nothing of it; the
// eye, focus and cutscene packets then ask to be offered again. Every payload
// is read whole before anything acts; a short one is dropped whole.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace hlx {

class CameraSystem;
struct ChangeMarks;
struct EntityWorld;
class PacketDecoderSet;
struct ProtocolClient;

// The scripted camera target as the last target packet set it.
struct CameraTargetRecord {
  bool set = false;
  int32_t ax = 0, ay = 0, mode = 0, value = 0, bx = 0, by = 0, last = 0;
};

struct CameraPacketHost {
  std::function<CameraSystem*()> cameras;
  // The game settings' camera-return flag byte (the plain reset uses it).
  std::function<bool()> resetFlag;
  // Where the target packet records its values (optional).
  CameraTargetRecord* target = nullptr;
};

void RegisterCameraPackets(PacketDecoderSet& set, ProtocolClient& client, CameraPacketHost host);

// The server's camera control packet: the cutscene camera's enabled flag,
// its focus and eye types, its motion and view parameters, its keyed
// effects and the focus's and eye's own parameters. The points it gives are
// kept on the map area `world` holds when the packet arrives (the world
// outlives the decoder set). RegisterCameraPackets registers it too, with
// the game state's change marks, where a packet applied whole marks its
// receipt stamp (null: no stamp).
void RegisterCameraControlPacket(PacketDecoderSet& set, std::function<CameraSystem*()> cameras,
                                 const EntityWorld& world, ChangeMarks* marks = nullptr);

}  // namespace hlx
