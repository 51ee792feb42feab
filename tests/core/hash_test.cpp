/*
 * Checks three hash functions against fixed results: two 32-bit text hashes and the 64-byte
 * Whirlpool digest. Whirlpool is run both in one call and as init, repeated add and finalize, and
 * the two ways must agree. Digests are compared as upper-case hex so that a mismatch can be read
 * in the test output.
 */
#include "core/hash/HashFnv1.h"
#include "core/hash/NameHash.h"
#include "core/hash/Whirlpool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace hlx {
namespace {

std::string Hex(const uint8_t* bytes, int n) {
  std::string out;
  char two[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    out += two;
  }
  return out;
}

std::string WhirlpoolHex(const std::string& text) {
  uint8_t digest[kWhirlpoolDigestBytes];
  WhirlpoolDigest(text.data(), text.size(), digest);
  return Hex(digest, kWhirlpoolDigestBytes);
}

TEST(HashFnv1, MultipliesThenXors) {
  struct Case {
    const char* text;
    uint32_t hash;
  };
  // The empty text returns the starting value unchanged. For "a" that value is multiplied first
  // and the byte is mixed in last; the other order would give a different hash.
  const Case cases[] = {{"", 0x811c9dc5u}, {"a", 0x050c5d7eu}, {"abc", 0x439c2f4bu}};
  for (const Case& c : cases) EXPECT_EQ(HashFnv1(c.text), c.hash) << c.text;
  static_assert(HashFnv1("a") == 0x050c5d7eu);
}

TEST(HashName, ThirtyOneTimesOverSignedBytes) {
  // Each step is hash * 31 + byte, with the byte signed: "ab" gives 97 * 31 + 98 = 3105, and
  // "\xff" gives 0 * 31 - 1, which wraps to 0xFFFFFFFF.
  const std::pair<std::string, uint32_t> cases[] = {
      {"", 0u},
      {"main", 3343801u},  // the value the data formats fix
      {"ab", 97u * 31u + 98u},
      {"\xff", 0xFFFFFFFFu},  // a byte above 127 counts as negative
      {"\x80\x7f", static_cast<uint32_t>(-128 * 31 + 127)},
      {"zzzzzzz", 0x0CD7FABAu},  // wraps in 32 bits
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(HashName(name), expected) << name;
}

TEST(Whirlpool, PublishedVectors) {
  EXPECT_EQ(WhirlpoolHex(""),
            "19FA61D75522A4669B44E39C1D2E1726C530232130D407F89AFEE0964997F7A7"
            "3E83BE698B288FEBCF88E3E03C4F0757EA8964E59B63D93708B138CC42A66EB3");
  // A million bytes are exactly 15625 blocks of 64, so the padding needs a block of its own.
  EXPECT_EQ(WhirlpoolHex(std::string(1000000, 'a')),
            "0C99005BEB57EFF50A7CF005560DDF5D29057FD86B20BFD62DECA0F1CCEA4AF5"
            "1FC15490EDDC47AF32BB2B66C34FF9AD8C6008AD677F77126953B226E4ED8B01");
}

// Feeding the same bytes in uneven pieces must give the one-shot digest: the
// cache adds container bytes as they arrive.
TEST(Whirlpool, PiecewiseEqualsOneShot) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  uint8_t expected[kWhirlpoolDigestBytes];
  WhirlpoolDigest(data.data(), data.size(), expected);
  // Sizes below, equal to and above the 64-byte block, so pieces end both inside a block and on
  // its edge.
  for (size_t piece : {1u, 7u, 31u, 64u, 65u, 333u}) {
    WhirlpoolState state;
    WhirlpoolInit(state);
    for (size_t at = 0; at < data.size(); at += piece) {
      size_t n = std::min(piece, data.size() - at);
      // The add call takes its length in bits, hence n * 8.
      WhirlpoolAdd(data.data() + at, n * 8, state);
    }
    uint8_t digest[kWhirlpoolDigestBytes];
    WhirlpoolFinalize(state, digest);
    EXPECT_EQ(Hex(digest, 64), Hex(expected, 64)) << "piece " << piece;
  }
}

}  // namespace
}  // namespace hlx
