/*
 * Decodes and looks up small values for the packet handlers. The multi-byte readers consume their
 * bytes first and check for failure once at the end, so a short buffer yields 0 and stays marked
 * as failed for the caller to test. Nothing is kept between calls; only the passed buffer, bit
 * reader or cipher advances.
 */
#include "protocol/ProtocolReaders.h"

#include "core/buffer/ByteBuffer.h"
#include "net/IsaacRandom.h"

namespace hlx {

// Selector 0 consumes just its two bits. Bits 01 followed by 10110 give 22; selector 3 reaches up
// to 2047.
uint32_t ReadVarWidth(BitReader& reader) {
  static constexpr int kWidths[4] = {0, 5, 8, 11};
  const uint32_t selector = reader.ReadBits(2);
  return selector == 0 ? 0 : reader.ReadBits(kWidths[selector & 3]);
}

void WriteZero16(ByteBuffer& buffer) { buffer.WriteUInt16(0); }

void ResizeToEightSlots(std::vector<int32_t>& array) { array.resize(8, 0); }

uint64_t ReadUInt64(ByteBuffer& buffer) {
  // Two statements fix the read order; inside one expression the compiler could read the low half
  // first.
  const uint64_t high = buffer.ReadUInt32();
  const uint64_t low = buffer.ReadUInt32();
  return buffer.Failed() ? 0 : (high << 32) | low;
}

uint32_t ReadUInt32MixedAlt(ByteBuffer& buffer) {
  const uint32_t b0 = buffer.ReadUInt8();
  const uint32_t b1 = buffer.ReadUInt8();
  const uint32_t b2 = buffer.ReadUInt8();
  const uint32_t b3 = buffer.ReadUInt8();
  // Bytes 11 22 33 44 (hex) give 0x22114433.
  return buffer.Failed() ? 0 : (b1 << 24) | (b0 << 16) | (b3 << 8) | b2;
}

bool PairSetContains(const std::set<std::pair<int32_t, int32_t>>& set, int32_t a, int32_t b) {
  return set.count({a, b}) != 0;
}

int32_t FindDisplayModeIndex(const std::vector<ReportedDisplayMode>& modes, int32_t width, int32_t height) {
  for (size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].width == width && modes[i].height == height) return static_cast<int32_t>(i);
  }
  return -1;
}

void GetDisplayModeSize(const std::vector<ReportedDisplayMode>& modes, int32_t index, int32_t& width, int32_t& height) {
  if (index < 0 || static_cast<size_t>(index) >= modes.size()) {
    width = 0;
    height = 0;
    return;
  }
  width = modes[static_cast<size_t>(index)].width;
  height = modes[static_cast<size_t>(index)].height;
}

uint32_t DecipherAccountValue(ByteBuffer& buffer, IsaacRandom& cipher) {
  if (buffer.Failed() || buffer.Remaining() < 4) {
    buffer.MarkFailed();
    return 0;
  }
  uint8_t* bytes = buffer.Data() + buffer.Position();
  // Subtraction wraps within the byte: 0x05 less a cipher byte of 0x07 gives 0xFE. The position
  // has not moved, so the read below takes the deciphered bytes.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] - cipher.Next());
  return buffer.ReadUInt32();
}

}  // namespace hlx
