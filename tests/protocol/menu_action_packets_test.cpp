// The client packets of the mini-menu's world actions, byte for byte: every
// layout with distinct values in every field, and every payload exactly the
// size the client packet table gives its opcode.
#include <gtest/gtest.h>

#include <vector>

#include "interface/menu/MenuActionPackets.h"
#include "protocol/PacketTables.h"

namespace hlx {
namespace {

TEST(MenuActionPacketBytes, EveryLayoutByteForByte) {
  MenuPacketFields f;
  f.subject = 0x01020304;
  f.tileX = 0x0C35;
  f.tileY = 0x0A12;
  f.targetUid = 0x01020304;
  f.targetSlot = 0x0506;
  f.targetItem = 0x0708;
  f.localIndex = 0x0B0C;
  struct Case {
    int32_t code;
    int32_t opcode;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {59, 58, {0x88, 0x07, 0x86, 0x05, 0x0C, 0xB5, 0x03, 0x04, 0x01, 0x02, 0x0A, 0x12}},
      {60, 63, {0x35, 0x0C, 0x0A, 0x92}},
      {2, 101, {0x92, 0x0A, 0x35, 0x0C, 1, 2, 3, 4, 0x05, 0x06, 0x07, 0x88, 1, 2, 3, 4, 0x80}},
      {3, 92, {1, 2, 3, 4, 0x80, 0x92, 0x0A, 0xB5, 0x0C}},
      {1002, 10, {1, 2, 3, 4, 0x80, 0x92, 0x0A, 0xB5, 0x0C}},
      {8, 76, {4, 3, 2, 1, 0x05, 0x86, 0x07, 0x88, 0x03, 0x84, 0x00}},
      {9, 11, {0x03, 0x84, 0x00}},
      {3003, 45, {0x03, 0x84, 0x00}},
      {15, 122, {0x00, 3, 4, 1, 2, 0x03, 0x04, 0x07, 0x88, 0x05, 0x86}},
      {16, 122, {0x00, 3, 4, 1, 2, 0x0B, 0x0C, 0x07, 0x88, 0x05, 0x86}},
      {44, 3, {0x80, 0x04, 0x03}},
      {2053, 66, {0x80, 0x04, 0x03}},
      {17, 30, {0x07, 0x08, 0x00, 0x03, 0x04, 0x0C, 0xB5, 0x05, 0x06, 1, 2, 3, 4, 0x12, 0x0A}},
      {18, 69, {0x03, 0x84, 0x80, 0x12, 0x0A, 0xB5, 0x0C}},
      {1004, 32, {0x03, 0x84, 0x80, 0x12, 0x0A, 0xB5, 0x0C}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuActionOpcode(c.code, f.subject), c.opcode) << c.code;
    EXPECT_EQ(MenuActionPayload(c.code, f), c.bytes) << c.code;
    EXPECT_EQ(ClientPacket(c.opcode).size, static_cast<int32_t>(c.bytes.size())) << c.code;
  }
  // Walks: 14 from the scene, 120 from the minimap.
  f.subject = 0;
  EXPECT_EQ(MenuActionOpcode(23, 0), 14);
  EXPECT_EQ(MenuActionPayload(23, f), (std::vector<uint8_t>{0, 0x0C, 0xB5, 0x12, 0x0A}));
  EXPECT_EQ(ClientPacket(14).size, 5);
  f.subject = 1;
  EXPECT_EQ(MenuActionPayload(23, f).size(), 18u);
  EXPECT_EQ(ClientPacket(120).size, 18);
  // The modifier flag and the open menu in each kind's flag byte.
  f.subject = 0x01020304;
  f.flag = true;
  f.open = true;
  EXPECT_EQ(MenuActionPayload(17, f)[2], 0xFD) << "(1 | 2) negated";
  EXPECT_EQ(MenuActionPayload(18, f)[2], 0x83) << "(1 | 2) + 128";
  EXPECT_EQ(MenuActionPayload(3, f)[4], 0x7F);
  EXPECT_EQ(MenuActionPayload(2, f)[16], 0x7F);
}

}  // namespace
}  // namespace hlx
