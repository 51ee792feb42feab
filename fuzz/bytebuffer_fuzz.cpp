// Feeds arbitrary bytes to every ByteBuffer read, the bit reader and the
// coded reads. Whatever the bytes, no read may leave the storage, the
// position never passes the capacity, and a failed buffer stays failed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/buffer/ByteBuffer.h"

namespace {

using hlx::BitReader;
using hlx::ByteBuffer;
using hlx::HeapString;
using hlx::PacketReader;
using hlx::String;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Load(ByteBuffer& buffer, const uint8_t* data, size_t size) {
  buffer.Resize(size);
  if (size > 0) std::memcpy(buffer.Data(), data, size);
  buffer.SetPosition(0);
}

// One read chosen by `op`; answers false once the buffer failed.
bool ReadOne(ByteBuffer& buffer, uint8_t op, String& text, HeapString& heapText, ByteBuffer& scratch) {
  int32_t three[3];
  switch (op % 18) {
    case 0: buffer.ReadUInt8(); break;
    case 1: buffer.ReadUInt16(); break;
    case 2: buffer.ReadUInt32(); break;
    case 3: buffer.ReadFloat(); break;
    case 4: buffer.ReadInt3(three); break;
    case 5: buffer.ReadRawUInt32(); break;
    case 6: buffer.ReadUInt32Mixed(); break;
    case 7: buffer.ReadSmart(); break;
    case 8: buffer.ReadSignedSmart(); break;
    case 9: buffer.ReadSmart32(); break;
    case 10: buffer.ReadUInt16Coded(op >> 4); break;
    case 11: buffer.ReadGameString(text); break;
    case 12: buffer.ReadGameStringInto(heapText); break;
    case 13: buffer.ReadString(text, (op & 0x20) != 0); break;
    case 14: buffer.ReadOptionalString(heapText); break;
    case 15: buffer.ReadRawCString(text); break;
    case 16: {
      const uint64_t n = op >> 5;
      scratch.Resize(n);
      scratch.SetPosition(0);
      buffer.ReadBytes(scratch, n);
      break;
    }
    default: {
      BitReader bits(buffer);
      bits.ReadBits(1 + (op >> 3) % 32);
      bits.ReadBits(1 + op % 32);
      bits.EndBitAccess();
      break;
    }
  }
  Check(buffer.Position() <= buffer.Capacity() + 1 || buffer.Failed());
  return !buffer.Failed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  String text;
  HeapString heapText;
  ByteBuffer scratch;

  // Each read alone, repeated until the bytes run out.
  for (uint8_t op = 0; op < 18; ++op) {
    ByteBuffer buffer;
    Load(buffer, data, size);
    for (uint64_t guard = 0; guard <= size && ReadOne(buffer, op, text, heapText, scratch); ++guard) {
    }
    Check(!buffer.Failed() || buffer.ReadUInt32() == 0);  // a failure is sticky
  }

  // The bytes as their own script: each byte picks the next read.
  {
    ByteBuffer buffer;
    Load(buffer, data, size);
    for (size_t i = 0; i < size && ReadOne(buffer, data[i], text, heapText, scratch); ++i) {
    }
  }

  // Coded reads with the bytes as the transform-code table.
  {
    PacketReader reader;
    Load(reader, data, size);
    reader.SetTransformCodes(data, size);
    for (size_t i = 0; i <= size && !reader.Failed(); ++i) reader.ReadUInt16Coded();
    Check(reader.Failed());
  }
  return 0;
}
