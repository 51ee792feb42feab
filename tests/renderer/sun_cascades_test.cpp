// The sun's cascades: the blended sun direction, the reuse decision, split
// weights, the cascade schedule, the sun camera's up vector and the
// sun-shadow uniform data; the volumetric-scattering test.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/views/SunCascades.h"

namespace hlx {
namespace {

TEST(SunCascades, SunDirectionFollowsTheGreatCircle) {
  SunDirectionBlend blend;
  blend.startTime = 1000;
  blend.endTime = 2000;
  blend.from = Vector3(1.0f, 0.0f, 0.0f);
  blend.to = Vector3(0.0f, 1.0f, 0.0f);
  struct Case {
    uint64_t now;
    float x;
    float y;
  };
  const float half = std::sqrt(0.5f);
  // Times outside 1000 to 2000 clamp to the nearer end. At 1500 the blend is halfway through the
  // 90 degree arc, at 45 degrees, so both components are sqrt(0.5), about 0.707; a plain linear
  // mix would give 0.5 each and a vector shorter than one.
  const Case cases[] = {{0, 1.0f, 0.0f}, {1000, 1.0f, 0.0f}, {1500, half, half}, {2000, 0.0f, 1.0f}, {5000, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    const Vector3 d = blend.Evaluate(c.now);
    EXPECT_NEAR(d.x, c.x, 1e-5f) << c.now;
    EXPECT_NEAR(d.y, c.y, 1e-5f) << c.now;
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);
  }
  // Unnormalised ends come out unit length; a zero direction stays zero.
  blend.from = blend.to = Vector3(0.0f, -4.0f, 0.0f);
  // Equal ends leave no angle between them, so a great-circle blend has no sine to divide by and
  // must still give a finite result.
  EXPECT_NEAR(blend.Evaluate(1500).y, -1.0f, 1e-6f);
  blend.from = blend.to = Vector3();
  EXPECT_EQ(blend.Evaluate(0).LengthSquared(), 0.0f);
}

TEST(SunCascades, ReuseDecision) {
  const Matrix still;
  Matrix turned;
  turned.m[8] = 0.0f, turned.m[9] = 0.0f, turned.m[10] = 0.0f;
  // The replaced axis stays unit length (0.01 + 0.99 = 1), which makes this a pure turn of about
  // 5.7 degrees.
  turned.m[8] = 0.1f, turned.m[10] = std::sqrt(1.0f - 0.01f);
  const float here[3] = {100.0f, 0.0f, 100.0f};
  // The pair brackets the movement limit: 12.4 units along z still allows reuse, while exactly
  // 12.5 does not, so the limit itself counts as too far.
  const float near[3] = {100.0f, 0.0f, 112.4f};
  const float far[3] = {100.0f, 0.0f, 112.5f};
  EXPECT_TRUE(CascadesReusable(true, here, near, still, still, false));
  EXPECT_FALSE(CascadesReusable(true, here, far, still, still, false)) << "12.5 units forces all cascades";
  EXPECT_FALSE(CascadesReusable(true, here, here, still, turned, false));
  EXPECT_FALSE(CascadesReusable(true, here, here, still, still, true)) << "a sun transition forces all cascades";
  EXPECT_FALSE(CascadesReusable(false, here, here, still, still, false));
}

TEST(SunCascades, SplitWeights) {
  // The second argument snaps to fifths: 2.5 goes up to 3, giving 3/5. Rounding halves to even
  // would give 2/5 here, and the 0.3 case below could not tell the two apart, since 1.5 becomes 2
  // either way.
  EXPECT_FLOAT_EQ(CascadeSplitWeight(1.0f, 0.5f), 0.6f) << "5 x 0.5 rounds to 3";
  EXPECT_FLOAT_EQ(CascadeSplitWeight(1.0f, 0.3f), 0.4f);
  EXPECT_FLOAT_EQ(CascadeSplitWeight(0.5f, 1.0f), 0.5f);
}

TEST(SunCascades, UpVectorAndSchedule) {
  // A sun pointing straight down is parallel to the y axis, which therefore can't serve as the up
  // vector; x takes its place.
  const Vector3 vertical = SunViewUp(Vector3(0.0f, -1.0f, 0.0f));
  EXPECT_EQ(vertical.x, 1.0f);
  EXPECT_EQ(vertical.y, 0.0f);
  const Vector3 slanted = SunViewUp(Vector3(0.0f, -0.8f, 0.6f));
  EXPECT_EQ(slanted.y, 1.0f);
  // Interval 3 with reuse: due on every third frame; without reuse every frame.
  uint32_t counter = 0;
  std::vector<bool> due;
  // The counter is carried from call to call and restarts when the cascade is due, hence frames 2
  // and 5.
  for (int frame = 0; frame < 6; ++frame) due.push_back(ScheduleCascade(counter, 3, true));
  EXPECT_EQ(due, (std::vector<bool>{false, false, true, false, false, true}));
  // Starting partway through an interval shows that a forced draw also restarts the count, so the
  // next interval is measured from it.
  counter = 1;
  EXPECT_TRUE(ScheduleCascade(counter, 3, false));
  EXPECT_EQ(counter, 0u);
}

TEST(SunCascades, ShadowDataLayout) {
  SunlightShadowsImage data;
  float* v = reinterpret_cast<float*>(&data);
  // The marker value shows which elements the build leaves unwritten; the later checks for -9
  // depend on it.
  for (int i = 0; i < 164; ++i) v[i] = -9.0f;
  CascadeShadowInputs in;
  in.splits = {500.0f, 1500.0f, 4000.0f, 4000.0f};
  in.atlasSize = 2048;
  in.tileSize = 1024;
  in.border = 2.0f;
  in.fadeValue = 0.25f;
  in.cascadeCount = 3;
  in.fadeStartFraction = 0.5f;
  in.nearDistance = 100.0f;
  in.farDistance = 5000.0f;
  in.distanceFraction = 0.1f;
  for (int i = 0; i < 3; ++i) {
    in.projectionA[i].m[0] = 2.0f;
    // A different x offset per cascade exposes data written to the wrong cascade's slot.
    in.projectionA[i].m[12] = static_cast<float>(i);
    in.quadrant[i].m[0] = 0.25f;
    in.sphere[i][3] = 3.0f;
  }
  BuildCascadeShadowData(data, in);
  EXPECT_EQ(v[0], 500.0f);
  EXPECT_FLOAT_EQ(v[4], 1.0f / 2048.0f);
  // The tile loses its border on both sides: 1024 - 2 x 2 = 1020.
  EXPECT_FLOAT_EQ(v[5], 1.0f / 1020.0f);
  EXPECT_EQ(v[6], 0.25f);
  EXPECT_EQ(v[7], 3.0f);
  EXPECT_FLOAT_EQ(v[8], 1500.0f + 2500.0f * 0.5f) << "fade start between the last two splits";
  EXPECT_EQ(v[9], 5000.0f);
  // The reciprocal of the fade's length, from its start at 2750 to the far distance of 5000.
  EXPECT_FLOAT_EQ(v[10], 1.0f / (5000.0f - 2750.0f));
  EXPECT_EQ(v[11], 2.0f);
  EXPECT_FLOAT_EQ(v[12], 0.5f) << "A x quadrant, element 0";
  EXPECT_FLOAT_EQ(v[28 + 8], 0.5f) << "cascade 2's x offset: 2 x 0.25";
  EXPECT_EQ(v[108 + 3], 9.0f) << "radius squared";
  // Cascade 3 (index 3) rows stay as they were.
  EXPECT_EQ(v[12 + 12], -9.0f);
  EXPECT_EQ(v[108 + 12], -9.0f);
  // Atlas extents of cascade 1 (right half, top row).
  EXPECT_FLOAT_EQ(v[124 + 4], 2.5f);
  // Tiles of 1024 in an atlas of 2048 form a two by two grid, so cascade 1 spans 0.5 to 1.0
  // across.
  EXPECT_FLOAT_EQ(v[140 + 4], 0.5f);
  EXPECT_FLOAT_EQ(v[140 + 6], 1.0f);
  // Enable flags (1, 1, 1, 0); the filler keeps its content; the last float.
  EXPECT_EQ(v[156], 1.0f);
  EXPECT_EQ(v[158], 1.0f);
  EXPECT_EQ(v[159], 0.0f);
  EXPECT_EQ(v[160], -9.0f);
  EXPECT_FLOAT_EQ(v[163], 100.0f + 4900.0f * 0.1f);
  // One cascade: fade start from the first split; no cascade: no flags.
  in.cascadeCount = 1;
  BuildCascadeShadowData(data, in);
  // With a single cascade the fade is measured from zero: 500 x 0.5.
  EXPECT_FLOAT_EQ(v[8], 250.0f);
  // The same data is built again without refilling, so flags set by the three-cascade build must
  // be actively cleared, not just skipped.
  EXPECT_EQ(v[157], 0.0f);
  in.cascadeCount = 0;
  BuildCascadeShadowData(data, in);
  EXPECT_EQ(v[156], 0.0f);
}

TEST(SunCascades, VolumetricScatteringTest) {
  auto constant = [](float value) {
    FloatTransition t;
    t.startValue = t.endValue = value;
    return t;
  };
  struct Case {
    bool sunlight;
    bool shadows;
    float strength;
    float b;
    float c;
    bool inactive;
  };
  // Scattering is active only with sunlight, shadows and a non-zero strength, plus at least one of
  // b and c above zero; each row breaks or meets one of these conditions.
  const Case cases[] = {
      {true, true, 1.0f, 0.0f, 0.0f, true},  {true, true, 1.0f, 0.5f, 0.0f, false},
      {true, true, 1.0f, 0.0f, 0.3f, false}, {true, true, 0.0f, 0.5f, 0.3f, true},
      {false, true, 1.0f, 0.5f, 0.3f, true}, {true, false, 1.0f, 0.5f, 0.3f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumetricScatteringInactive(c.sunlight, c.shadows, constant(c.strength), constant(c.b), constant(c.c), 0),
              c.inactive)
        << c.strength << " " << c.b << " " << c.c;
  }
  // The strength read during a transition: 0 at its start, so inactive then.
  FloatTransition rising;
  rising.startTime = 100;
  rising.endTime = 200;
  rising.endValue = 1.0f;
  EXPECT_TRUE(VolumetricScatteringInactive(true, true, rising, constant(0.5f), constant(0.0f), 100));
  // Halfway from 100 to 200 the strength has risen above zero, which is enough to activate it.
  EXPECT_FALSE(VolumetricScatteringInactive(true, true, rising, constant(0.5f), constant(0.0f), 150));
}

}  // namespace
}  // namespace hlx
