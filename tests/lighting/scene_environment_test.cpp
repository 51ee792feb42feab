// The area environment applied to the scene: a new area starts 5000 ms
// transitions from where the values stand, the same area does not restart
// them, an instant scene settles at once, and the fog and sky follow.
#include <gtest/gtest.h>

#include <cmath>

#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/state/SceneEnvironment.h"
#include "lighting/state/SkyState.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"
#include "world/update/MapSquareNode.h"

namespace hlx {
namespace {

SharedRef<EnvironmentRecord> Record(uint32_t sun, float lightExtra, int32_t sky) {
  SharedRef<EnvironmentRecord> r = MakeShared<EnvironmentRecord>();
  r->sunColour = sun;
  r->lightExtra = lightExtra;
  r->lightVector[0] = 0.0f;
  r->lightVector[1] = 10.0f;
  r->lightVector[2] = 0.0f;
  r->lightFactors[1] = 1.0f;
  r->fogStart = 0;
  r->fogEnd = 0.0f;
  r->idA = sky;
  return r;
}

class SceneEnvironmentGl : public test::GlTest {};

TEST_F(SceneEnvironmentGl, CrossingIntoAnotherAreaStartsTheTransitions) {
  ReadyMainContext();
  test::LightingTestHost host;
  SunlightBlock sunlight(&host);
  DistanceFogBlock fog(&host);
  SunlightShadowsBlock shadows(&host);
  ASSERT_TRUE(sunlight.CreateDeviceObjects());
  ASSERT_TRUE(fog.Initialise());
  SkyState sky;
  SceneEnvironmentBlocks blocks{&sunlight, &shadows, &fog, &sky};

  // Square (3, 4): area column 0 is red, the rest white.
  SquareEnvironment square;
  const SharedRef<EnvironmentRecord> red = Record(0xFF000000u, 0.25f, 7);
  const SharedRef<EnvironmentRecord> white = Record(0xFFFFFFFFu, 1.0f, -1);
  square.chunkTable.assign(4 * 64, white);
  for (int row = 0; row < 8; ++row) square.chunkTable[static_cast<size_t>(0 * 64 + 0 * 8 + row)] = red;
  const float x0 = 3 * 32768.0f, z0 = 4 * 32768.0f;

  SceneEnvironment scene;
  EXPECT_FALSE(scene.Update(square, 3, 4, 0.0f, 0.0f, 10000.0f, 1000, blocks)) << "outside the square";
  ASSERT_TRUE(scene.Update(square, 3, 4, x0 + 100, z0 + 100, 10000.0f, 1000, blocks));
  EXPECT_EQ(scene.applied.get(), red.get());
  EXPECT_TRUE(scene.changed);
  auto& colour = sunlight.state.params.sunColour;
  EXPECT_EQ(colour.startTime, 1000u);
  EXPECT_EQ(colour.endTime, 6000u);
  EXPECT_FLOAT_EQ(colour.endValue[0], 1.0f);
  EXPECT_FLOAT_EQ(colour.endValue[1], 0.0f);
  auto& direction = sunlight.state.params.sunDirection;
  EXPECT_FLOAT_EQ(direction.endValue[1], -1.0f) << "the sun shines against the light vector";
  EXPECT_FLOAT_EQ(shadows.fade.endValue, 0.25f);
  EXPECT_EQ(sky.pendingId, 7);
  EXPECT_EQ(sky.pendingDuration, 5000u);
  // The fog starts at about 0.931 of the view distance.
  EXPECT_NEAR(fog.distances.endValue[0], 0.931f * 10000.0f, 1.0f);
  EXPECT_FLOAT_EQ(fog.distances.endValue[1], 10000.0f);

  // Each frame the fog's colour becomes the sky colour.
  scene.Evaluate(6000, blocks);
  EXPECT_FLOAT_EQ(sky.skyColour[0], scene.skyColour[0]);
  EXPECT_FLOAT_EQ(scene.skyColour[0], fog.evaluatedColour[0]);
  EXPECT_NEAR(fog.evaluatedColour[0], 200.0f / 255.0f, 1e-5f) << "the record's fog colour";

  // Within the same 4096-unit area: nothing restarts.
  EXPECT_FALSE(scene.Update(square, 3, 4, x0 + 4000, z0 + 30000, 10000.0f, 2000, blocks));
  EXPECT_EQ(colour.startTime, 1000u);

  // Into the next area halfway: the new transition starts from the value reached.
  ASSERT_TRUE(scene.Update(square, 3, 4, x0 + 4096, z0 + 100, 10000.0f, 3500, blocks));
  EXPECT_EQ(colour.startTime, 3500u);
  // Halfway from the renderer's default sun colour 1.5 to red's 1.0.
  EXPECT_NEAR(colour.startValue[0], 1.25f, 1e-5f);
  EXPECT_FLOAT_EQ(colour.endValue[1], 1.0f);
  EXPECT_NEAR(shadows.fade.startValue, 0.625f, 1e-6f) << "halfway from 1.0 to 0.25";
  EXPECT_EQ(sky.pendingId, -1);
  EXPECT_EQ(sky.next, nullptr);

  // A forced transition re-applies the same record; an instant scene settles.
  scene.forcedTransition = true;
  scene.instant = true;
  ASSERT_TRUE(scene.Update(square, 3, 4, x0 + 4096, z0 + 100, 10000.0f, 4000, blocks));
  EXPECT_FALSE(scene.forcedTransition);
  EXPECT_EQ(colour.endTime, 0u);
  EXPECT_FLOAT_EQ(sunlight.state.params.sunColour.At(4000)[1], 1.0f);
}

TEST_F(SceneEnvironmentGl, ScatteringTakesHalfTheFogUnlessTheRecordSetsItsOwn) {
  ReadyMainContext();
  test::LightingTestHost host;
  SimpleScatteringBlock scattering(&host);
  VolumetricScatteringBlock volumetric(&host);
  SceneEnvironmentBlocks blocks;
  blocks.scattering = &scattering;
  blocks.volumetric = &volumetric;
  SceneEnvironment scene;
  EnvironmentRecord record;
  record.fogColour = 0x80402000u;
  record.values8[7] = 12.0f;
  record.colourA[1] = 0.25f;
  scene.Apply(record, 5000, 10000.0f, 100, blocks);
  EXPECT_NEAR(scattering.inscattering.endValue[0], 0.5f * 128.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(scattering.inscattering.endValue[1], 0.5f * 64.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(scattering.outscattering.endValue[0], 0.3f);
  EXPECT_FLOAT_EQ(scattering.parameters[1].endValue, 17500.0f);
  EXPECT_EQ(scattering.parameters[1].endTime, 5100u);
  EXPECT_FLOAT_EQ(volumetric.settings[7].endValue, 12.0f);
  EXPECT_FLOAT_EQ(volumetric.litColour.endValue[1], 0.25f);
  record.inscatteringAmount[2] = 0.9f;
  scene.Apply(record, 0, 10000.0f, 200, blocks);
  EXPECT_FLOAT_EQ(scattering.inscattering.endValue[2], 0.9f);
  EXPECT_EQ(scattering.inscattering.endTime, 0u);
}

TEST(SceneEnvironmentValues, ColoursAndFogDistances) {
  float c[3];
  SceneEnvironment::Colour(0xFF8000FFu, false, c);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_NEAR(c[1], 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  SceneEnvironment::Colour(0xFF8000FFu, true, c);
  EXPECT_NEAR(c[1], std::pow(128.0f / 255.0f, 2.2f), 1e-6f);
  EnvironmentRecord r;
  r.fogStart = 0;
  r.fogEnd = 3000.0f;
  float start = 0, end = 0;
  SceneEnvironment::FogDistances(r, 10000.0f, start, end);
  EXPECT_FLOAT_EQ(end, 3000.0f) << "a nearer fog end wins";
  EXPECT_NEAR(start / end, 0.931f, 1e-3f);
  SceneEnvironment::FogDistances(r, 2000.0f, start, end);
  EXPECT_FLOAT_EQ(end, 2000.0f) << "a shorter view distance wins";
  r.fogStart = 255;
  SceneEnvironment::FogDistances(r, 10000.0f, start, end);
  EXPECT_NEAR(start, 3000.0f * (1.0f - 2044.0f * 6.7367284e-05f), 0.5f);
}

}  // namespace
}  // namespace hlx
