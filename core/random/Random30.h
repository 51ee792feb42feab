// RandomState30: the client's small 30-bit linear congruential generator.
//
// state = (state * multiplier + 1) mod 2^30, computed from 15-bit halves. One
// process-wide state (gRandomState30) serves the game code; it has no lock and
// is used on the main thread only.
#pragma once

#include <cstdint>

namespace hlx {

struct RandomState30 {
  uint32_t state = 123456789;   // only the low 30 bits are used
  uint32_t multiplier = 31415821;

  // Advances the state and returns the new state.
  uint32_t Step();
};

extern RandomState30 gRandomState30;

// Advances gRandomState30 and answers (bound * (state >> 15)) >> 15: a value
// from 0 to bound - 1 for 0 < bound < 65536.
int32_t NextRandom30(int32_t bound);
// Advances the given state and answers scale * state * 2^-30.
float NextRandom30Float(RandomState30& state, float scale);

}  // namespace hlx
