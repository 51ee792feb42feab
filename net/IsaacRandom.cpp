/*
 * Expands four seed words into 256 words of state and hands out the generated results one by one.
 * Seed must come first for a keyed stream; Next and Peek then share one countdown and call Refill
 * when it reaches zero. Both ends of a stream must make the same sequence of consuming calls, or
 * their words stop matching.
 */
#include "net/IsaacRandom.h"

#include <cstring>

namespace hlx {

namespace {

constexpr uint32_t kGoldenRatio = 0x9e3779b9u;

inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                uint32_t& e, uint32_t& f, uint32_t& g, uint32_t& h) {
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
}

}  // namespace

void IsaacRandom::Seed(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) {
    const uint32_t seed[4] = {word0, word1, word2, word3};
    Seed(seed);
}

void IsaacRandom::Seed(const uint32_t seed[4]) {
    count = 0;
    std::memset(results, 0, sizeof(results));
    std::memset(memory, 0, sizeof(memory));
    // Clearing the accumulators too makes the stream depend on the seed alone: the same four words
    // restart it exactly.
    a = b = c = 0;
    for (int i = 0; i < 4; ++i) {
        results[i] = seed[i];
    }

    uint32_t v[8];
    for (uint32_t& word : v) {
        word = kGoldenRatio;
    }
    for (int i = 0; i < 4; ++i) {
        Mix(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
    // Two passes, so that every seed word reaches every word of memory.
    for (uint32_t i = 0; i < kSize; i += 8) {
        for (int j = 0; j < 8; ++j) {
            v[j] += results[i + j];
        }
        Mix(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        for (int j = 0; j < 8; ++j) {
            memory[i + j] = v[j];
        }
    }
    for (uint32_t i = 0; i < kSize; i += 8) {
        for (int j = 0; j < 8; ++j) {
            v[j] += memory[i + j];
        }
        Mix(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        for (int j = 0; j < 8; ++j) {
            memory[i + j] = v[j];
        }
    }
    // Refill leaves count alone, so whoever calls it marks the 256 results as unread.
    Refill();
    count = kSize;
}

void IsaacRandom::Refill() {
    c += 1;
    b += c;
    for (uint32_t i = 0; i < kSize; ++i) {
        const uint32_t x = memory[i];
        switch (i & 3) {
            case 0: a ^= a << 13; break;
            case 1: a ^= a >> 6; break;
            case 2: a ^= a << 2; break;
            default: a ^= a >> 16; break;
        }
        // The index wraps half the table away: i = 200 reads word 72.
        a += memory[(i + 128) & (kSize - 1)];
        const uint32_t y = memory[(x >> 2) & (kSize - 1)] + a + b;
        // The new word is stored before the next lookup, which may land on this same slot;
        // swapping the two lines would change the keystream.
        memory[i] = y;
        b = memory[(y >> 10) & (kSize - 1)] + x;
        results[i] = b;
    }
}

uint32_t IsaacRandom::Next() {
    if (count == 0) {
        Refill();
        count = kSize;
    }
    --count;
    return results[count];
}

uint32_t IsaacRandom::Peek() {
    if (count == 0) {
        Refill();
        count = kSize;
    }
    // Next decrements before it reads, so the word it would return sits at count - 1.
    return results[count - 1];
}

}  // namespace hlx
