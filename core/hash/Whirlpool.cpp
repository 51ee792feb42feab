/*
 * Computes the 512-bit Whirlpool digest with tables built at compile time. WhirlpoolAdd packs
 * input bits into a 64-byte buffer and runs WhirlpoolTransform whenever it fills;
 * WhirlpoolFinalize appends padding and length and writes the digest. Progress between calls lives
 * in the caller's state, so separate states can be hashed at the same time. A state must go
 * through WhirlpoolInit before its first use and again before another message. WhirlpoolDigest
 * runs the whole sequence over bytes in memory.
 */
#include "core/hash/Whirlpool.h"

#include <array>
#include <cstring>

namespace hlx {
namespace {

constexpr int kRounds = 10;
constexpr int kBlockBytes = 64;
constexpr int kLengthBytes = 32;
constexpr int kDigestBits = 512;

// The S-box is built from its three 4-bit mini-boxes (E, its inverse and R)
// rather than typed in, so a transcription slip cannot change it.
constexpr std::array<uint8_t, 256> MakeSbox() {
  constexpr uint8_t e[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3,
                             0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
  constexpr uint8_t r[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF,
                             0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};
  uint8_t eInv[16] = {};
  // e holds each 4-bit value once, so each entry of the inverse is filled: e[0] = 1 gives eInv[1]
  // = 0.
  for (int i = 0; i < 16; ++i) eInv[e[i]] = static_cast<uint8_t>(i);
  std::array<uint8_t, 256> s{};
  for (int u = 0; u < 256; ++u) {
    uint8_t a = e[u >> 4];
    uint8_t b = eInv[u & 15];
    uint8_t m = r[a ^ b];
    // For u = 0: a = 1, b = 15, m = r[14] = 1, so the entry is e[0] and eInv[14] joined, 0x18.
    s[u] = static_cast<uint8_t>((e[a ^ m] << 4) | eInv[b ^ m]);
  }
  return s;
}

// Multiplication in GF(2^8) with the reduction polynomial 0x11D.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t result = 0;
  while (b != 0) {
    if (b & 1) result ^= a;
    bool carry = (a & 0x80) != 0;
    a = static_cast<uint8_t>(a << 1);
    // The shift has already dropped the top bit, so only the low byte of 0x11D is applied: 0x80
    // times 2 gives 0x1D.
    if (carry) a ^= 0x1D;
    b >>= 1;
  }
  return result;
}

// Each c[k][x] joins the S-box and the matrix row for one byte, so a round needs only lookups and
// exclusive-ors; rc holds the round constants, indexed from round 1.
struct Tables {
  uint64_t c[8][256];
  uint64_t rc[kRounds + 1];
};

constexpr Tables MakeTables() {
  constexpr auto s = MakeSbox();
  constexpr uint8_t row[8] = {1, 1, 4, 1, 8, 5, 2, 9};
  Tables t{};
  for (int x = 0; x < 256; ++x) {
    uint64_t v = 0;
    // For x = 0 the S-box gives 0x18, and its products with the row make 0x18186018C07830D8.
    for (int k = 0; k < 8; ++k) v = (v << 8) | GfMul(s[x], row[k]);
    t.c[0][x] = v;
    // Table k is table 0 rotated right by k bytes. k starts at 1 because k = 0 would shift by 64,
    // which is undefined.
    for (int k = 1; k < 8; ++k) t.c[k][x] = (v >> (8 * k)) | (v << (64 - 8 * k));
  }
  t.rc[0] = 0;
  for (int r = 1; r <= kRounds; ++r) {
    uint64_t v = 0;
    // Each constant is the next eight S-box entries: 0 to 7 for round 1, 72 to 79 for round 10.
    for (int k = 0; k < 8; ++k) v = (v << 8) | s[8 * (r - 1) + k];
    t.rc[r] = v;
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// Output row i takes byte j from input row i - j, and the mask wraps negative rows: i = 0, j = 1
// reads row 7. in and out must be different arrays, since later rows still read the whole input.
inline void Round(const uint64_t in[8], uint64_t out[8]) {
  for (int i = 0; i < 8; ++i) {
    uint64_t v = 0;
    for (int j = 0; j < 8; ++j) {
      v ^= kTables.c[j][(in[(i - j) & 7] >> (56 - 8 * j)) & 0xFF];
    }
    out[i] = v;
  }
}

}  // namespace

// All zeros is the starting hash value, and the zero buffer matters too: WhirlpoolAdd ORs its
// first bits into it.
void WhirlpoolInit(WhirlpoolState& state) { std::memset(&state, 0, sizeof state); }

void WhirlpoolTransform(WhirlpoolState& state) {
  uint64_t block[8], key[8], cipher[8], temp[8];
  for (int i = 0; i < 8; ++i) {
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v = (v << 8) | state.buffer[8 * i + k];
    block[i] = v;
    key[i] = state.hash[i];
    cipher[i] = block[i] ^ key[i];
  }
  for (int r = 1; r <= kRounds; ++r) {
    // The key goes through the same round with the constant as its key. It must be advanced before
    // the cipher, which uses this round's key.
    Round(key, temp);
    temp[0] ^= kTables.rc[r];
    for (int i = 0; i < 8; ++i) key[i] = temp[i];
    Round(cipher, temp);
    for (int i = 0; i < 8; ++i) cipher[i] = temp[i] ^ key[i];
  }
  // The new hash is the old hash, the cipher output and the message block combined by
  // exclusive-or.
  for (int i = 0; i < 8; ++i) state.hash[i] ^= cipher[i] ^ block[i];
}

void WhirlpoolAdd(const uint8_t* data, uint64_t bitCount, WhirlpoolState& state) {
  int sourcePos = 0;
  // Unused bits at the start of the first byte. A count of 12 gives 4, so the message is the low 4
  // bits of data[0] followed by all of data[1].
  const int sourceGap = (8 - static_cast<int>(bitCount & 7)) & 7;
  // Bits already used in the current buffer byte. It holds for the whole loop, since each pass
  // adds exactly 8 bits.
  const int bufferRem = state.bufferBits & 7;
  uint8_t* buffer = state.buffer;
  int bufferBits = state.bufferBits;
  int bufferPos = state.bufferPos;

  // Add the count to the 256-bit big-endian length.
  uint64_t value = bitCount;
  uint32_t carry = 0;
  for (int i = 31; i >= 0 && (carry != 0 || value != 0); --i) {
    carry += state.bitLength[i] + static_cast<uint32_t>(value & 0xFF);
    state.bitLength[i] = static_cast<uint8_t>(carry);
    carry >>= 8;
    value >>= 8;
  }

  uint32_t b = 0;
  // Whole bytes while more than 8 bits remain; the source may be shifted when
  // its bit count is not a multiple of 8.
  while (bitCount > 8) {
    b = ((static_cast<uint32_t>(data[sourcePos]) << sourceGap) & 0xFF) |
        (sourceGap == 0 ? 0u : static_cast<uint32_t>(data[sourcePos + 1]) >> (8 - sourceGap));
    // With bufferRem 3, the upper 5 bits of b complete this byte and the lower 3 open the next
    // one.
    buffer[bufferPos++] |= static_cast<uint8_t>(b >> bufferRem);
    bufferBits += 8 - bufferRem;
    if (bufferBits == kDigestBits) {
      state.bufferBits = bufferBits;
      WhirlpoolTransform(state);
      bufferBits = bufferPos = 0;
    }
    // Assigned, not ORed: this clears what an earlier block left there, which the next OR relies
    // on.
    buffer[bufferPos] = static_cast<uint8_t>(b << (8 - bufferRem));
    bufferBits += bufferRem;
    bitCount -= 8;
    ++sourcePos;
  }
  // 0 to 8 bits remain.
  if (bitCount > 0) {
    b = (static_cast<uint32_t>(data[sourcePos]) << sourceGap) & 0xFF;
    buffer[bufferPos] |= static_cast<uint8_t>(b >> bufferRem);
  } else {
    b = 0;
  }
  // The remainder either stays inside the current byte or completes it and runs into the next.
  // Whole-byte input arrives with 8 bits left and takes the second way: the byte is counted and
  // the next one is cleared.
  if (bufferRem + bitCount < 8) {
    bufferBits += static_cast<int>(bitCount);
  } else {
    ++bufferPos;
    bufferBits += 8 - bufferRem;
    bitCount -= static_cast<uint64_t>(8 - bufferRem);
    if (bufferBits == kDigestBits) {
      state.bufferBits = bufferBits;
      WhirlpoolTransform(state);
      bufferBits = bufferPos = 0;
    }
    buffer[bufferPos] = static_cast<uint8_t>(b << (8 - bufferRem));
    bufferBits += static_cast<int>(bitCount);
  }
  state.bufferBits = bufferBits;
  state.bufferPos = bufferPos;
}

void WhirlpoolFinalize(WhirlpoolState& state, uint8_t* digest) {
  uint8_t* buffer = state.buffer;
  int bufferPos = state.bufferPos;
  // The 1 bit after the data, then zeros up to the length field.
  buffer[bufferPos] |= static_cast<uint8_t>(0x80u >> (state.bufferBits & 7));
  ++bufferPos;
  // The length needs the last 32 bytes of a block. 31 data bytes plus the padding byte still fit
  // in one block; 32 data bytes need a second.
  if (bufferPos > kBlockBytes - kLengthBytes) {
    if (bufferPos < kBlockBytes) std::memset(buffer + bufferPos, 0, kBlockBytes - bufferPos);
    WhirlpoolTransform(state);
    bufferPos = 0;
  }
  if (bufferPos < kBlockBytes - kLengthBytes) {
    std::memset(buffer + bufferPos, 0, (kBlockBytes - kLengthBytes) - bufferPos);
  }
  bufferPos = kBlockBytes - kLengthBytes;
  std::memcpy(buffer + bufferPos, state.bitLength, kLengthBytes);
  WhirlpoolTransform(state);
  for (int i = 0; i < 8; ++i) {
    // Each hash word is written with its highest byte first; digest must have room for 64 bytes.
    for (int k = 0; k < 8; ++k) digest[8 * i + k] = static_cast<uint8_t>(state.hash[i] >> (56 - 8 * k));
  }
  state.bufferBits = 0;
  state.bufferPos = bufferPos;
}

void WhirlpoolDigest(const void* data, uint64_t size, uint8_t* digest) {
  WhirlpoolState state;
  WhirlpoolInit(state);
  // Fed in slices so the bit count never overflows for any byte count.
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  constexpr uint64_t kSlice = uint64_t{1} << 40;
  // A size of 0 skips the loop without reading data and yields the digest of the empty message.
  // Slices are whole bytes, so they join without a gap.
  while (size > 0) {
    uint64_t n = size < kSlice ? size : kSlice;
    WhirlpoolAdd(bytes, n * 8, state);
    bytes += n;
    size -= n;
  }
  WhirlpoolFinalize(state, digest);
}

}  // namespace hlx
