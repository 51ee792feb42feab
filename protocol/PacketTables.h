// Packet tables: the size of every server, zone and client packet and of the
// login packets, and the three results a server-packet handler answers.
//
// Every table is constant data, complete before main runs and never changed:
// a descriptor holds an opcode and a size code (0 or more: that many payload
// bytes; -1: a one-byte length precedes the payload; -2: a two-byte
// big-endian length). The handlers are not stored here: each
// PacketDecoderSet keeps its own handler per opcode, so two decoder sets
// never share or overwrite each other's closures.
//
// Bounds: lookups by opcode answer null outside the table (server opcodes
// above 194, zone sub-opcodes above 14, login opcodes not in the table).
// Any thread may read the tables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "net/OutgoingPacketPool.h"

namespace hlx {

class ByteBuffer;
class IsaacRandom;

// A handler's answer. The three instances are shared for the whole run and
// compared by code.
struct PacketStatus {
  int32_t code = 0;
  const char* message = "";

  static const PacketStatus Handled;  // 0: consumed
  static const PacketStatus Retry;    // 1: keep the packet and offer it again later
  static const PacketStatus Failed;   // 3: consumed, its content refused
};

// payload: a buffer of exactly the payload's bytes, position 0; size: the
// payload length; cipher: the connection's incoming cipher (null until a
// login keys it).
using PacketHandler = std::function<const PacketStatus&(ByteBuffer& payload, int32_t size, IsaacRandom* cipher)>;

struct PacketDescriptor {
  int32_t opcode = 0;
  int32_t size = 0;
};

inline constexpr int32_t kServerPacketCount = 195;
inline constexpr int32_t kZonePacketCount = 15;
inline constexpr int32_t kClientPacketCount = 124;
inline constexpr int32_t kLoginPacketCount = 12;
inline constexpr int32_t kUnhandledServerOpcode = 44;  // the one server opcode without a handler

using ServerPacketTable = std::array<PacketDescriptor, kServerPacketCount>;
using ZonePacketTable = std::array<PacketDescriptor, kZonePacketCount>;
using ClientPacketTable = std::array<ClientPacketDescriptor, kClientPacketCount>;
using LoginPacketTable = std::array<ClientPacketDescriptor, kLoginPacketCount>;

const ServerPacketTable& GetServerPacketTable();
const ZonePacketTable& GetZonePacketTable();
const ClientPacketTable& GetClientPacketTable();
// In insertion order: 14, 15, 16, 19, 23, 24, 26, 27, 28, 29, 30, 31.
const LoginPacketTable& GetLoginPacketTable();

const PacketDescriptor* FindServerPacket(int32_t opcode);
const PacketDescriptor* FindZonePacket(int32_t subOpcode);
const ClientPacketDescriptor* FindClientPacket(int32_t opcode);
const ClientPacketDescriptor* FindLoginPacket(int32_t opcode);

// The client packet of an opcode, for senders (the opcode must be 0-123).
const ClientPacketDescriptor& ClientPacket(int32_t opcode);

}  // namespace hlx
