// RandomState and the small entity utilities: the client's linear
// congruential generator (state x 31415821 + 1 modulo 2^30, in 32-bit
// integer halves), the division of pixel values by the interface scale,
// the basis product of two matrices and the list definition decoder.
//
// One global RandomState serves the whole client (main thread only); the
// functions taking a state record may be used with any record.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/math/Matrix.h"

namespace hlx {

struct RandomState {
  int32_t state = 123456789;
  int32_t multiplier = 31415821;
  // Advances the state once.
  void Step();
};

RandomState& GlobalRandomState();
// 0..n-1 for 0 < n < 65536, from the global state.
int32_t NextRandom30(int32_t n);
// [0, 1) from the given record.
float NextRandomFloat(RandomState& record);
// value / scale rounded half away from zero.
int32_t ScaleToInterface(float scale, int32_t value);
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
