// The environment override packet: a 64-bit flags word, the wire field of
// every set bit from 0 to 44 in bit order, then the 16-bit transition time.
// Decoded whole into an EnvironmentOverride through the bounded reader (a
// short payload fails it) and handed to the world through the GameState's
// service host. Main thread only.
#pragma once

namespace hlx {

class ByteBuffer;
class PacketDecoderSet;
struct EnvironmentOverride;
struct ProtocolClient;

// False when the payload ran out.
bool DecodeEnvironmentOverride(ByteBuffer& payload, EnvironmentOverride& out);
void RegisterEnvironmentOverridePacket(PacketDecoderSet& set, ProtocolClient& client);

}  // namespace hlx
