// Decoders of the world list fragment (194), the lobby server (170) and the
// world switch (179). Each reads its whole payload before it changes the list.
#include <chrono>

#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolHost.h"

namespace hlx {
namespace {

// The steady clock does not jump when the system time is set; its values are good for differences,
// not as dates.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void RegisterWorldListPackets(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  set.SetHandler(194, [c](ByteBuffer& payload, int32_t size, IsaacRandom*) -> const PacketStatus& {
    const bool last = payload.ReadUInt8() == 1;
    if (payload.Failed()) return PacketStatus::Failed;
    // The size covers the flag byte, so the fragment itself is one byte shorter.
    const uint64_t rest = static_cast<uint64_t>(size) - 1;
    const bool ok = c->worldList.AddFragment(last, payload.Data() + payload.Position(), rest, MonotonicMs());
    // AddFragment takes a raw pointer and does not move the reader, so the position is advanced by
    // hand, by the whole fragment even when the list had no room for all of it.
    payload.SetPosition(payload.Position() + rest);
    return ok ? PacketStatus::Handled : PacketStatus::Failed;
  });
  // The host text comes before the world id here, while packet 179 sends the id first.
  set.SetHandler(170, [c](ByteBuffer& payload, int32_t, IsaacRandom*) -> const PacketStatus& {
    String host;
    payload.ReadGameString(host);
    const uint16_t worldId = payload.ReadUInt16();
    const uint16_t portA = payload.ReadUInt16();
    const uint16_t portB = payload.ReadUInt16();
    if (payload.Failed()) return PacketStatus::Failed;
    c->worldList.SetLobbyServer(worldId, host, portA, portB);
    return PacketStatus::Handled;
  });
  set.SetHandler(179, [c](ByteBuffer& payload, int32_t, IsaacRandom*) -> const PacketStatus& {
    const uint16_t worldId = payload.ReadUInt16();
    String host;
    payload.ReadGameString(host);
    const uint16_t portA = payload.ReadUInt16();
    const uint16_t portB = payload.ReadUInt16();
    const bool flag = payload.ReadUInt8() == 1;
    // Tested before SwitchWorld, so a short payload leaves both the records and the client state
    // as they were.
    if (payload.Failed()) return PacketStatus::Failed;
    c->worldList.SwitchWorld(worldId, host, portA, portB, flag);
    // A client already changing world is not put into that state again; the records above are
    // still updated.
    if (c->host.CurrentClientState() != ClientStates::kChangingWorld) {
      c->host.SetClientState(ClientStates::kChangingWorld);
    }
    return PacketStatus::Handled;
  });
}

}  // namespace hlx
