// Small entity utilities: the basis product of two matrices and the list
// definition decoder. (The client's random numbers are core/random/Random30.h,
// the division of pixel values by the interface scale core/math/InterfaceScale.h.)
// Pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/math/Matrix.h"

namespace hlx {

// Upper 3 x 4 of a times b's 3 x 3; the translation is b's.
void MultiplyBasis(Matrix& out, const Matrix& a, const Matrix& b);

// A small list definition: opcodes 1-6 (0 and unknown opcodes read nothing).
struct ListDefinition {
  uint16_t value = 0;
  std::vector<uint16_t> list;
  uint8_t smallA = 0, smallB = 0;
  int32_t smartA = 0, smartB = 0;
};
// Reads one opcode's data; false when the buffer ran out.
bool DecodeListDefinition(ListDefinition& d, ByteBuffer& buffer, int32_t opcode);

}  // namespace hlx
