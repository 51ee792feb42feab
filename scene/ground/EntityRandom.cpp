/*
 * Groups a shared random generator with scaling, matrix and decoding helpers. Both random
 * functions step a state first and then derive their result from the new value, so each call
 * changes what the next one returns.
 */
#include "scene/ground/EntityRandom.h"

namespace hlx {

void RandomState::Step() {
  const uint32_t s = static_cast<uint32_t>(state), m = static_cast<uint32_t>(multiplier);
  // Splitting into 15-bit halves lets the high-by-high product be left out, as it only affects
  // bits 30 and up, which the mask removes. State 1 with the default multiplier becomes 31415822.
  const uint32_t cross = ((s >> 15) * (m & 0x7FFFu) + (s & 0x7FFFu) * (m >> 15)) << 15;
  state = static_cast<int32_t>((cross + (s & 0x7FFFu) * (m & 0x7FFFu) + 1u) & 0x3FFFFFFFu);
}

RandomState& GlobalRandomState() {
  static RandomState state;
  return state;
}

int32_t NextRandom30(int32_t n) {
  RandomState& r = GlobalRandomState();
  r.Step();
  // Uses the upper 15 bits of the state: if they are 16384 and n is 10, the result is 5.
  return static_cast<int32_t>((static_cast<int64_t>(n) * (r.state >> 15)) >> 15);
}

float NextRandomFloat(RandomState& record) {
  record.Step();
  return static_cast<float>(record.state) * 9.313226e-10f;
}

int32_t ScaleToInterface(float scale, int32_t v) {
  const float x = static_cast<float>(v) / scale;
  // The cast drops the fraction, so -5 at scale 2 goes from -2.5 to -3.
  return static_cast<int32_t>(x >= 0.0f ? x + 0.5f : x - 0.5f);
}

void MultiplyBasis(Matrix& out, const Matrix& a, const Matrix& b) {
  Matrix r = out;
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t col = 0; col < 4; ++col) {
      r.At(row, col) = a.At(row, 0) * b.At(0, col) + a.At(row, 1) * b.At(1, col) + a.At(row, 2) * b.At(2, col);
    }
  }
  for (int32_t col = 0; col < 4; ++col) r.At(3, col) = b.At(3, col);
  out = r;
}

bool DecodeListDefinition(ListDefinition& d, ByteBuffer& p, int32_t opcode) {
  switch (opcode) {
    case 1:
      d.value = p.ReadUInt16();
      break;
    case 2: {
      const uint8_t n = p.ReadUInt8();
      if (p.Failed() || p.Readable() < int64_t{n} * 2) return false;
      d.list.assign(n, 0);
      for (uint16_t& v : d.list) v = p.ReadUInt16();
      break;
    }
    case 3:
      d.smallA = p.ReadUInt8();
      break;
    case 4:
      d.smallB = p.ReadUInt8();
      break;
    case 5:
      d.smartA = p.ReadSmart32();
      break;
    case 6:
      d.smartB = p.ReadSmart32();
      break;
    default:
      break;
  }
  return !p.Failed();
}

}  // namespace hlx
