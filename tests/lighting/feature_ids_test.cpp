/*
 * Checks that feature ids, their shader define names and the key bitset agree on one numbering. A
 * key keeps id n as bit n % 64 of word n / 64, and its defines come out in rising id order,
 * whatever order the ids were given in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "lighting/blocks/FeatureIds.h"

namespace hlx {
namespace {

TEST(FeatureIds, NamesFollowTheIds) {
  struct Case {
    int32_t id;
    const char* name;
  };
  const Case cases[] = {{kDebugWireframe, "DEBUG_WIREFRAME"},
                        {kDebugEmissiveScale, "DEBUG_EMISSIVE_SCALE"},
                        {kDeferredShadows, "DEFERRED_SHADOWS"},
                        {kSunlightDirectLighting, "SUNLIGHT_DIRECT_LIGHTING"},
                        {kSunlightShadows, "SUNLIGHT_SHADOWS"},
                        {kSunlightShadowsQualityLow, "SUNLIGHT_SHADOWS_QUALITY_LOW"},
                        {kLightScattering, "LIGHT_SCATTERING"},
                        {kFogDistance, "FOG_DISTANCE"},
                        {kViewTransforms, "VIEW_TRANSFORMS"},
                        {kSkyboxTransition, "SKYBOX_TRANSITION"},
                        {kClipPlane, "CLIP_PLANE"},
                        {kViewportlookupscale, "VIEWPORTLOOKUPSCALE"},
                        {kDebugTerrainSpecularMax, "DEBUG_TERRAIN_SPECULAR_MAX"}};
  for (const Case& c : cases) {
    ASSERT_NE(FeatureDefineName(c.id), nullptr) << c.id;
    EXPECT_STREQ(FeatureDefineName(c.id), c.name) << c.id;
  }
  // Pins two ids as plain numbers, because the table above would still match if the constants and
  // the names moved together.
  EXPECT_EQ(kSunlightShadowsQualityLow, 30);
  EXPECT_EQ(kViewportlookupscale, 86);
  EXPECT_EQ(FeatureDefineName(99), nullptr);
  EXPECT_EQ(FeatureDefineName(-1), nullptr);
}

TEST(FeatureIds, KeyWordsAndDefinesInIdOrder) {
  // Id 120 has no name and must leave no trace: it would be bit 56 of word 1, yet only bits 25 (id
  // 89) and 34 (id 98) are expected there.
  const FeatureKey key = MakeFeatureKey({kDebugTerrainSpecularMax, kDebugWireframe, kTransblurency, 120});
  EXPECT_EQ(key.words[0], 1u);
  EXPECT_EQ(key.words[1], (uint64_t{1} << (89 - 64)) | (uint64_t{1} << (98 - 64)));
  std::ostringstream out;
  AppendEffectDefines(key, out);
  // The three lines must be adjacent, so a stray define between them fails, while other text
  // around them is accepted.
  EXPECT_NE(out.str().find("#define DEBUG_WIREFRAME\n#define TRANSBLURENCY\n#define DEBUG_TERRAIN_SPECULAR_MAX\n"),
            std::string::npos);
}

}  // namespace
}  // namespace hlx
