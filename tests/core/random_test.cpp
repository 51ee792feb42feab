#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "core/random/Random.h"
#include "core/random/Random30.h"
#include "core/random/RandomGenerator.h"

namespace hlx {
namespace {

TEST(Random, GeneratorIsTheStandardTwisterWithSeed5489) {
  RandomGenerator generator;
  std::mt19937 reference(5489);
  EXPECT_EQ(generator.Next(), 3499211612u);  // first output of MT19937 with seed 5489
  reference();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(generator.Float01(), static_cast<float>(reference()) * 0x1p-32f);
  }
}

TEST(Random, IntUsesOneDrawPerAcceptedValue) {
  RandomGenerator generator;
  std::mt19937 reference(5489);
  EXPECT_EQ(generator.Int({5, 5}), 5);
  reference();  // the single-value range still consumes one draw
  EXPECT_EQ(generator.Next(), static_cast<uint32_t>(reference()));

  // The whole 32-bit range: minimum plus the draw.
  const uint32_t draw = static_cast<uint32_t>(reference());
  EXPECT_EQ(generator.Int({INT32_MIN, INT32_MAX}), static_cast<int32_t>(0x80000000u + draw));

  // A small range: draw / (0xFFFFFFFF / 10), rejecting the few draws at the top.
  for (int i = 0; i < 20; ++i) {
    uint32_t value;
    do {
      value = static_cast<uint32_t>(reference());
    } while (value >= 4294967290u);
    EXPECT_EQ(generator.Int({-4, 5}), -4 + static_cast<int32_t>(value / 429496729u));
  }
}

TEST(Random, RangesAndBounds) {
  RandomGenerator generator(77);
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    EXPECT_GE(generator.Int(kDefaultRandomIntRange), 0);
    const int32_t v = generator.Int({-3, 3});
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 3);
    seen.insert(v);
    const float f = generator.Float01();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
  }
  EXPECT_EQ(seen.size(), 7u);
}

TEST(RandomDeathTest, FirstDrawOfAProcessIsTheSeed5489Sequence) {
  // The threadsafe style runs the check in a freshly started copy of this
  // program, where nothing has drawn yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::mt19937 reference(5489);
        const float first = static_cast<float>(reference()) * 0x1p-32f;
        reference();  // the draw of RandomInt
        const float third = static_cast<float>(reference()) * 0x1p-32f;
        const bool ok = RandomFloat01() == first && RandomInt({5, 5}) == 5 && RandomFloat01() == third;
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Random, WorkerThreadsDrawFromTheirOwnGenerators) {
  RandomGenerator mainCopy = ThreadRandomGenerator();
  uint32_t firstOfWorker[2] = {};
  for (uint32_t& first : firstOfWorker) {
    std::thread worker([&first] {
      first = ThreadRandomGenerator().Next();
      for (int i = 0; i < 100; ++i) {
        RandomFloat01();
        RandomInt({0, 9});
      }
    });
    worker.join();
  }
  EXPECT_NE(firstOfWorker[0], firstOfWorker[1]);
  // The main thread's sequence went on undisturbed.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(RandomFloat01(), mainCopy.Float01());
  }
}

TEST(Random30, StepsInFifteenBitHalves) {
  const RandomState30 before = gRandomState30;
  EXPECT_EQ(NextRandom30(1), 0);
  const uint64_t expected = (uint64_t{before.state} * before.multiplier + 1) % (1u << 30);
  EXPECT_EQ(gRandomState30.state, expected);

  RandomState30 fresh;
  const uint32_t first = static_cast<uint32_t>((123456789ull * 31415821ull + 1) % (1u << 30));
  EXPECT_FLOAT_EQ(NextRandom30Float(fresh, 2.0f), 2.0f * static_cast<float>(first) * 9.313226e-10f);
  EXPECT_EQ(fresh.state, first);

  RandomState30 local;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t next = (uint64_t{local.state} * local.multiplier + 1) % (1u << 30);
    const uint32_t got = local.Step();
    ASSERT_EQ(got, next);
    const int32_t bounded = static_cast<int32_t>((1000 * int64_t{got >> 15}) >> 15);
    EXPECT_GE(bounded, 0);
    EXPECT_LT(bounded, 1000);
  }
}

TEST(Random30, BoundedDrawsStayBelowTheBound) {
  for (const int32_t bound : {1, 2, 255, 65535}) {
    for (int i = 0; i < 500; ++i) {
      const int32_t v = NextRandom30(bound);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, bound);
    }
  }
}

}  // namespace
}  // namespace hlx
