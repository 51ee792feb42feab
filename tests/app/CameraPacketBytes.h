// The server's camera control packet (opcode 18) as the tests send it
// through the client's packet decoders.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx::test {

constexpr int32_t kCameraControlOpcode = 18;

inline ByteBuffer CameraPacket(const std::vector<uint8_t>& bytes) {
  ByteBuffer p;
  p.Resize(bytes.size());
  p.WriteBytes(bytes.data(), bytes.size());
  p.SetPosition(0);
  return p;
}

// Flag bits 0 (enabled), 3 (a focus type follows) and 5 (the focus's own
// parameters): focus type 1, the entity (kind byte, 16-bit index), an
// offset of three floats and the follow-orientation byte.
inline ByteBuffer EntityFocusPacket(int32_t kind, int32_t index, float offsetY) {
  std::vector<uint8_t> bytes = {0x01 | 0x08 | 0x20, 1, static_cast<uint8_t>(kind),
                                static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
  for (float value : {0.0f, offsetY, 0.0f}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(bits >> shift));
  }
  bytes.push_back(0);
  return CameraPacket(bytes);
}

// Flag bit 3 alone: focus type 0, a fixed focus.
inline ByteBuffer FixedFocusPacket() { return CameraPacket({0x08, 0}); }

}  // namespace hlx::test
