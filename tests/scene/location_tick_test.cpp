#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/random/Random30.h"
#include "scene/locations/LocationTick.h"

namespace hlx {
namespace {

TEST(LocationSounds, CountdownStartsWithoutAJumpAndWaitsForPlayingSounds) {
  LocationSoundTimer timer;
  timer.countdown = 10;
  EXPECT_FALSE(timer.Step(5000, false));  // the first update counts no elapsed ticks
  EXPECT_EQ(timer.countdown, 10);
  EXPECT_FALSE(timer.Step(5009, false));
  EXPECT_EQ(timer.countdown, 1);
  EXPECT_FALSE(timer.Step(5010, true));  // due, but a sound is playing
  EXPECT_EQ(timer.countdown, 0);
  EXPECT_FALSE(timer.Step(5012, true));  // and the countdown keeps running below 1
  EXPECT_EQ(timer.countdown, -2);
  EXPECT_TRUE(timer.Step(5013, false));
  timer.Restart(100, 150);
  EXPECT_GE(timer.countdown, 100);
  EXPECT_LT(timer.countdown, 150);

  EXPECT_EQ(PickAmbientSound(1), 0);
  for (int i = 0; i < 200; ++i) {
    const int32_t pick = PickAmbientSound(4);
    ASSERT_GE(pick, 0);
    ASSERT_LE(pick, 2);  // never the last id of the list
  }
}

HighlightStyle TickStyle(int32_t mode, float strength) {
  HighlightStyle s;
  s.mode = mode;
  s.width = strength;
  s.colour[0] = 0.075f;
  s.colour[1] = 0.91f;
  s.colour[2] = 0.86f;
  return s;
}

TEST(LocationBatchHighlight, InstancesMarksAndModelValues) {
  BatchHighlightSettings settings;
  settings.farSq = 1.0e8f;
  settings.nearSq = 10000.0f;
  settings.scale = 200.0f;

  // Mode 3 never marks anything.
  std::vector<BatchHighlightInstance> all(2);
  for (auto& in : all) {
    in.hasObject = true;
    in.weight = 1.0f;
    in.marks = 3;
  }
  BatchHighlightResult r = EvaluateBatchHighlight(TickStyle(3, 4), all, settings);
  EXPECT_FALSE(r.highlight);
  EXPECT_EQ(all[0].marks, 0);
  EXPECT_EQ(all[1].marks, 0);

  // Mode 1, steady, at exactly the squared near distance: the near formula.
  std::vector<BatchHighlightInstance> one(1);
  one[0].hasObject = true;
  one[0].distanceSq = 10000.0f;
  r = EvaluateBatchHighlight(TickStyle(1, 4), one, settings);
  ASSERT_TRUE(r.highlight);
  EXPECT_FLOAT_EQ(r.intensity, (0.6f + 0.4f * 100.0f / 200.0f) * 0.83f);
  EXPECT_EQ(one[0].marks, kHighlightSteadyMark);
  // Beyond it: 1 - min((sqrt(d) - scale) * 0.001, 1).
  one[0].distanceSq = 250000.0f;
  r = EvaluateBatchHighlight(TickStyle(1, 0), one, settings);
  EXPECT_FLOAT_EQ(r.intensity, (1.0f - 0.3f) * 0.5f);

  // A suppressing definition: no steady outline, but a flash still shows.
  std::vector<BatchHighlightInstance> flash(3);
  for (auto& in : flash) {
    in.hasObject = true;
    in.definitionAllows = false;
    in.weight = 0.5f;
  }
  flash[1].phase = 1.5f;  // q = 0.75
  flash[2].phase = 0.5f;  // q = 0.25: the best candidate
  r = EvaluateBatchHighlight(TickStyle(0, 4), flash, settings);
  EXPECT_EQ(flash[0].marks, 0);
  EXPECT_EQ(flash[1].marks, 0);  // the earlier candidate lost its mark to a better one
  EXPECT_EQ(flash[2].marks, kHighlightPulseMark);
  ASSERT_TRUE(r.highlight);
  EXPECT_FLOAT_EQ(r.intensity, 0.5f * 0.83f);  // the candidate's weight
  ASSERT_TRUE(r.pulse);
  EXPECT_FLOAT_EQ(r.pulseAlpha, 0.83f * 0.5f);
  EXPECT_FLOAT_EQ(r.pulseStrength, 1.5f * 4.0f);  // p = 0.5
}

TEST(LocationBatchHighlight, PulseLightnessMovesTowardItsTarget) {
  const float grey[3] = {0.25f, 0.25f, 0.25f};
  float out[3];
  LightenTowardPulse(grey, 0.0f, out);
  EXPECT_NEAR(out[0], 0.25f, 1e-6f);
  LightenTowardPulse(grey, 1.0f, out);
  EXPECT_NEAR(out[0], 0.85f, 1e-6f);
  LightenTowardPulse(grey, 0.5f, out);
  EXPECT_NEAR(out[1], 0.55f, 1e-6f);
  const float red[3] = {1.0f, 0.0f, 0.0f};  // lightness 0.5
  LightenTowardPulse(red, 1.0f, out);
  EXPECT_NEAR(out[0], 1.0f, 1e-5f);
  EXPECT_NEAR(out[1], 0.7f, 1e-5f);
  EXPECT_NEAR(out[2], 0.7f, 1e-5f);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(LocationEntityHighlight, EntryAndFactorTable) {
  struct Case {
    bool hasDefinition, emptyOptions, suppress, pinned;
    int32_t type, target;
    bool steady;
    bool cleared;
    int32_t entry;
    float factor;
  };
  const Case cases[] = {
      {false, false, false, false, 0, 0, true, true, 5, 1},   // no definition, steady: cleared
      {false, false, false, false, 0, 0, false, false, 5, 1},
      {true, true, true, false, 0, 0, false, false, 5, 0},    // empty options, suppressed
      {true, true, true, true, 0, 0, false, false, 5, 1},     // ... but pinned
      {true, true, false, false, 0, 0, true, true, 5, 1},
      {true, false, true, true, 3, 0, true, false, 7, 1},     // pinned
      {true, false, true, false, 9, 4, true, false, 7, 0},
      {true, false, false, false, 9, 0, true, false, 5, 1},
      {true, false, false, false, 8, 0, true, true, 5, 1},
      {true, false, true, false, 8, 0, false, false, 5, 0},
      {true, false, true, false, 3, 0, true, false, 3, 0},    // suppressed type 3: no steady outline
      {true, false, true, false, 3, 0, false, false, 3, 0},   // ...its flash weight is not scaled
      {true, false, false, false, 12, 0, true, false, 0, 1},  // larger types use entry 0
  };
  for (const Case& c : cases) {
    EntityHighlightFacts f;
    f.hasDefinition = c.hasDefinition;
    f.emptyOptions = c.emptyOptions;
    f.suppress = c.suppress;
    f.pinned = c.pinned;
    f.interactionType = c.type;
    f.typeNineTarget = c.target;
    const EntityHighlightChoice got = ChooseEntityHighlight(f, c.steady);
    EXPECT_EQ(got.cleared, c.cleared) << c.type << " steady " << c.steady;
    if (!c.cleared) {
      EXPECT_EQ(got.entry, c.entry) << c.type;
      EXPECT_FLOAT_EQ(got.factor, c.factor) << c.type;
    }
  }
}

}  // namespace
}  // namespace hlx
