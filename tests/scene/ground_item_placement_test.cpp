/*
 * Checks how a pile of ground items gets its place in the world when it is drawn. A fake scene
 * owner decides where the ground is ready and how high it is, and fake facts decide which item
 * scatters, so the expected numbers follow from the tile, the height and the random offsets. The
 * pile and the test share the owner: the test changes the owner's fields between draws and calls
 * Draw again to see whether the pile waits, keeps its placements or computes them anew.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/RenderModel.h"
#include "scene/ground/GroundItemPlacement.h"
#include "scene/ground/MultiModelNode.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneOwner.h"

namespace hlx {
namespace {

// Ground at `height` where x is below `builtBelowX`; unknown beyond.
class PileGround : public SceneOwner {
 public:
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float x, float) override {
    // On Pending h is left as it was. With builtBelowX at 0 the pile's centre x of 10 * 512 + 256
    // = 5376 is not ready; with the default of 1e9 the tiles used here are.
    if (x >= builtBelowX) return SceneStatus::Pending;
    h = height;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return nullptr; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
  float height = 100.0f;
  float builtBelowX = 1e9f;
};

class PileFacts : public GroundItemPlacementFacts {
 public:
  bool ItemPlacement(int32_t id, bool& scatter, int32_t& flag) override {
    // Id 7 scatters and id 8 does not, so one pile shows both kinds.
    scatter = id == 7;
    flag = 1;
    return true;
  }
};

TEST(GroundItemPiles, PlacementWaitsForGroundScattersAndFollowsHeight) {
  SharedRef<PileGround> ground = MakeShared<PileGround>();
  ground->builtBelowX = 0.0f;  // the square is not built yet
  SharedRef<SceneOwner> owner{ground};
  MultiModelNode pile(owner, 0, 10, 20, nullptr);
  GroundItemPlacement::SnapToGround(pile);  // as the pile is made
  // The snap got no ground height, so y is -1 until a Draw finds the ground ready.
  EXPECT_FLOAT_EQ(pile.GetPosition().y, -1.0f);
  pile.AddItem(7, 1);
  pile.AddItem(8, 1);
  ASSERT_EQ(pile.drawnEntries.size(), 2u);
  for (MultiModelEntry& e : pile.drawnEntries) e.model = MakePooledModel();
  PileFacts facts;
  RandomState30 random;
  std::vector<GroundItemDraw> drawn;

  // Not built: not drawn, and tried again next frame.
  for (int frame = 0; frame < 2; ++frame) {
    GroundItemPlacement::Draw(pile, &facts, random, 0, drawn);
    EXPECT_EQ(pile.placed, 0);
    EXPECT_TRUE(drawn.empty());
  }
  ground->builtBelowX = 1e9f;
  GroundItemPlacement::Draw(pile, &facts, random, 0, drawn);
  EXPECT_EQ(pile.placed, 1);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_FLOAT_EQ(pile.GetPosition().y, 100.0f);
  for (const MultiModelEntry& e : pile.drawnEntries) {
    // Elements 12 and 14 are the translation in x and z. Less the tile's corner at (5120, 10240)
    // they give the offset inside the tile, where 256 is the centre and 256 - 64 = 192 to 256 + 64
    // = 320 is the scatter range.
    const float dx = e.placement[12] - 10 * 512, dz = e.placement[14] - 20 * 512;
    if (e.definitionId == 7) {
      // Scattered within 64 units of the tile's centre.
      EXPECT_GE(dx, 192.0f);
      EXPECT_LE(dx, 320.0f);
      EXPECT_GE(dz, 192.0f);
      EXPECT_LE(dz, 320.0f);
    } else {
      EXPECT_FLOAT_EQ(dx, 256.0f);
      EXPECT_FLOAT_EQ(dz, 256.0f);
      EXPECT_FLOAT_EQ(e.placement[0], 1.0f);  // not turned
    }
    EXPECT_FLOAT_EQ(e.placement[13], 115.0f);  // on the ground, lifted 15
    EXPECT_EQ(e.kindFlag, 0);                  // the definition's flag 1, flipped
  }

  // Same ground: placements stay; a new height at the centre recomputes all.
  const float before = pile.drawnEntries[0].placement[12];
  GroundItemPlacement::Draw(pile, &facts, random, 0, drawn);
  EXPECT_FLOAT_EQ(pile.drawnEntries[0].placement[12], before);
  ground->height = 300.0f;
  // The ground is now at 300 and not at the 100 of the last placement, so both entries are placed
  // again, at 300 + 15 = 315.
  GroundItemPlacement::Draw(pile, &facts, random, 0, drawn);
  for (const MultiModelEntry& e : pile.drawnEntries) EXPECT_FLOAT_EQ(e.placement[13], 315.0f);
  EXPECT_FLOAT_EQ(pile.groundHeight, 300.0f);
}

TEST(GroundItemPiles, ScatterOffsetsStayInsideTheirSquare) {
  SharedRef<SceneOwner> owner{MakeShared<PileGround>()};
  PileFacts facts;
  // One random state runs through the rounds and each round makes a new pile, so the offsets come
  // from successive draws on the same sequence.
  RandomState30 random;
  for (int round = 0; round < 200; ++round) {
    MultiModelNode pile(owner, 0, 3, 4, nullptr);
    pile.AddItem(7, 1);
    pile.drawnEntries[0].model = MakePooledModel();
    std::vector<GroundItemDraw> drawn;
    // No snap goes before this: the default ground is ready, so Draw alone places the pile. For
    // tile (3, 4) the x must lie between 1536 + 192 = 1728 and 1536 + 320 = 1856.
    GroundItemPlacement::Draw(pile, &facts, random, 0, drawn);
    const float dx = pile.drawnEntries[0].placement[12] - 3 * 512, dz = pile.drawnEntries[0].placement[14] - 4 * 512;
    ASSERT_TRUE(dx >= 192.0f && dx <= 320.0f && dz >= 192.0f && dz <= 320.0f) << dx << "," << dz;
  }
}

}  // namespace
}  // namespace hlx
