// Readers of the mixed-order fields the interface packets carry: 16-bit
// values in either byte order with one byte sent offset by 128, 32-bit
// values little-endian or in the two word-swapped orders, 24-bit values and
// the offset and negated single bytes.
//
// Every read goes through the bounded ByteBuffer reader: a read past the
// payload fails the buffer and answers 0, so a decoder reads its fields and
// checks Failed() once. Stateless; any thread, on a buffer it owns.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"
#include "protocol/ProtocolReaders.h"

namespace hlx::wire {

inline uint32_t U8(ByteBuffer& b) { return b.ReadUInt8(); }
// (byte - 128) & 255
inline uint32_t U8Minus128(ByteBuffer& b) { return (b.ReadUInt8() - 128u) & 255u; }
// (128 - byte) & 255
inline uint32_t U8From128(ByteBuffer& b) { return (128u - b.ReadUInt8()) & 255u; }
// (-byte) & 255
inline uint32_t U8Negated(ByteBuffer& b) { return (0u - b.ReadUInt8()) & 255u; }

inline uint32_t U16BE(ByteBuffer& b) { return b.ReadUInt16(); }
inline uint32_t U16LE(ByteBuffer& b) {
  const uint32_t low = b.ReadUInt8();
  return b.ReadUInt8() << 8 | low;
}
// High byte, then the low byte plus 128.
inline uint32_t U16BEPlus(ByteBuffer& b) {
  const uint32_t high = b.ReadUInt8();
  return high << 8 | ((b.ReadUInt8() - 128u) & 255u);
}
// The low byte plus 128, then the high byte.
inline uint32_t U16LEPlus(ByteBuffer& b) {
  const uint32_t low = (b.ReadUInt8() - 128u) & 255u;
  return b.ReadUInt8() << 8 | low;
}
inline int32_t Signed16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

inline uint32_t U24BE(ByteBuffer& b) {
  const uint32_t high = b.ReadUInt8();
  return high << 16 | b.ReadUInt16();
}

inline int32_t I32BE(ByteBuffer& b) { return static_cast<int32_t>(b.ReadUInt32()); }
inline int32_t I32LE(ByteBuffer& b) {
  const uint32_t low = U16LE(b);
  return static_cast<int32_t>(U16LE(b) << 16 | low);
}
// Bytes b0 b1 b2 b3 give b2 b3 b0 b1 from the most significant byte.
inline int32_t I32Order2301(ByteBuffer& b) { return static_cast<int32_t>(b.ReadUInt32Mixed()); }
// Bytes b0 b1 b2 b3 give b1 b0 b3 b2 from the most significant byte.
inline int32_t I32Order1032(ByteBuffer& b) { return static_cast<int32_t>(ReadUInt32MixedAlt(b)); }

}  // namespace hlx::wire
