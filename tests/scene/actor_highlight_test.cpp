// Highlight categories with their 250 ms cache, and roof visibility.
#include <gtest/gtest.h>

#include "scene/actors/ActorHighlight.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

// Every tile of level 0 is under a roof.
class Tiles : public test::TiledSceneOwner {
 public:
  int32_t GetTileFlags(int32_t level, int32_t, int32_t) override { return level == 0 ? RoofMask::kRoofFlag : 0; }
};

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
  const Case cases[] = {{1, 2, 3, 0, 4}, {3, 3, 3, 0, 3}, {3, 3, 4, 0x20, 8}, {2, 7, 2, 0, 8}};
  for (const Case& c : cases) {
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
  mask.enabled = 0;
  EXPECT_FALSE(RoofVisibility::IsVisible(mask, tiles, 1, 2, 1, 0, 0));
  EXPECT_TRUE(RoofVisibility::IsVisible(mask, tiles, 2, 2, 1, 0, 0));
  EXPECT_TRUE(RoofVisibility::IsVisible(mask, tiles, 0, 2, -1, 0, 0));
}

}  // namespace
}  // namespace hlx
