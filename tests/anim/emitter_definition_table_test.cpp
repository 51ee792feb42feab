// Preparing decoded emitter definitions: units, colour channels, middle keys
// and their slopes, and the storage rules of the table.
#include <gtest/gtest.h>

#include "anim/EmitterDefinitionTable.h"

namespace hlx {
namespace {

// Converts one record into a fresh definition, so nothing carries over between calls. The fixed
// index 3 is what the defaults test expects back in `index`.
EmitterDefinition Prepare(const EmitterDefinitionRecord& d) {
  EmitterDefinition e;
  PrepareEmitterDefinition(d, 3, e);
  return e;
}

TEST(EmitterDefinitionTable, LoaderDefaultsGiveNoMiddleKeys) {
  const EmitterDefinition e = Prepare(EmitterDefinitionRecord{});
  EXPECT_EQ(e.index, 3);
  // FLT_MIN marks "no middle key". It is the smallest positive normal float, not a negative
  // number, so it has to be compared exactly and never by sign.
  for (float v : {e.speedMiddle, e.speedMiddleTime, e.speedSlope, e.keyedMiddle, e.keyedMiddleTime,
                  e.colourMiddleTime, e.alphaMiddleTime, e.redSlope, e.greenSlope, e.blueSlope, e.alphaSlope}) {
    EXPECT_EQ(v, FLT_MIN);
  }
  // The keyed slope is the exception: without a middle key it is a plain 0, so `keyedMiddleTime`
  // is the field that tells whether the key exists.
  EXPECT_EQ(e.keyedSlope, 0.0f);
  EXPECT_EQ(e.colourMiddle, 0u);
  EXPECT_EQ(e.colourFirst, 0xFFu);  // both colours transparent: made opaque
  EXPECT_EQ(e.colourSecond, 0xFFu);
  EXPECT_EQ(e.paramC, -2);
  EXPECT_TRUE(e.flagA);
}

TEST(EmitterDefinitionTable, UnitsAndSlopes) {
  EmitterDefinitionRecord d;
  // 50 ticks make a second, so 25 becomes 0.5.
  d.lifetimeTicks[0] = 25;
  d.lifetimeTicks[1] = 50;  // 1 second
  // The raw rate is in 64ths per tick: 128 / 64 * 50 = 100 per second.
  d.emissionRateRaw[0] = 128;
  d.emissionRateRaw[1] = 256;
  d.speedRange[0] = 0;
  // 131072 * 50 / 262144 = 25, and the middle value 262144 gives 50 by the same scale.
  d.speedRange[1] = 131072;  // 25 per second
  d.speedMiddleRaw = 262144;
  d.keyedRange[0] = 10;
  d.keyedRange[1] = 20;
  d.keyedMiddleRaw = 30;
  // A percentage of the maximum lifetime: 50% of 1 s puts the key at 0.5 s. The speed percentage
  // keeps its default, which lands at the full 1 s.
  d.keyedMiddlePercent = 50;
  d.speedDampingRaw = 25600;
  d.speedDampingMode = 1;
  d.idList2 = {4, 5};
  const EmitterDefinition e = Prepare(d);
  EXPECT_FLOAT_EQ(e.lifetimeMin, 0.5f);
  EXPECT_FLOAT_EQ(e.lifetimeMax, 1.0f);
  EXPECT_FLOAT_EQ(e.emissionRateMin, 100.0f);
  EXPECT_FLOAT_EQ(e.emissionRateMax, 200.0f);
  EXPECT_FLOAT_EQ(e.speedMax, 25.0f);
  EXPECT_FLOAT_EQ(e.speedMiddle, 50.0f);
  EXPECT_FLOAT_EQ(e.speedMiddleTime, 1.0f);
  EXPECT_FLOAT_EQ(e.speedSlope, 37.5f);  // from the range's average 12.5 to 50 in 1 s
  // Keyed values are scaled by 4: the range 10 to 20 becomes 40 to 80, average 60, and the middle
  // 30 becomes 120.
  EXPECT_FLOAT_EQ(e.keyedMin, 40.0f);
  EXPECT_FLOAT_EQ(e.keyedMiddle, 120.0f);
  EXPECT_FLOAT_EQ(e.keyedMiddleTime, 0.5f);
  EXPECT_FLOAT_EQ(e.keyedSlope, 120.0f);  // (120 - 60) / 0.5
  EXPECT_FLOAT_EQ(e.speedDamping, 1.0f);
  EXPECT_EQ(e.idList2, (std::vector<int32_t>{4, 5}));
  EXPECT_TRUE(e.idList1.empty());

  struct Damping {
    int32_t raw;
    int32_t mode;
    float expected;
  };
  // The same raw 25600 that gave 1.0 in mode 1 gives 1/256 in mode 0. Negative and zero input both
  // end at 0.
  for (const Damping& c : {Damping{25600, 0, 0.00390625f}, Damping{-25600, 1, 0.0f}, Damping{0, 0, 0.0f}}) {
    d.speedDampingRaw = c.raw;
    d.speedDampingMode = c.mode;
    EXPECT_FLOAT_EQ(Prepare(d).speedDamping, c.expected) << c.raw;
  }
}

TEST(EmitterDefinitionTable, ZeroSlopesAndEqualKeysCountAsNoMiddleKey) {
  struct Case {
    const char* name;
    int32_t speedRange[2];
    int32_t speedMiddle;
    int32_t speedPercent;
    bool middleKey;
  };
  // A middle speed equal to both ends adds nothing to the curve, and 0 percent would put the key
  // at time 0, leaving no time span to divide the slope by. Only the last row has both a differing
  // value and a usable time.
  const Case cases[] = {{"equal to both ends", {100, 100}, 100, 100, false},
                        {"percentage 0", {0, 100}, 300, 0, false},
                        {"given", {0, 100}, 300, 100, true}};
  for (const Case& c : cases) {
    EmitterDefinitionRecord d;
    d.lifetimeTicks[1] = 50;
    d.speedRange[0] = c.speedRange[0];
    d.speedRange[1] = c.speedRange[1];
    d.speedMiddleRaw = c.speedMiddle;
    d.speedMiddlePercent = c.speedPercent;
    const EmitterDefinition e = Prepare(d);
    // Time and slope must agree: either both are set or both stay at FLT_MIN.
    EXPECT_EQ(e.speedMiddleTime != FLT_MIN, c.middleKey) << c.name;
    EXPECT_EQ(e.speedSlope != FLT_MIN, c.middleKey) << c.name;
  }
}

TEST(EmitterDefinitionTable, ColourChannelsAndMiddleColour) {
  EmitterDefinitionRecord d;
  d.lifetimeTicks[1] = 50;
  // Input is ARGB and the prepared colour is RGBA, so 0x00102030 becomes 0x102030FF once the zero
  // alpha of both ends is made opaque.
  d.colourFirstArgb = 0x00102030;
  d.colourSecondArgb = 0x00405060;
  EmitterDefinition e = Prepare(d);
  EXPECT_EQ(e.colourFirst, 0x102030FFu);
  EXPECT_EQ(e.colourSecond, 0x405060FFu);
  EXPECT_EQ(e.greenLow, 0x20);
  EXPECT_EQ(e.greenHigh, 0x50);
  // Deltas are second minus first: 0x50 - 0x20 = 0x30.
  EXPECT_EQ(e.greenDelta, 0x30);

  // Without the gradient a brighter first colour swaps low and high; the delta keeps its sign.
  d.colourOnGradient = 0;
  d.colourFirstArgb = 0xFF800000;
  d.colourSecondArgb = 0xFF200000;
  e = Prepare(d);
  EXPECT_EQ(e.redLow, 0x20);
  EXPECT_EQ(e.redHigh, 0x80);
  EXPECT_EQ(e.redDelta, -0x60);

  // A middle colour equal to both ends gives no middle colour and no slopes.
  d.colourOnGradient = 1;
  d.colourFirstArgb = d.colourSecondArgb = 0xFF123456;
  d.colourMiddleArgb = static_cast<int32_t>(0xFF123456);
  e = Prepare(d);
  EXPECT_EQ(e.colourMiddle, 0u);
  EXPECT_EQ(e.redSlope, FLT_MIN);
  EXPECT_EQ(e.alphaSlope, FLT_MIN);

  // An alpha slope of exactly 0 is stored as 255.
  d.colourFirstArgb = 0xFF000000;
  // Alpha is 0xFF in all three colours, so its slope works out to 0 while red still climbs from an
  // average of 16 to 64.
  d.colourSecondArgb = 0xFF202020;
  d.colourMiddleArgb = static_cast<int32_t>(0xFF404040);
  e = Prepare(d);
  EXPECT_EQ(e.colourMiddle, 0x404040FFu);
  EXPECT_FLOAT_EQ(e.colourMiddleTime, 1.0f);
  EXPECT_FLOAT_EQ(e.redSlope, 48.0f);  // 64 - (32 / 2 + 0) per second
  EXPECT_EQ(e.alphaSlope, 255.0f);
}

TEST(EmitterDefinitionTable, CountZeroFreesAndAnUnchangedCountReuses) {
  std::vector<EmitterDefinitionRecord> decoded(3);
  decoded[1].paramA = 7;
  decoded[2].idList3 = {1};
  EmitterDefinitionTable table;
  // The table reads the records through this pointer, so later edits to `decoded` show up at the
  // next PrepareDefinitions call.
  table.decoded = &decoded;
  table.definitionCount = 3;
  table.PrepareDefinitions();
  ASSERT_EQ(table.runtimeCount, 3u);
  EXPECT_EQ(table.runtimeCapacity, 3u);
  // Kept only to compare addresses: an unchanged count must convert into the same storage.
  const EmitterDefinition* storage = table.runtimeRecords.data();
  EXPECT_EQ(table.Find(1)->paramA, 7);
  decoded[2].idList3.clear();
  table.PrepareDefinitions();
  EXPECT_EQ(table.runtimeRecords.data(), storage);
  EXPECT_TRUE(table.Find(2)->idList3.empty());  // reset before converting again
  table.definitionCount = 2;
  table.PrepareDefinitions();
  EXPECT_EQ(table.runtimeRecords.size(), 2u);
  EXPECT_EQ(table.Find(2), nullptr);
  table.definitionCount = 9;  // more than the loader holds: cut to what is there
  table.PrepareDefinitions();
  EXPECT_EQ(table.runtimeCount, 3u);
  table.definitionCount = 0;
  table.PrepareDefinitions();
  EXPECT_EQ(table.runtimeCount, 0u);
  EXPECT_EQ(table.runtimeCapacity, 0u);
  EXPECT_TRUE(table.runtimeRecords.empty());
}

}  // namespace
}  // namespace hlx
