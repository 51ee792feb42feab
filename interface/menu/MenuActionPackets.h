// The client packets of the mini-menu's world and tile actions: for each
// action code its client opcode and the fixed-size payload built from the
// chosen entry, the selection and the modifier flag, byte by byte in the
// packet's own field encodings (byte add/sub/neg, BE16/LE16 with or
// without add, BE32, LE32, ME32).
//
// Pure functions of their inputs; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

struct MenuPacketFields {
  int32_t subject = 0;  // the entry's second argument: target id or index; 0/1 for walks
  int32_t tileX = 0, tileY = 0;
  bool flag = false;    // bit 2 of the modifier flags
  bool open = false;    // the menu's open byte
  int32_t targetUid = -1, targetSlot = -1, targetItem = -1;  // the selection
  int32_t localIndex = -1;
  int32_t localX = 0, localY = 0;  // the local player's scene position (walks on the minimap)
};

// The opcode an action sends (walks: 14, or 120 for subject 1); -1 for an
// action without a world packet.
int32_t MenuActionOpcode(int32_t code, int32_t subject);
// The payload; empty for an action without a world packet.
std::vector<uint8_t> MenuActionPayload(int32_t code, const MenuPacketFields& fields);

}  // namespace hlx
