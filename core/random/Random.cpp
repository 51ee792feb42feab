/*
 * Turns draws of a per-thread Mersenne Twister into floats and bounded integers. The threads share
 * one atomic here, the seed offset, so a generator needs no lock.
 */
#include "core/random/Random.h"

#include <atomic>
#include <cmath>

#include "core/random/RandomGenerator.h"
#include "core/threads/ThreadIdentity.h"

namespace hlx {
namespace {

std::atomic<uint32_t> gNextWorkerSeedOffset{1};

}  // namespace

float RandomGenerator::Float01() {
  const float r = static_cast<float>(Next()) * 0x1p-32f;
  return r >= 1.0f ? std::nextafter(1.0f, 0.0f) : r;
}

int32_t RandomGenerator::Int(RandomIntRange range) {
  const uint32_t span = static_cast<uint32_t>(range.maximum) - static_cast<uint32_t>(range.minimum);
  uint32_t value;
  // The full range has 2^32 values, so size would wrap to 0 and the division would fail.
  if (span == 0xFFFFFFFFu) {
    value = Next();
  } else {
    const uint32_t size = span + 1;
    // For 0 to 9, scaling is 429496729 and limit 4294967290; the six draws from there up are
    // redrawn, which leaves each result equally many draws.
    const uint32_t scaling = 0xFFFFFFFFu / size;
    const uint32_t limit = size * scaling;
    do {
      value = Next();
    } while (value >= limit);
    value /= scaling;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(range.minimum) + value);
}

RandomGenerator& ThreadRandomGenerator() {
  thread_local RandomGenerator generator(
      OnMainThread() ? kDefaultRandomSeed
                     : kDefaultRandomSeed + gNextWorkerSeedOffset.fetch_add(1, std::memory_order_relaxed));
  return generator;
}

float RandomFloat01() { return ThreadRandomGenerator().Float01(); }

int32_t RandomInt(RandomIntRange range) { return ThreadRandomGenerator().Int(range); }

}  // namespace hlx
