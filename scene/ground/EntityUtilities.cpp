/*
 * Multiplies matrix bases and decodes list definitions one opcode at a time, with no state kept
 * between calls.
 */
#include "scene/ground/EntityUtilities.h"

namespace hlx {

void MultiplyBasis(Matrix& out, const Matrix& a, const Matrix& b) {
  // Built in a copy, so out may be the same matrix as a or b.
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
      // Checked before the list is touched: a count of 3 needs 6 readable bytes, otherwise the old
      // list stays.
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
