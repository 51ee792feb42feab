// Decoders of the small packets that store one value each: five values of
// the local player and the four lobby status values. None acts by itself;
// scripts, the chat decoders, the mini-menu and the entity update read them.
#include <algorithm>
#include <initializer_list>

#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"

namespace hlx {
namespace {

// Reads the payload whole, then stores it through the local player when one exists.
template <class Store>
PacketHandler LocalPlayerValue(ProtocolClient* client, Store store) {
  return [client, store](ByteBuffer& payload, int32_t, IsaacRandom*) -> const PacketStatus& {
    uint8_t bytes[4] = {};
    const uint64_t count = std::min<uint64_t>(payload.Capacity(), 4);
    for (uint64_t i = 0; i < count; ++i) bytes[i] = payload.ReadUInt8();
    if (payload.Failed()) return PacketStatus::Failed;
    if (client->localPlayer) store(*client->localPlayer, bytes);
    return PacketStatus::Handled;
  };
}

PacketHandler LobbyStatusValue(ProtocolClient* client, int32_t index, std::initializer_list<int32_t> allowed,
                               bool clearsText) {
  std::vector<int32_t> codes(allowed);
  return [client, index, codes, clearsText](ByteBuffer& payload, int32_t, IsaacRandom*) -> const PacketStatus& {
    const int32_t value = payload.ReadUInt8();
    if (payload.Failed()) return PacketStatus::Failed;
    LobbyStatus& status = client->lobbyStatus;
    status.values[index] = std::find(codes.begin(), codes.end(), value) != codes.end() ? value : 3;
    if (clearsText) status.statusText = String();
    return PacketStatus::Handled;
  };
}

}  // namespace

void RegisterLocalPlayerPackets(PacketDecoderSet& set, ProtocolClient& client) {
  set.SetHandler(112, LocalPlayerValue(&client, [](LocalPlayer& player, const uint8_t* b) {
    player.value112 = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  }));
  // The bytes stand in the order 0, 2, 1.
  set.SetHandler(144, LocalPlayerValue(&client, [](LocalPlayer& player, const uint8_t* b) {
    player.value144 = (b[0] << 16) | (b[2] << 8) | b[1];
  }));
  set.SetHandler(148, LocalPlayerValue(&client, [](LocalPlayer& player, const uint8_t* b) {
    int32_t value = (b[0] << 16) | (b[1] << 8) | b[2];
    if (value > 8388607) value -= 16777216;
    player.value148 = value;
    player.flag148 = b[3] == 1;
  }));
  set.SetHandler(176, LocalPlayerValue(&client, [](LocalPlayer& player, const uint8_t* b) { player.value176 = b[0]; }));
  set.SetHandler(182, LocalPlayerValue(&client, [](LocalPlayer& player, const uint8_t* b) {
    player.value182 = (128 - b[0]) & 0xFF;
  }));
}

void RegisterLobbyStatusPackets(PacketDecoderSet& set, ProtocolClient& client) {
  set.SetHandler(129, LobbyStatusValue(&client, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21, 30, 31, 32, 33, 34, 38}, false));
  set.SetHandler(156, LobbyStatusValue(&client, 1, {2, 3, 20, 21}, false));
  set.SetHandler(163, LobbyStatusValue(&client, 2, {2, 3, 4, 5, 6, 7, 8}, false));
  set.SetHandler(193, LobbyStatusValue(&client, 3, {2, 3, 4}, true));
}

void RegisterIgnoredPackets(PacketDecoderSet& set) {
  // These packets carry nothing the client uses: consumed by their size.
  for (int32_t opcode : {139, 150, 161, 192}) {
    set.SetHandler(opcode, [](ByteBuffer&, int32_t, IsaacRandom*) -> const PacketStatus& { return PacketStatus::Handled; });
  }
}

}  // namespace hlx
