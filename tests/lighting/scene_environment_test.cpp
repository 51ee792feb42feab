// The area environment applied to the scene: the first area a scene takes
// applies at once, a new area then starts 5000 ms transitions from where
// the values stand, the same area does not restart them, an instant scene
// settles at once, and the fog and sky follow; the server's override is
// written over the area's record and blends in (and back out) over its own
// time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/state/SceneEnvironment.h"
#include "lighting/state/SkyState.h"
#include "render/resources/RendererConstants.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"
#include "world/mapsquare/EnvironmentRecord.h"
#include "world/update/EnvironmentProbeQueue.h"
#include "world/update/MapCellGrid.h"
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

// Fresh fog and scattering blocks, and the shared record of an area without
// environment data, start from the same lighting defaults.
TEST(SceneLightingDefaults, FreshBlocksAndTheDefaultAreaStartFromTheSharedValues) {
  test::LightingTestHost host;
  SimpleScatteringBlock scattering(&host);
  DistanceFogBlock fog(&host);
  const SharedRef<EnvironmentRecord>& area = EnvironmentRecord::Default();
  ASSERT_TRUE(area);
  struct Case {
    const char* name;
    const float* actual;
    const float* expected;
    int count;
  };
  const Case cases[] = {
      {"scattering tint", scattering.tint.endValue.data(), kDefaultScatteringTint.data(), 3},
      {"inscattering", scattering.inscattering.endValue.data(), kDefaultInscattering.data(), 3},
      {"outscattering", scattering.outscattering.endValue.data(), kDefaultOutscattering.data(), 3},
      {"scattering image tint", scattering.image.tint, kDefaultScatteringTint.data(), 3},
      {"scattering image inscattering", scattering.image.inscattering, kDefaultInscattering.data(), 3},
      {"scattering image outscattering", scattering.image.outscattering, kDefaultOutscattering.data(), 3},
      {"fog colour", fog.colour.endValue.data(), kDefaultFogColour.data(), 4},
      {"evaluated fog colour", fog.evaluatedColour, kDefaultFogColour.data(), 4},
      {"fog distances", fog.distances.endValue.data(), kDefaultFogDistances.data(), 2},
      {"evaluated fog distances", fog.evaluatedDistances, kDefaultFogDistances.data(), 2},
      {"area scattering tint", area->scatteringTint, kDefaultScatteringTint.data(), 3},
      {"area inscattering", area->inscatteringAmount, kDefaultInscattering.data(), 3},
      {"area outscattering", area->outscatteringAmount, kDefaultOutscattering.data(), 3},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(c.actual[i], c.expected[i]) << c.name << " [" << i << "]";
  }
  // The fog of a fresh block evaluates to its defaults before any area is applied.
  fog.Update(0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(fog.evaluatedDistances[i], kDefaultFogDistances[i]) << i;
}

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
  // The first area the scene takes applies at once: before it the scene
  // holds the renderer's built-in light, not an area's to fade from.
  ASSERT_TRUE(scene.Update(square, 3, 4, x0 + 100, z0 + 100, 10000.0f, 1000, blocks));
  EXPECT_EQ(scene.applied.get(), red.get());
  EXPECT_TRUE(scene.changed);
  auto& colour = sunlight.state.params.sunColour;
  EXPECT_EQ(colour.endTime, 0u);
  EXPECT_FLOAT_EQ(colour.At(1000)[0], 1.0f);
  EXPECT_FLOAT_EQ(colour.At(1000)[1], 0.0f);
  EXPECT_FLOAT_EQ(sunlight.state.image.sunColour[1], 0.0f) << "in the uniform image from this frame on";
  auto& direction = sunlight.state.params.sunDirection;
  EXPECT_FLOAT_EQ(direction.endValue[1], -1.0f) << "the sun shines against the light vector";
  EXPECT_FLOAT_EQ(shadows.fade.At(1000), 0.25f);
  EXPECT_EQ(sky.pendingId, 7);
  EXPECT_EQ(sky.pendingDuration, 0u);
  // The fog starts at about 0.931 of the view distance.
  EXPECT_NEAR(fog.distances.endValue[0], 0.931f * 10000.0f, 1.0f);
  EXPECT_FLOAT_EQ(fog.distances.endValue[1], 10000.0f);

  // Each frame the fog's colour becomes the sky colour.
  scene.Evaluate(1000, blocks);
  EXPECT_FLOAT_EQ(sky.skyColour[0], scene.skyColour[0]);
  EXPECT_FLOAT_EQ(scene.skyColour[0], fog.evaluatedColour[0]);
  EXPECT_NEAR(fog.evaluatedColour[0], 200.0f / 255.0f, 1e-5f) << "the record's fog colour";

  // Into the next area: 5000 ms transitions from red's values to white's.
  ASSERT_TRUE(scene.Update(square, 3, 4, x0 + 4096, z0 + 100, 10000.0f, 2000, blocks));
  EXPECT_EQ(scene.applied.get(), white.get());
  EXPECT_EQ(colour.startTime, 2000u);
  EXPECT_EQ(colour.endTime, 7000u);
  EXPECT_FLOAT_EQ(colour.startValue[1], 0.0f);
  EXPECT_FLOAT_EQ(colour.endValue[1], 1.0f);
  EXPECT_EQ(sky.pendingId, -1);
  EXPECT_EQ(sky.next, nullptr);

  // Within the same 4096-unit area: nothing restarts.
  EXPECT_FALSE(scene.Update(square, 3, 4, x0 + 4096 + 4000, z0 + 30000, 10000.0f, 3000, blocks));
  EXPECT_EQ(colour.startTime, 2000u);

  // Back into the first area halfway: the new transition starts from the
  // value reached.
  ASSERT_TRUE(scene.Update(square, 3, 4, x0 + 100, z0 + 100, 10000.0f, 4500, blocks));
  EXPECT_EQ(colour.startTime, 4500u);
  EXPECT_NEAR(colour.startValue[1], 0.5f, 1e-5f) << "halfway from red's green 0 to white's 1";
  EXPECT_FLOAT_EQ(colour.endValue[1], 0.0f);
  EXPECT_NEAR(shadows.fade.startValue, 0.625f, 1e-6f) << "halfway from 0.25 to 1.0";
  EXPECT_EQ(sky.pendingId, 7);
  EXPECT_EQ(sky.pendingDuration, 5000u);

  // A forced transition re-applies the same record; an instant scene settles.
  scene.forcedTransition = true;
  scene.instant = true;
  ASSERT_TRUE(scene.Update(square, 3, 4, x0 + 100, z0 + 100, 10000.0f, 5000, blocks));
  EXPECT_FALSE(scene.forcedTransition);
  EXPECT_EQ(colour.endTime, 0u);
  EXPECT_FLOAT_EQ(sunlight.state.params.sunColour.At(5000)[1], 0.0f);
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

TEST_F(SceneEnvironmentGl, TheServersOverrideBlendsInAndOutOverItsOwnTime) {
  ReadyMainContext();
  test::LightingTestHost host;
  DistanceFogBlock fog(&host);
  ASSERT_TRUE(fog.Initialise());
  SceneEnvironmentBlocks blocks;
  blocks.fog = &fog;
  SquareEnvironment square;
  square.environment = Record(0xFFFFFFFFu, 1.0f, -1);
  square.environment->fogColour = 0x0000FFFFu;  // blue
  const float x = 5 * 32768.0f + 10.0f, z = 6 * 32768.0f + 10.0f;
  SceneEnvironment scene;
  ASSERT_TRUE(scene.Update(square, 5, 6, x, z, 10000.0f, 1000, blocks));
  scene.Evaluate(9000, blocks);
  EXPECT_FLOAT_EQ(fog.evaluatedColour[2], 1.0f);

  // Red fog over 2000 ms, in the same area.
  auto red = std::make_unique<EnvironmentOverride>();
  red->present[6] = 1;
  red->groupPresent[1] = 1;
  red->colourB = 0xFF0000FFu;
  red->transitionDuration = 2000;
  red->nonEmpty = 1;
  scene.SetOverride(std::move(red));
  ASSERT_TRUE(scene.Update(square, 5, 6, x, z, 10000.0f, 10000, blocks)) << "the override forces a transition";
  EXPECT_EQ(fog.colour.endTime, 12000u);
  scene.Evaluate(11000, blocks);
  EXPECT_NEAR(fog.evaluatedColour[0], 0.5f, 1e-5f);
  EXPECT_NEAR(fog.evaluatedColour[2], 0.5f, 1e-5f);
  EXPECT_FALSE(scene.Update(square, 5, 6, x, z, 10000.0f, 11500, blocks)) << "nothing restarts it";
  scene.Evaluate(12000, blocks);
  EXPECT_FLOAT_EQ(fog.evaluatedColour[0], 1.0f);

  // An empty override ends it: back to the area's fog over its time.
  auto none = std::make_unique<EnvironmentOverride>();
  none->transitionDuration = 1000;
  scene.SetOverride(std::move(none));
  EXPECT_EQ(scene.serverOverride, nullptr);
  ASSERT_TRUE(scene.Update(square, 5, 6, x, z, 10000.0f, 20000, blocks));
  EXPECT_EQ(fog.colour.endTime, 21000u);
  EXPECT_FLOAT_EQ(fog.colour.endValue[2], 1.0f);
  EXPECT_FLOAT_EQ(fog.colour.endValue[0], 0.0f);
  // Later area changes take the usual window again.
  scene.SetOverride(nullptr);
  ASSERT_TRUE(scene.Update(square, 5, 6, x, z, 10000.0f, 30000, blocks));
  EXPECT_EQ(fog.colour.endTime, 35000u);
}

// The squares' lighting refresh: an environment applied at once asks for
// it at once (unless one is pending); one that fades asks once the sky has
// faded to the new model, and only with the lighting-refresh flag set; the
// changed flag is cleared then. A refresh drops what was captured under
// the current source (captured while the sky still faded).
TEST(SceneEnvironmentValues, TheSquaresLightingIsRefreshedOnceTheSkyHasFaded) {
  MapCellGrid cells;
  EnvironmentProbeManager probes(cells, nullptr);
  probes.source = MakeShared<ProbeSourceSet>();
  ProbeResult stale;
  stale.source = probes.source;
  probes.StoreResult(stale);
  ProbeResult other;
  other.square = 1;
  other.source = MakeShared<ProbeSourceSet>();
  probes.StoreResult(other);
  SkyState sky;
  SceneEnvironmentBlocks blocks;
  blocks.sky = &sky;
  blocks.squareLighting = &probes;
  SquareEnvironment square;
  square.chunkTable.assign(4 * 64, Record(0xFFFFFFFFu, 1.0f, 7));
  const float x0 = 3 * 32768.0f + 100, z0 = 4 * 32768.0f + 100;

  struct Case {
    const char* name;
    bool instant;
    bool refreshFlag;
    bool requestedAtApply;
    bool requestedAtFadeEnd;
  };
  const Case kCases[] = {
      {"instant", true, false, true, false},
      {"fading, flag set", false, true, false, true},
      {"fading, flag clear", false, false, false, false},
  };
  for (const Case& c : kCases) {
    SceneEnvironment scene;
    // The scene stood in another area before (its first area would apply
    // at once).
    scene.applied = EnvironmentRecord::Default();
    scene.instant = c.instant;
    scene.lightingRefresh = c.refreshFlag;
    probes.countdown = 0;
    ASSERT_TRUE(scene.Update(square, 3, 4, x0, z0, 10000.0f, 1000, blocks)) << c.name;
    EXPECT_EQ(probes.RefreshPending(), c.requestedAtApply) << c.name;
    probes.countdown = 0;
    // The model is still pending: no refresh, the change stands.
    scene.Evaluate(1000, blocks);
    EXPECT_FALSE(probes.RefreshPending()) << c.name;
    EXPECT_TRUE(scene.changed) << c.name;
    // Loaded: the sky fades over the pending duration.
    const uint64_t duration = sky.pendingDuration;
    EXPECT_EQ(duration, c.instant ? 0u : 5000u) << c.name;
    sky.SetModel(nullptr, duration, 1000);
    sky.start = 1000;
    sky.end = 1000 + duration;
    if (!c.instant) {
      scene.Evaluate(3000, blocks);
      EXPECT_FALSE(probes.RefreshPending()) << c.name << ": not while the sky fades";
      EXPECT_TRUE(scene.changed) << c.name;
    }
    scene.Evaluate(6000, blocks);
    EXPECT_EQ(probes.RefreshPending(), c.requestedAtFadeEnd) << c.name;
    EXPECT_FALSE(scene.changed) << c.name;
    // Once only.
    probes.countdown = 0;
    scene.Evaluate(7000, blocks);
    EXPECT_FALSE(probes.RefreshPending()) << c.name;
  }
  // The refreshes dropped the current source's result, not the other's.
  ASSERT_EQ(probes.cache.size(), 1u);
  EXPECT_EQ(probes.cache.front().square, 1u);
  // A pending refresh is not asked again.
  probes.StoreResult(stale);
  probes.countdown = 1;
  EXPECT_FALSE(probes.RequestRefresh());
  EXPECT_EQ(probes.cache.size(), 2u);
  probes.countdown = 0;
  EXPECT_TRUE(probes.RequestRefresh());
  EXPECT_EQ(probes.countdown, 1u);
  EXPECT_EQ(probes.cache.size(), 1u);
}

TEST(SceneEnvironmentValues, TheOverrideIsWrittenOverTheAreasLightingFogAndTables) {
  EnvironmentRecord area;
  area.sunColour = 0x102030FFu;
  area.fogColour = 0x405060FFu;
  area.fogEnd = 7000.0f;
  area.values8[1] = 7.0f;       // not carried under an override
  area.scatteringTint[0] = 0.1f;  // nor this
  area.idA = 12;
  area.pairList[0] = EnvironmentPair{3, 1.0f};
  area.pairList[1] = EnvironmentPair{4, 0.25f};
  EnvironmentOverride o;
  o.present[0] = 1;
  o.colourA = 0xAABBCCFFu;
  o.present[4] = 1;
  o.directionA = {1.0f, -2.0f, 3.0f};
  o.present[9] = 1;
  o.scalarsB[1] = 3.0f;
  o.present[17] = 1;
  o.referencesE[0] = 40;
  o.weightsE[0] = 0.5f;
  o.present[24] = 1;
  o.scalarsF[2] = 0.75f;
  o.present[27] = 1;
  o.switchG = 0;
  o.groupPresent[6] = 1;
  o.present[35] = 1;
  o.scalarsH[0] = 2.0f;
  o.present[44] = 1;
  o.colourH2 = {0.1f, 0.2f, 0.3f};
  const EnvironmentRecord r = SceneEnvironment::Overridden(area, o);
  EXPECT_EQ(r.sunColour, 0xAABBCCFFu);
  EXPECT_FLOAT_EQ(r.lightVector[1], -2.0f);
  EXPECT_EQ(r.fogColour, 0x405060FFu) << "the area's, not overridden";
  EXPECT_FLOAT_EQ(r.fogEnd, 7000.0f);
  EXPECT_FLOAT_EQ(r.fogDensity, 3.0f);
  EXPECT_EQ(r.idA, 12);
  EXPECT_EQ(r.pairList[0].id, 40);
  EXPECT_FLOAT_EQ(r.pairList[0].value, 0.5f);
  EXPECT_EQ(r.pairList[1].id, 4) << "the area's second table stays";
  EXPECT_FLOAT_EQ(r.timed[2].endValue, 0.75f);
  EXPECT_FLOAT_EQ(r.values8[0], 2.0f);
  EXPECT_FLOAT_EQ(r.values8[1], 1.0f) << "fields outside the carried set take their defaults";
  EXPECT_FLOAT_EQ(r.scatteringTint[0], 0.6f);
  EXPECT_FALSE(r.scatteringEnabled);
  EXPECT_FLOAT_EQ(r.scatteringParameters[0], 0.0f) << "scattering switched off by the override";
  EXPECT_FLOAT_EQ(r.outscatteringAmount[1], 0.0f);
  EXPECT_FLOAT_EQ(r.inscatteringAmount[2], 0.0f);
  EXPECT_FLOAT_EQ(r.colourB[2], 0.3f);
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
