// ModelFileReader: little-endian reads over a ByteBuffer, for the model file.
//
// The model file is little-endian (one field inside the mesh body is not);
// the buffer's own readers are big-endian, so each read here swaps their
// result. Every read stays inside the buffer: a short read fails the buffer
// (sticky) and answers 0, which the decoders check before they keep a
// record. Borrows the buffer; one thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

class ModelFileReader {
 public:
  explicit ModelFileReader(ByteBuffer& buffer) : buffer_(buffer) {}

  uint8_t U8() { return buffer_.ReadUInt8(); }
  uint16_t U16() { return __builtin_bswap16(buffer_.ReadUInt16()); }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint16_t U16BigEndian() { return buffer_.ReadUInt16(); }
  uint32_t U32() { return __builtin_bswap32(buffer_.ReadUInt32()); }
  float F32() {
    const uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  bool Failed() const { return buffer_.Failed(); }
  // Bytes the reads can still take.
  uint64_t Remaining() const { return static_cast<uint64_t>(buffer_.Readable()); }

 private:
  ByteBuffer& buffer_;
};

}  // namespace hlx
