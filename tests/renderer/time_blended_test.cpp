// Time-blended values read against the frame time (a table), the distance
// fog's uniform data and the volumetric-scattering test.
#include <gtest/gtest.h>

#include "render/views/TimeBlended.h"

namespace hlx {
namespace {

TEST(TimeBlended, ValuesAcrossTheTransition) {
  TimeBlendedFloat value;
  value.startTime = 1000;
  value.startValue = {2.0f};
  value.endTime = 3000;
  // Time 1500 is a quarter of the way from 1000 to 3000, so the expected value is 2 + 0.25 * 4 =
  // 3.
  value.endValue = {6.0f};
  struct Case {
    uint64_t now;
    float expected;
    bool inTransition;
  };
  const Case cases[] = {
      {0, 2.0f, false}, {999, 2.0f, false}, {1000, 2.0f, true}, {1500, 3.0f, true},
      {2000, 4.0f, true}, {2999, 5.998f, true}, {3000, 6.0f, false}, {90000, 6.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(value.Evaluate(c.now)[0], c.expected, 1e-5f) << c.now;
    // The transition is half-open: time 1000 already counts as inside although the value is still
    // 2, and time 3000 counts as finished.
    EXPECT_EQ(value.InTransition(c.now), c.inTransition) << c.now;
  }
  // A blend whose start and end coincide jumps at that time.
  value.startTime = value.endTime = 500;
  EXPECT_EQ(value.Evaluate(499)[0], 2.0f);
  EXPECT_EQ(value.Evaluate(500)[0], 6.0f);
}

TEST(TimeBlended, FogData) {
  DistanceFogState fog;
  // Equal start and end values hold each setting constant, so the time passed to Update has no
  // bearing on these first results.
  fog.colour.startValue = fog.colour.endValue = {0.5f, 0.25f, 1.0f, 1.0f};
  fog.distances.startValue = fog.distances.endValue = {0.0f, 1000.0f};
  fog.scale.startValue = fog.scale.endValue = {1.0f};
  fog.exponent.startValue = fog.exponent.endValue = {1.0f};
  fog.extra.startValue = fog.extra.endValue = {0.75f};
  fog.intensity = 2.0f;
  DistanceFogData data = fog.Update(10);
  EXPECT_FLOAT_EQ(data.inverseRange, 0.001f);
  EXPECT_FLOAT_EQ(data.end, 1000.0f);
  EXPECT_FLOAT_EQ(data.startTerm, 0.0f);
  EXPECT_FLOAT_EQ(data.extra, 0.75f);
  // Intensity multiplies the colour: 0.5 * 2 = 1 and 0.25 * 2 = 0.5.
  EXPECT_FLOAT_EQ(data.colour[0], 1.0f);
  EXPECT_FLOAT_EQ(data.colour[1], 0.5f);
  // Update also keeps the distances it evaluated in the fog object, so this reads the state left
  // by the latest call.
  EXPECT_EQ(fog.lastDistances[1], 1000.0f);
  // Half way through a blend of the start from 0 to 500 with exponent 2.
  fog.distances.startTime = 100;
  fog.distances.endTime = 300;
  // The start value is still {0, 1000} from above, so only the near distance moves.
  fog.distances.endValue = {500.0f, 1000.0f};
  fog.exponent.startValue = fog.exponent.endValue = {2.0f};
  data = fog.Update(200);
  EXPECT_FLOAT_EQ(fog.lastDistances[0], 250.0f);
  // With the start at 250 and the end at 1000, (250 / 1000) squared is 0.0625, and the range is
  // 750.
  EXPECT_FLOAT_EQ(data.startTerm, 0.0625f);
  EXPECT_FLOAT_EQ(data.inverseRange, 1.0f / 750.0f);
  // A fog of no depth gives zeros, not infinities.
  fog.distances = TimeBlendedPair{};
  data = fog.Update(200);
  EXPECT_EQ(data.inverseRange, 0.0f);
  EXPECT_EQ(data.startTerm, 0.0f);
}

TEST(TimeBlended, VolumetricScatteringTest) {
  // Gives both ends of the blend the same value, so evaluating at time 0 yields v.
  auto constant = [](float v) {
    TimeBlendedFloat value;
    value.startValue = value.endValue = {v};
    return value;
  };
  struct Case {
    bool sunlight;
    bool shadows;
    float strength;
    float b;
    float c;
    bool inactive;
  };
  const Case cases[] = {
      {true, true, 1.0f, 0.0f, 0.0f, true},  {true, true, 1.0f, 0.5f, 0.0f, false},
      {true, true, 1.0f, 0.0f, 0.3f, false}, {true, true, 0.0f, 0.5f, 0.3f, true},
      {false, true, 1.0f, 0.5f, 0.3f, true}, {true, false, 1.0f, 0.5f, 0.3f, true},
  };
  for (const Case& c : cases) {
    // The test is active only with sunlight, shadows, a nonzero strength and at least one of the
    // last two values nonzero; each inactive row breaks one of these conditions.
    EXPECT_EQ(VolumetricScatteringInactive(c.sunlight, c.shadows, constant(c.strength), constant(c.b), constant(c.c), 0),
              c.inactive)
        << c.strength << " " << c.b << " " << c.c;
  }
}

}  // namespace
}  // namespace hlx
