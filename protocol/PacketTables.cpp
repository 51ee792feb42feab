/*
 * Turns three hand-ordered arrays of size codes into opcode-indexed descriptor tables during
 * compilation, and writes the sparse login table out by hand. The Find functions hand out pointers
 * into these tables, so a returned pointer stays valid for the whole run. Server, zone and client
 * lookups index directly after a range check, while the login lookup has to search because its
 * opcodes have gaps.
 */
#include "protocol/PacketTables.h"

namespace hlx {

const PacketStatus PacketStatus::Handled{0, ""};
const PacketStatus PacketStatus::Retry{1, ""};
const PacketStatus PacketStatus::Failed{3, ""};

namespace {

// The position in the list is the opcode: opcode 0 carries 1 byte, opcode 1 a two-byte length and
// opcode 2 exactly 8 bytes. Inserting or removing a value shifts the size of every later opcode,
// and a list that comes out short still compiles, with zeros at its end, so change values in
// place.
constexpr int32_t kServerSizes[kServerPacketCount] = {
    1,  -2, 8,  0,  6,  6,  7,  -2, 1,  -2, 5,  3,  5,  1,  21, 10, -2, 20, -2, 6,  3,  -1, 8,  19, 3,
    10, -1, 8,  3,  -1, -1, -2, 10, 19, -2, 32, -2, -1, 2,  -1, 6,  6,  12, 1,  -2, 4,  3,  -1, -2, 0,
    4,  12, 0,  10, 25, 23, 8,  -2, 8,  6,  10, 0,  -1, 7,  10, -1, 6,  3,  3,  0,  -1, -1, -2, 8,  1,
    0,  11, 8,  10, -2, -2, -1, 2,  -2, -1, -2, -2, 4,  -2, -1, 28, 0,  -2, 7,  -1, 10, -1, 25, -2, 5,
    10, 0,  10, -1, 14, 5,  -2, 0,  5,  8,  -1, 1,  4,  3,  11, 25, -2, 4,  29, -2, 2,  8,  4,  6,  2,
    6,  6,  10, 4,  1,  -1, 12, 8,  2,  6,  -1, 0,  9,  -1, -2, -2, 9,  5,  21, 3,  1,  5,  -1, 4,  3,
    -2, -2, -1, 8,  -2, 1,  1,  5,  2,  2,  2,  2,  -2, 1,  -2, 5,  3,  4,  -2, 5,  -1, 3,  4,  -1, -2,
    0,  1,  -2, 0,  -1, 2,  -2, 1,  0,  3,  1,  9,  4,  1,  6,  6,  4,  0,  1,  -2};

constexpr int32_t kZoneSizes[kZonePacketCount] = {10, -1, 7, 21, 5, 3, 11, 7, 20, -1, -1, 11, 7, 2, 5};

constexpr int32_t kClientSizes[kClientPacketCount] = {
    -1, -1, 4,  3,  0,  9,  -1, 5,  -1, 6,  9,  3,  9,  16, 5,  0,  -1, -1, 9,  4,  8,  16, 4,  -1, -2,
    7,  8,  7,  -2, -2, 15, 4,  7,  3,  1,  3,  7,  -2, 7,  -1, 1,  -2, 0,  -1, 0,  3,  8,  4,  3,  18,
    8,  3,  8,  -1, 4,  8,  3,  -1, 12, 4,  -1, 7,  -1, 4,  3,  1,  3,  -1, 4,  7,  9,  -2, -1, -1, -2,
    8,  11, 3,  -2, -1, -1, 8,  2,  1,  3,  15, -1, -1, -2, -2, 9,  -1, 9,  2,  -1, 2,  -1, 3,  6,  4,
    3,  17, 8,  -1, 4,  -1, 1,  1,  9,  3,  6,  -2, -1, -2, 8,  1,  -1, 3,  -1, 0,  18, 3,  11, 0};

template <class Table, int32_t N>
constexpr Table Build(const int32_t (&sizes)[N]) {
  Table table{};
  // Pairs each index with its size code, so kZoneSizes[3] = 21 becomes the descriptor {3, 21}.
  for (int32_t i = 0; i < N; ++i) table[i] = {i, sizes[i]};
  return table;
}

// Constant-initialised: complete before any code runs.
constexpr ServerPacketTable kServerTable = Build<ServerPacketTable>(kServerSizes);
constexpr ZonePacketTable kZoneTable = Build<ZonePacketTable>(kZoneSizes);
constexpr ClientPacketTable kClientTable = Build<ClientPacketTable>(kClientSizes);
constexpr LoginPacketTable kLoginTable = {{{14, 0},
                                           {15, -1},
                                           {16, -2},
                                           {19, -2},
                                           {23, 4},
                                           {24, -1},
                                           {26, 0},
                                           {27, 0},
                                           {28, -2},
                                           {29, -2},
                                           {30, -2},
                                           {31, 4}}};

}  // namespace

const ServerPacketTable& GetServerPacketTable() { return kServerTable; }
const ZonePacketTable& GetZonePacketTable() { return kZoneTable; }
const ClientPacketTable& GetClientPacketTable() { return kClientTable; }
const LoginPacketTable& GetLoginPacketTable() { return kLoginTable; }

const PacketDescriptor* FindServerPacket(int32_t opcode) {
  return opcode >= 0 && opcode < kServerPacketCount ? &kServerTable[opcode] : nullptr;
}

const PacketDescriptor* FindZonePacket(int32_t subOpcode) {
  return subOpcode >= 0 && subOpcode < kZonePacketCount ? &kZoneTable[subOpcode] : nullptr;
}

const ClientPacketDescriptor* FindClientPacket(int32_t opcode) {
  return opcode >= 0 && opcode < kClientPacketCount ? &kClientTable[opcode] : nullptr;
}

const ClientPacketDescriptor* FindLoginPacket(int32_t opcode) {
  // Positions are not opcodes here: opcode 14 sits at index 0 and 19 at index 3, so entries are
  // compared one by one and 17, for instance, yields null.
  for (const ClientPacketDescriptor& entry : kLoginTable) {
    if (entry.opcode == opcode) return &entry;
  }
  return nullptr;
}

// Indexes without the range check of FindClientPacket, so a caller holding an unchecked opcode
// needs that one instead.
const ClientPacketDescriptor& ClientPacket(int32_t opcode) { return kClientTable[opcode]; }

}  // namespace hlx
