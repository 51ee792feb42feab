/*
 * Turns a menu action code into the opcode and payload bytes of the packet that reports it.
 * MenuActionOpcode and MenuActionPayload are called separately with the same code and share no
 * state, so a code's two entries must be changed together. Both handle the codes with a layout of
 * their own first and leave the rest to SlotOpcode, whose codes fall into four shared layouts. An
 * unknown code gives opcode -1 and an empty payload. Field order and byte form differ from packet
 * to packet and are part of the wire format.
 */
#include "interface/menu/MenuActionPackets.h"

#include "core/buffer/ByteBuffer.h"

namespace hlx {
namespace {

// The field encodings of the menu packets over the shared byte buffer; the
// added, subtracted and negated byte forms are the wire's own and live here
// only. Every payload fits kMaxPayload bytes.
class Writer {
 public:
  // The longest payload is code 23 with subject 1, at 18 bytes.
  static constexpr uint64_t kMaxPayload = 32;
  Writer() {
    buffer_.Resize(kMaxPayload);
    buffer_.SetPosition(0);
  }
  void Byte(int32_t v) { buffer_.WriteUInt8(static_cast<uint32_t>(v)); }
  void ByteAdd(int32_t v) { Byte(v + 128); }
  void ByteSub(int32_t v) { Byte(128 - v); }
  void ByteNeg(int32_t v) { Byte(-v); }
  void Be16(int32_t v) { buffer_.WriteUInt16(static_cast<uint32_t>(v)); }
  void Le16(int32_t v) { Byte(v); Byte(v >> 8); }
  // The 128 goes to the low byte alone and never carries into the high one: 0x1234 is written as
  // 12 B4, and by Le16Add as B4 12.
  void Be16Add(int32_t v) { Byte(v >> 8); Byte(v + 128); }
  void Le16Add(int32_t v) { Byte(v + 128); Byte(v >> 8); }
  void Be32(int32_t v) { buffer_.WriteUInt32(static_cast<uint32_t>(v)); }
  void Le32(int32_t v) { buffer_.WriteUInt32LE(static_cast<uint32_t>(v)); }
  // Middle-endian order: 0x11223344 is written as 33 44 11 22.
  void Me32(int32_t v) { Byte(v >> 8); Byte(v); Byte(v >> 24); Byte(v >> 16); }
  // The position is the count of bytes written, so the unused rest of the buffer stays out of the
  // payload.
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(buffer_.Data(), buffer_.Data() + buffer_.Position()); }

 private:
  ByteBuffer buffer_;
};

// Codes 2000 above a base code share its opcode, as 9 and 2009 do; -1 marks a code without one.
int32_t SlotOpcode(int32_t code) {
  switch (code) {
    case 3: return 92;
    case 4: return 70;
    case 5: return 5;
    case 6: return 108;
    case 1001: return 18;
    case 1002: return 10;
    case 9: case 2009: return 11;
    case 10: case 2010: return 109;
    case 11: case 2011: return 33;
    case 12: case 2012: return 97;
    case 13: case 2013: return 64;
    case 1003: case 3003: return 45;
    case 18: return 69;
    case 19: return 25;
    case 20: return 61;
    case 21: return 27;
    case 22: return 38;
    case 1004: return 32;
    default: break;
  }
  static constexpr int32_t kPlayerOpcodes[10] = {3, 121, 35, 48, 100, 117, 51, 84, 56, 66};
  if (code >= 44 && code <= 53) return kPlayerOpcodes[code - 44];
  // Code 2050 takes index 6, opcode 51, the same as code 50.
  if (code >= 2044 && code <= 2053) return kPlayerOpcodes[code - 2044];
  return -1;
}

}  // namespace

int32_t MenuActionOpcode(int32_t code, int32_t subject) {
  switch (code) {
    case 23: return subject == 1 ? 120 : subject == 0 ? 14 : -1;
    case 59: return 58;
    case 60: return 63;
    case 2: return 101;
    case 8: return 76;
    case 15: case 16: return 122;
    case 17: return 30;
    default: return SlotOpcode(code);
  }
}

std::vector<uint8_t> MenuActionPayload(int32_t code, const MenuPacketFields& f) {
  Writer w;
  const int32_t flag = f.flag ? 1 : 0;
  const int32_t open = f.open ? 1 : 0;
  switch (code) {
    case 23:
      // Mirrors the -1 that MenuActionOpcode gives for these subjects.
      if (f.subject != 0 && f.subject != 1) return {};
      w.Byte(flag);
      w.Be16Add(f.tileX);
      w.Le16(f.tileY);
      // Subject 0 ends here with 5 bytes; subject 1 has another opcode and a longer body.
      if (f.subject == 1) {
        w.Byte(255);
        w.Byte(255);
        w.Be16(0);
        for (int32_t b : {57, 0, 0, 89}) w.Byte(b);
        w.Be16(f.localX);
        w.Be16(f.localY);
        w.Byte(63);
      }
      return w.Bytes();
    case 59:
      w.Le16Add(f.targetItem);
      w.Le16Add(f.targetSlot);
      w.Be16Add(f.tileX);
      w.Me32(f.targetUid);
      w.Be16(f.tileY);
      return w.Bytes();
    case 60:
      w.Le16(f.tileX);
      w.Be16Add(f.tileY);
      return w.Bytes();
    case 2:
      w.Le16Add(f.tileY);
      w.Le16(f.tileX);
      w.Be32(f.subject);
      w.Be16(f.targetSlot);
      w.Be16Add(f.targetItem);
      w.Be32(f.targetUid);
      w.ByteSub(flag);
      return w.Bytes();
    case 8:
      w.Le32(f.targetUid);
      w.Be16Add(f.targetSlot);
      w.Be16Add(f.targetItem);
      w.Be16Add(f.subject);
      w.ByteNeg(flag);
      return w.Bytes();
    case 15:
    case 16:
      w.ByteNeg(flag);
      w.Me32(f.targetUid);
      // Both codes share opcode 122 and this layout; they differ only in which index is sent.
      w.Be16(code == 16 ? f.localIndex : f.subject);
      w.Be16Add(f.targetItem);
      w.Be16Add(f.targetSlot);
      return w.Bytes();
    case 17:
      w.Be16(f.targetItem);
      // The shift binds before the or: flag is bit 0 and open bit 1, so both set give 3, sent
      // negated as 253.
      w.ByteNeg(flag | open << 1);
      w.Be16(f.subject);
      w.Be16Add(f.tileX);
      w.Be16(f.targetSlot);
      w.Be32(f.targetUid);
      w.Le16(f.tileY);
      return w.Bytes();
    default:
      break;
  }
  const int32_t opcode = SlotOpcode(code);
  // Keeps unknown codes out of the final else below, which therefore serves just 44 to 53 and 2044
  // to 2053.
  if (opcode < 0) return {};
  if (code == 3 || code == 4 || code == 5 || code == 6 || code == 1001 || code == 1002) {
    w.Be32(f.subject);
    w.ByteSub(flag);
    w.Le16Add(f.tileY);
    w.Le16Add(f.tileX);
  } else if ((code >= 9 && code <= 13) || code == 1003 || (code >= 2009 && code <= 2013) || code == 3003) {
    w.Be16Add(f.subject);
    w.Byte(flag);
  } else if ((code >= 18 && code <= 22) || code == 1004) {
    w.Be16Add(f.subject);
    w.ByteAdd(flag | open << 1);
    w.Le16(f.tileY);
    w.Le16Add(f.tileX);
  } else {
    w.ByteAdd(flag);
    w.Le16(f.subject);
  }
  return w.Bytes();
}

}  // namespace hlx
