// RandomGenerator: one 32-bit Mersenne Twister (MT19937) with the float and
// integer draws of the global random functions.
//
// A plain value owned by whoever holds it; not locked. The global functions
// of Random.h use one per thread (ThreadRandomGenerator).
#pragma once

#include <cstdint>
#include <random>

#include "core/random/Random.h"

namespace hlx {

class RandomGenerator {
 public:
  explicit RandomGenerator(uint32_t seed = kDefaultRandomSeed) : engine_(seed) {}

  uint32_t Next() { return static_cast<uint32_t>(engine_()); }
  float Float01();
  int32_t Int(RandomIntRange range);

 private:
  std::mt19937 engine_;
};

// The calling thread's generator.
RandomGenerator& ThreadRandomGenerator();

}  // namespace hlx
