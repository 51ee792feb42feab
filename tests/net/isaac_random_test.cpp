#include "net/IsaacRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace hlx {
namespace {

// n values in the order Next hands them out.
std::vector<uint32_t> Stream(IsaacRandom& random, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(random.Next());
    }
    return out;
}

TEST(IsaacRandom, ZeroSeedMatchesTheReferenceVector) {
    // The reference test seeds with all-zero results, then prints the results
    // of the next round from index 0 upwards. Seed already ran the first round,
    // so that round is the second block of 256 values Next hands out
    // (consumed from index 255 down, hence the reversal).
    static const uint32_t kReference[16] = {
        0xf650e4c8, 0xe448e96d, 0x98db2fb4, 0xf5fad54f, 0x433f1afb, 0xedec154a,
        0xd8370487, 0x46ca4f9a, 0x5de3743e, 0x88381097, 0xf1d444eb, 0x823cedb6,
        0x6a83e1e0, 0x4a5f6355, 0xc7442433, 0x25890e2e};
    IsaacRandom random;
    random.Seed(0, 0, 0, 0);
    const std::vector<uint32_t> stream = Stream(random, 512);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(stream[511 - i], kReference[i]) << "result " << i;
    }
}

TEST(IsaacRandom, ExplicitRefillGivesTheSameRoundAsRunningOut) {
    IsaacRandom byNext;
    IsaacRandom byRefill;
    byNext.Seed(1, 2, 3, 4);
    byRefill.Seed(1, 2, 3, 4);
    Stream(byNext, 256);
    byRefill.Refill();  // count stays 256: the next call reads the new round
    EXPECT_EQ(Stream(byNext, 256), Stream(byRefill, 256));
}

TEST(IsaacRandom, ResultsRunFromTheTopAndThe257thCallRefills) {
    IsaacRandom random;
    random.Seed(0x01020304, 0xdeadbeef, 0, 0xffffffff);
    IsaacRandom copy = random;
    const std::vector<uint32_t> first = Stream(random, 256);
    // Peek on a full instance reads results[255] and consumes nothing.
    EXPECT_EQ(copy.Peek(), first[0]);
    EXPECT_EQ(copy.Peek(), first[0]);
    EXPECT_EQ(Stream(copy, 256), first);

    // The 257th call is results[255] of the second round.
    IsaacRandom secondRound;
    secondRound.Seed(0x01020304, 0xdeadbeef, 0, 0xffffffff);
    secondRound.Refill();
    EXPECT_EQ(random.Next(), secondRound.Next());
}

TEST(IsaacRandom, PeekOnAnEmptyInstanceRefillsOnce) {
    IsaacRandom peeked;
    IsaacRandom plain;
    peeked.Seed(5, 6, 7, 8);
    plain.Seed(5, 6, 7, 8);
    Stream(peeked, 256);
    Stream(plain, 256);
    const uint32_t value = peeked.Peek();
    EXPECT_EQ(peeked.Next(), value);
    EXPECT_EQ(plain.Next(), value);
    // Both instances went through exactly one refill: their streams agree on.
    EXPECT_EQ(Stream(peeked, 300), Stream(plain, 300));
}

TEST(IsaacRandom, SeedWordsOfOneLoginGiveTwoDifferentStreams) {
    const uint32_t seed[4] = {0x11111111, 0x22222222, 0xfffffff0, 7};
    const uint32_t plus50[4] = {seed[0] + 50, seed[1] + 50, seed[2] + 50, seed[3] + 50};
    EXPECT_EQ(plus50[2], 0x00000022u);  // the addition wraps
    IsaacRandom out;
    IsaacRandom in;
    IsaacRandom again;
    out.Seed(seed);
    in.Seed(plus50);
    again.Seed(seed[0], seed[1], seed[2], seed[3]);
    EXPECT_NE(out.Peek(), in.Peek());
    const std::vector<uint32_t> outStream = Stream(out, 600);
    EXPECT_NE(outStream, Stream(in, 600));
    EXPECT_EQ(outStream, Stream(again, 600));
}

TEST(IsaacRandom, ReseedingStartsFromScratch) {
    IsaacRandom used;
    used.Seed(9, 9, 9, 9);
    Stream(used, 1000);
    used.Seed(3, 1, 4, 1);
    IsaacRandom fresh;
    fresh.Seed(3, 1, 4, 1);
    EXPECT_EQ(Stream(used, 700), Stream(fresh, 700));
}

}  // namespace
}  // namespace hlx
