#include "core/random/Random30.h"

namespace hlx {

RandomState30 gRandomState30;

uint32_t RandomState30::Step() {
  // The product of the two high halves is a multiple of 2^30 and drops out.
  const uint32_t s = state, m = multiplier;
  const uint32_t cross = (s >> 15) * (m & 0x7FFF) + (s & 0x7FFF) * (m >> 15);
  state = ((cross << 15) + (s & 0x7FFF) * (m & 0x7FFF) + 1) & 0x3FFFFFFF;
  return state;
}

int32_t NextRandom30(int32_t bound) {
  const int64_t high = gRandomState30.Step() >> 15;
  return static_cast<int32_t>((bound * high) >> 15);
}

float NextRandom30Float(RandomState30& state, float scale) {
  return scale * (static_cast<float>(state.Step()) * 9.313226e-10f);
}

}  // namespace hlx
