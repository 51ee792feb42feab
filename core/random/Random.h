// Global random numbers for the effects code: uniform floats in [0, 1) and
// uniform integers in a closed range, from a 32-bit Mersenne Twister.
//
// Every thread that draws owns its own generator (created on its first
// draw), so particle batches on worker threads never share state. The main
// thread's generator starts from the standard default seed 5489 and is never
// reseeded, so its sequence is the same in every run; other threads are
// seeded 5489 + n, n counting the threads in the order of their first draw.
#pragma once

#include <cstdint>

namespace hlx {

struct RandomIntRange {
  int32_t minimum;
  int32_t maximum;
};

inline constexpr RandomIntRange kDefaultRandomIntRange{0, 2147483647};
inline constexpr uint32_t kDefaultRandomSeed = 5489;

// One 32-bit draw x, as x * 2^-32; a result that rounds to 1 becomes the
// largest float below 1.
float RandomFloat01();
// Uniform over [minimum, maximum] by rejection of the draws above the largest
// multiple of the range's size.
int32_t RandomInt(RandomIntRange range = kDefaultRandomIntRange);

}  // namespace hlx
