// Registration of the public chat packet: a player near the local player
// speaks (see PublicChatPacket.cpp for the rules). Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class PacketDecoderSet;
struct ProtocolClient;

inline constexpr int32_t kPublicChatOpcode = 30;

void RegisterPublicChatPacket(PacketDecoderSet& set, ProtocolClient& client);

}  // namespace hlx
