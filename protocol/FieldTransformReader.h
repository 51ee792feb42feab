// FieldTransformReader: the coded field reads of the entity update blocks.
//
// Wraps the packet's bounded ByteBuffer (not owned); each read names the
// transform code of its field (0-3, see the code table in the source). A code
// outside 0-3 answers 0 and consumes nothing. A read past the payload fails
// the buffer, which the caller checks once per block. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

class FieldTransformReader {
 public:
  explicit FieldTransformReader(ByteBuffer& buffer) : in(buffer) {}

  uint32_t U8(int code);
  int32_t S8(int code) { return static_cast<int8_t>(U8(code)); }
  uint32_t U16(int code);
  int32_t S16(int code) { return static_cast<int16_t>(U16(code)); }
  uint32_t U24(int code);
  uint32_t U32(int code);
  // n bytes: 0 in order, 1 reversed, 2 in order minus 128, 3 reversed minus 128.
  std::vector<uint8_t> Bytes(uint32_t n, int code);
  // The same into `out` (in its room); false, `out` empty, when the reader
  // fails.
  bool Bytes(uint32_t n, int code, std::vector<uint8_t>& out);

  uint32_t Raw8() { return in.ReadUInt8(); }
  uint32_t Raw16() { return in.ReadUInt16(); }
  uint32_t Raw32() { return in.ReadUInt32(); }
  int32_t Smart() { return in.ReadSmart(); }
  int32_t Smart32() { return in.ReadSmart32(); }
  // One byte minus 1 below 128, else the 16-bit value without its top bit, minus 1.
  int32_t SmartMinus1();
  std::string Text();
  bool Failed() const { return in.Failed(); }
  ByteBuffer& Buffer() { return in; }

 private:
  ByteBuffer& in;
};

}  // namespace hlx
