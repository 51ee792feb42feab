// IsaacRandom: the ISAAC keystream that enciphers packet opcodes.
//
// Bob Jenkins' 32-bit ISAAC generator, unchanged: 256 words of state, the
// reference initialisation with its flag set and the reference generation
// round. A connection owns two instances after a login is accepted: one for
// the opcodes it sends, seeded with the four session words, and one for the
// opcodes it receives, seeded with each word plus 50. The instance owns
// nothing outside itself; it is used on the main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class IsaacRandom {
public:
    static constexpr uint32_t kSize = 256;

    // Zeroes the state, places the four words in results[0..3], runs the
    // reference initialisation and one Refill; 256 results are then ready.
    void Seed(const uint32_t seed[4]);
    void Seed(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3);

    // One reference generation round: 256 fresh results.
    void Refill();

    // Results are handed out from index 255 down to 0; the call after the
    // last one refills.
    uint32_t Next();

    // The value Next would return, without consuming it. A peek on an empty
    // instance refills, and that refill stays.
    uint32_t Peek();

    // One word of the current results, by index (wrapped into the 256).
    uint32_t Result(uint32_t index) const { return results[index % kSize]; }

private:
    uint32_t count = 0;            // results not yet consumed
    uint32_t results[kSize] = {};
    uint32_t memory[kSize] = {};
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
};

}  // namespace hlx
