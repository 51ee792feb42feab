// Writes animation base, frame and curve files byte by byte, big-endian, as
// the file formats lay them out, for the decoder tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx::test {

class AnimBytes {
 public:
  AnimBytes& U8(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  AnimBytes& U16(uint32_t v) {
    U8(v >> 8);
    return U8(v);
  }
  AnimBytes& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U16(v >> 16);
    return U16(v & 0xFFFF);
  }
  // A small smart (below 128) as one byte.
  AnimBytes& Smart(uint32_t v) { return U8(v); }
  // A signed smart in its one-byte form (-64 to 63) or two-byte form.
  AnimBytes& SignedSmart(int32_t v) {
    if (v >= -64 && v <= 63) return U8(static_cast<uint32_t>(v + 64));
    return U16(static_cast<uint32_t>((v + 0xC000) & 0xFFFF));
  }
  AnimBytes& Matrix(const float m[16]) {
    for (int i = 0; i < 16; ++i) F32(m[i]);
    return *this;
  }
  void Fill(ByteBuffer& buffer) const {
    buffer.Resize(bytes.size());
    buffer.SetPosition(0);
    if (!bytes.empty()) buffer.WriteBytes(bytes.data(), bytes.size());
    buffer.SetPosition(0);
  }
  std::vector<uint8_t> bytes;
};

inline constexpr float kIdentity16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace hlx::test
