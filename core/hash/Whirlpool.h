// Whirlpool: the 512-bit hash (final 2003 tables) that verifies cache data.
//
// One implementation serves the whole program: the cache checks downloaded
// containers and the master index with it. WhirlpoolState is a plain value
// owned by whoever feeds it; it belongs to one thread at a time, and nothing
// here keeps state between calls.
#pragma once

#include <cstdint>

namespace hlx {

inline constexpr int kWhirlpoolDigestBytes = 64;

struct WhirlpoolState {
  uint8_t bitLength[32];  // bits hashed so far, 256-bit big-endian counter
  uint8_t buffer[64];     // the block being filled
  int32_t bufferBits;     // bits in the buffer
  int32_t bufferPos;      // byte of the buffer being filled
  uint64_t hash[8];       // chaining value
};

// Clears the state to start a new digest.
void WhirlpoolInit(WhirlpoolState& state);

// Processes the full 64-byte buffer of the state into its hash.
void WhirlpoolTransform(WhirlpoolState& state);

// Adds `bitCount` bits of `data` (most significant bit of each byte first).
// Whole bytes are added with bitCount = 8 x byte count.
void WhirlpoolAdd(const uint8_t* data, uint64_t bitCount, WhirlpoolState& state);

// Pads, processes the last block and writes the 64-byte digest.
void WhirlpoolFinalize(WhirlpoolState& state, uint8_t* digest);

// Digest of `size` bytes in one call.
void WhirlpoolDigest(const void* data, uint64_t size, uint8_t* digest);

}  // namespace hlx
