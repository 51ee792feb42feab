#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <map>
#include <tuple>

#include "scene/locations/LocationBatch.h"
#include "scene/locations/LocationSubmission.h"
#include "scene/node/RoofMask.h"
#include "scene/node/SceneOwner.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

using SubmitTiles = test::TiledSceneOwner;

TEST(RoofHiding, SingleLocationTable) {
  SubmitTiles tiles;
  tiles.flags[{2, 50, 50}] = kTileKeepsLocations;
  LocationSubmitWorld world;
  world.tiles = &tiles;
  struct Case {
    int32_t level, roof, x, limit;
    uint32_t pass;
    int32_t passLevel;
    bool submits;
  };
  const Case cases[] = {
      {2, 2, 10, 1, LocationPass::kMainView, 0, false},  // above the limit: hidden
      {2, 2, 10, 2, LocationPass::kMainView, 0, true},   // L < v fails
      {2, -1, 10, 0, LocationPass::kMainView, 0, true},  // no roof level
      {2, 2, 50, 1, LocationPass::kMainView, 0, true},   // the tile keeps its locations
      {2, 2, 10, 1, LocationPass::kMainView | LocationPass::kAllLevels, 0, true},   // limit 4
      {2, 2, 10, 1, LocationPass::kMainView | LocationPass::kNearVolume, 0, true},  // limit 4
      {2, 2, 10, 4, LocationPass::kMainView | LocationPass::kAllLevels | LocationPass::kOwnLevel, 1, false},
      {2, 2, 10, 1, 0, 0, true},  // a pass without the main-view bit does not test roofs
  };
  for (const Case& c : cases) {
    LocationSubmitFacts f;
    f.level = c.level;
    f.roofLevel = c.roof;
    f.tileX = c.x;
    f.tileY = 50;
    world.visibleLevelLimit = c.limit;
    EXPECT_EQ(SubmitsLocation(f, LocationPass{c.pass, c.passLevel}, world), c.submits)
        << c.level << " " << c.roof << " x" << c.x << " L" << c.limit << " pass " << c.pass;
  }
}

TEST(RoofHiding, RotatedFootprintIsTestedOverTurnedTiles) {
  SubmitTiles tiles;
  // Keep bits on every tile of a 3 x 2 footprint at (20, 30): the AND keeps it.
  for (int32_t dx = 0; dx < 3; ++dx) {
    for (int32_t dy = 0; dy < 2; ++dy) tiles.flags[{1, 20 + dx, 30 + dy}] = kTileKeepsLocations;
  }
  LocationSubmitWorld world;
  world.tiles = &tiles;
  world.visibleLevelLimit = 0;
  LocationSubmitFacts f;
  f.level = 1;
  f.roofLevel = 1;
  f.tileX = 20;
  f.tileY = 30;
  f.sizeX = 2;
  f.sizeY = 3;
  f.rotation = 1;  // 2 x 3 turned: 3 x 2
  tiles.reads = 0;
  EXPECT_TRUE(SubmitsLocation(f, LocationPass{LocationPass::kMainView, 0}, world));
  EXPECT_EQ(tiles.reads, 6);
  f.rotation = 0;  // 2 x 3 reaches (21, 32), which has no keep bit
  EXPECT_FALSE(SubmitsLocation(f, LocationPass{LocationPass::kMainView, 0}, world));
  // Removed or ground-shaped locations stay out of near-volume passes.
  f.rotation = 1;
  f.removed = true;
  EXPECT_FALSE(SubmitsLocation(f, LocationPass{LocationPass::kNearVolume, 0}, world));
  f.removed = false;
  f.shape = 22;
  EXPECT_FALSE(SubmitsLocation(f, LocationPass{LocationPass::kAllLevels, 0}, world));
}

TEST(RoofHiding, BatchHidesAndShowsInstancesByTheLimit) {
  SubmitTiles tiles;
  SharedRef<SceneOwner> none;
  std::vector<BatchedLocation> records(3);
  for (int32_t i = 0; i < 3; ++i) {
    records[i].key = i + 1;
    records[i].level = 3;
    records[i].x = 10 + i;
    records[i].y = 10;
  }
  records[0].roofLevel = 2;
  records[1].roofLevel = 1;
  records[2].groundDecoration = 1;  // no roof level
  LocationBatch batch(TransformNode::Create(8), none, 0, 0, SharedRef<RenderModel>(), records, false, 0);
  batch.stage = 0;
  LocationSubmitWorld world;
  world.tiles = &tiles;
  world.visibleLevelLimit = 1;
  const LocationPass main{LocationPass::kMainView, 0};

  BatchSubmission s = SubmitBatch(batch, main, world);
  EXPECT_TRUE(s.submits);
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.hidden, &batch.maps[0]);
  EXPECT_EQ(batch.maps[0].hiddenAny, 1);
  ASSERT_NE(batch.maps[0].Find(1), nullptr);
  EXPECT_EQ(batch.maps[0].Find(1)->flagsA, 2);
  EXPECT_EQ(batch.maps[0].Find(2)->flagsA, 2);
  EXPECT_EQ(batch.maps[0].Find(3), nullptr);

  // Limit 2: roof level 2 still hides, roof level 1 no longer does.
  world.visibleLevelLimit = 2;
  batch.maps[0].changed = 0;
  SubmitBatch(batch, main, world);
  EXPECT_NE(batch.maps[0].Find(1), nullptr);
  EXPECT_EQ(batch.maps[0].Find(2), nullptr);
  EXPECT_EQ(batch.maps[0].changed, 1);

  // Limit 4 (roofs shown) shows every instance again and clears hiddenAny.
  world.visibleLevelLimit = 4;
  s = SubmitBatch(batch, main, world);
  EXPECT_EQ(batch.maps[0].Find(1), nullptr);
  EXPECT_EQ(batch.maps[0].hiddenAny, 0);
  EXPECT_EQ(s.hidden, nullptr);

  // Ground decoration: hidden by the setting in the frame's view, always in
  // the other states.
  world.decorationHidden = true;
  s = SubmitBatch(batch, main, world);
  ASSERT_NE(batch.maps[0].Find(3), nullptr);
  EXPECT_EQ(batch.maps[0].Find(3)->flagsA, 4);
  EXPECT_EQ(s.hidden, &batch.maps[0]);
  world.decorationHidden = false;
  s = SubmitBatch(batch, main, world);
  EXPECT_EQ(batch.maps[0].Find(3), nullptr);
  EXPECT_EQ(s.hidden, nullptr);

  // Passes with bit 0 use state B and never hide by the roof rule.
  world.visibleLevelLimit = 0;
  s = SubmitBatch(batch, LocationPass{LocationPass::kAllLevels | LocationPass::kMainView, 0}, world);
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(batch.maps[1].hiddenAny, 0);
  // A pass with its own level uses state C and that level.
  s = SubmitBatch(batch, LocationPass{LocationPass::kOwnLevel | LocationPass::kMainView, 0}, world);
  EXPECT_EQ(s.state, 2);
  EXPECT_EQ(batch.maps[2].hiddenAny, 1);
  // A frame-view pass without the main-view or picking bit submits nothing.
  EXPECT_FALSE(SubmitBatch(batch, LocationPass{0, 0}, world).submits);
}

// An owner world that answers its frame's roof mask the way the client's
// world does while roofs are removed around the player.
class MaskedSubmitWorld : public SubmitTiles {
 public:
  const RoofMask* GetRoofMask() override { return maskOn ? &mask : nullptr; }
  int32_t VisibleLevel() override { return limit; }
  bool GroundDecorationHidden() override { return decorationsOff; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  RoofMask mask;
  bool maskOn = true;
  int32_t limit = 4;
  bool decorationsOff = false;
};

// A house with a roof over tiles (100..103, 200..202) of level 0, inside
// the 3 x 3 squares around square (1, 3).
void BuildRoofedHouse(MaskedSubmitWorld& w) {
  for (int32_t x = 100; x <= 103; ++x) {
    for (int32_t z = 200; z <= 202; ++z) w.flags[{0, x, z}] = RoofMask::kRoofFlag;
  }
  w.mask.centreSquareX = 1;
  w.mask.centreSquareZ = 3;
}

TEST(RoofHiding, OwnerWorldAnswersTheFramesDecisions) {
  MaskedSubmitWorld w;
  w.limit = 2;
  w.decorationsOff = true;
  LocationSubmitWorld s = SubmitWorldOf(w);
  EXPECT_EQ(s.visibleLevelLimit, 2);
  EXPECT_EQ(s.roofMarker, &w.mask);
  EXPECT_TRUE(s.roofMode2);
  EXPECT_TRUE(s.decorationHidden);
  EXPECT_EQ(s.tiles, &w);
  w.maskOn = false;
  s = SubmitWorldOf(w);
  EXPECT_EQ(s.roofMarker, nullptr);
  EXPECT_FALSE(s.roofMode2);
}

TEST(RoofHiding, LocationsOverTheMarkedRoofAreLeftOutWhileThePlayerIsUnderIt) {
  MaskedSubmitWorld w;
  BuildRoofedHouse(w);
  w.flags[{1, 103, 200}] = kTileKeepsLocations;  // marked, but keeps its locations
  struct Case {
    const char* what;
    int32_t level, x, y, shape, sizeX, sizeY;
    bool underRoof;  // submitted while the player stands at (101, 201)
  };
  const Case cases[] = {
      {"roof piece over the player", 1, 101, 201, 12, 1, 1, false},
      {"roof piece over the house's corner", 1, 100, 200, 13, 1, 1, false},
      {"the ring of tiles around the roof", 1, 104, 203, 12, 1, 1, false},
      {"a tile that keeps its locations", 1, 103, 200, 12, 1, 1, true},
      {"the floor the player stands on", 0, 101, 201, 22, 1, 1, true},
      {"a roof across the road", 1, 110, 201, 12, 1, 1, true},
      {"a large object reaching under the roof", 1, 97, 199, 10, 3, 2, false},
      {"a large object beside the ring", 1, 96, 199, 10, 3, 2, true},
  };
  for (const int32_t generation : {5, 6}) {
    const bool under = generation == 5;
    // Under the roof, then standing out in the open (a new frame's mask).
    w.mask.FloodFill(w, generation, under ? RoofTile{0, 101, 201} : RoofTile{0, 120, 230});
    const LocationSubmitWorld world = SubmitWorldOf(w);
    for (const Case& c : cases) {
      LocationSubmitFacts f;
      f.level = c.level;
      f.tileFlagLevel = c.level;
      f.roofLevel = 1;
      f.tileX = c.x;
      f.tileY = c.y;
      f.shape = c.shape;
      f.sizeX = c.sizeX;
      f.sizeY = c.sizeY;
      EXPECT_EQ(SubmitsLocation(f, LocationPass{LocationPass::kMainView, 0}, world), under ? c.underRoof : true)
          << c.what << (under ? " (player under the roof)" : " (player in the open)");
    }
  }
}

TEST(RoofHiding, BatchLeavesOutTheRoofOverThePlayerAndShowsItAgainOutside) {
  MaskedSubmitWorld w;
  BuildRoofedHouse(w);
  SharedRef<SceneOwner> none;
  std::vector<BatchedLocation> records(2);
  records[0].key = 7;  // a roof piece over the house
  records[0].level = 1;
  records[0].x = 102;
  records[0].y = 201;
  records[0].shape = 12;
  records[1].key = 9;  // a roof across the road
  records[1].level = 1;
  records[1].x = 130;
  records[1].y = 201;
  records[1].shape = 12;
  LocationBatch batch(TransformNode::Create(8), none, 0, 0, SharedRef<RenderModel>(), records, false, 0);
  const LocationPass frame{LocationPass::kMainView, 0};

  w.mask.FloodFill(w, 11, RoofTile{0, 101, 201});
  BatchSubmission s = SubmitBatch(batch, frame, SubmitWorldOf(w));
  ASSERT_TRUE(s.submits);
  EXPECT_EQ(s.hidden, &batch.maps[0]);
  ASSERT_NE(batch.maps[0].Find(7), nullptr);
  EXPECT_EQ(batch.maps[0].Find(7)->flagsA, 2);
  EXPECT_EQ(batch.maps[0].Find(9), nullptr);

  // Out in the open: the next frame's mask holds no roof, the piece returns.
  w.mask.FloodFill(w, 12, RoofTile{0, 120, 230});
  EXPECT_EQ(w.mask.markedCount, 0);
  s = SubmitBatch(batch, frame, SubmitWorldOf(w));
  ASSERT_TRUE(s.submits);
  EXPECT_EQ(batch.maps[0].Find(7), nullptr);
  EXPECT_EQ(batch.maps[0].hiddenAny, 0);
  EXPECT_EQ(s.hidden, nullptr);
}

}  // namespace
}  // namespace hlx
