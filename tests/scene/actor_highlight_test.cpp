// Highlight categories with their 250 ms cache, and roof visibility.
#include <gtest/gtest.h>

#include <cmath>

#include "core/image/Colour.h"
#include "scene/actors/ActorHighlight.h"
#include "scene/actors/HighlightStyle.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

// Every tile of level 0 is under a roof.
class Tiles : public test::TiledSceneOwner {
 public:
  // Replaces the base class's lookup, so flags set in the map have no effect here and the read
  // counter stays at 0.
  int32_t GetTileFlags(int32_t level, int32_t, int32_t) override { return level == 0 ? RoofMask::kRoofFlag : 0; }
};

// The call at 1000 stores category 3 until 1250, so the changed definition goes unseen at 1249 and
// is picked up at 1250. That call starts a new span ending at 1500, which is why the override is
// tried exactly then: any earlier, the cached 5 would still be answered.
TEST(ActorHighlightTest, CategoryIsCachedFor250Ms) {
  ActorHighlight h;
  NpcHighlightDefinition d;
  d.category = 3;
  EXPECT_TRUE(h.NpcCategory(1000, &d, true, false, 0));
  d.category = 5;
  EXPECT_TRUE(h.NpcCategory(1249, &d, true, false, 0));
  EXPECT_EQ(h.category, 3);
  EXPECT_TRUE(h.NpcCategory(1250, &d, true, false, 0));
  EXPECT_EQ(h.category, 5);
  EXPECT_TRUE(h.NpcCategory(1500, &d, true, true, 0));
  EXPECT_EQ(h.category, 7);  // the override
}

TEST(ActorHighlightTest, StagesDecideTheCategory) {
  struct Case {
    int32_t current, first, third, mask, expected;
  };
  // Rows 2 and 4 fix the order of the checks: a current stage equal to both the first and the
  // third gives 3, while one equal to the third alone gives 8, which means no category. Row 3
  // matches the first stage too, but the mask bit 0x20 turns it into 8.
  const Case cases[] = {{1, 2, 3, 0, 4}, {3, 3, 3, 0, 3}, {3, 3, 4, 0x20, 8}, {2, 7, 2, 0, 8}};
  for (const Case& c : cases) {
    // A fresh object for each row: all rows run at time 0, so a shared one would answer from its
    // cache.
    ActorHighlight h;
    NpcHighlightDefinition d;
    d.currentStage = c.current;
    d.firstStage = c.first;
    d.thirdStage = c.third;
    h.NpcCategory(0, &d, true, false, c.mask);
    EXPECT_EQ(h.category, c.expected) << c.current << " " << c.first << " " << c.third;
  }
}

TEST(ActorHighlightTest, ModeZeroIsComputedButNotRecorded) {
  HighlightStyleTable styles;  // category 3 starts off
  NpcHighlightDefinition d;
  d.category = 3;
  ActorHighlight h;
  EXPECT_TRUE(h.Update(10, true, 0.5f, styles, 1, &d, true, false, 0));
  EXPECT_EQ(h.lastHighlightCycle, 0);
  styles.styles[3].mode = 2;
  // Expires the cached category, so the second Update works it out again whatever time has passed.
  h.categoryExpiry = 0;
  EXPECT_TRUE(h.Update(20, true, 0.5f, styles, 0, &d, true, false, 0));
  EXPECT_EQ(h.lastHighlightCycle, 20);
  EXPECT_EQ(h.highlightIntensity, 0.5f);
}

TEST(RoofVisibilityTest, StampedRoofHidesAndShownLevelDecides) {
  Tiles tiles;
  RoofMask mask;
  mask.centreSquareX = 1;
  mask.centreSquareZ = 1;
  mask.FloodFill(tiles, 4, RoofTile{0, 100, 100});
  ASSERT_GT(mask.markedCount, 0);
  EXPECT_FALSE(RoofVisibility::IsVisible(mask, tiles, 3, 1, -1, 100 * 512 + 256, 100 * 512 + 256));
  EXPECT_TRUE(RoofVisibility::IsVisible(mask, tiles, 3, 0, -1, 100 * 512 + 256, 100 * 512 + 256));
  // With the mask off, the third and fourth arguments decide: 2 is hidden against 1 and visible
  // against 2. A fifth argument of -1 lets it through even against 0.
  mask.enabled = 0;
  EXPECT_FALSE(RoofVisibility::IsVisible(mask, tiles, 1, 2, 1, 0, 0));
  EXPECT_TRUE(RoofVisibility::IsVisible(mask, tiles, 2, 2, 1, 0, 0));
  EXPECT_TRUE(RoofVisibility::IsVisible(mask, tiles, 0, 2, -1, 0, 0));
}

TEST(HighlightStylePulse, TheFlashBrightensTowardsTheSameLightnessForEveryHighlight) {
  HighlightStyle style;
  style.mode = 0;
  style.width = 4.0f;
  style.colour[0] = 0.075f;
  style.colour[1] = 0.91f;
  style.colour[2] = 0.86f;
  float h0, s0, l0;
  RgbToHsl(style.colour[0], style.colour[1], style.colour[2], h0, s0, l0);
  struct Case {
    float phase;
    float lightness;  // the pulse's share of the way to 0.85
    float width;
  } cases[] = {{0.0f, l0, 4.0f}, {0.5f, l0 + (0.85f - l0) * 0.5f, 6.0f}, {1.5f, 0.85f, 10.0f}};
  for (const Case& c : cases) {
    HighlightFade fade;
    fade.fadeCounter = c.phase;
    fade.fadeLength = 1.0f;
    HighlightResult r;
    ASSERT_TRUE(HighlightStyle::Evaluate(style, fade, HighlightDistances{}, r)) << c.phase;
    float h, s, l;
    RgbToHsl(r.colour[0], r.colour[1], r.colour[2], h, s, l);
    EXPECT_NEAR(l, c.lightness, 1e-4f) << c.phase;
    EXPECT_NEAR(h, h0, 1e-4f) << "the hue stays " << c.phase;
    EXPECT_NEAR(s, s0, 1e-3f) << "the saturation stays " << c.phase;
    EXPECT_FLOAT_EQ(r.width, c.width) << c.phase;
    EXPECT_FLOAT_EQ(r.alpha, 0.83f) << c.phase;
    // A location batch's pulse uses the same brightening.
    float pulse[3];
    // The phase is capped by the caller here, whereas Evaluate takes 1.5 as it is and stops the
    // lightness itself.
    LightenTowardPulse(style.colour, std::fmin(c.phase, 1.0f), pulse);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(pulse[k], r.colour[k]) << c.phase;
  }
}

}  // namespace
}  // namespace hlx
