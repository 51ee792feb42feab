/*
 * Runs LocationEntityUpdate against a stub whose answers each test sets, so that asset states and
 * ground heights can be staged without real loading. One test calls the position calculation
 * directly; the others pass entity lists through LocationBlock::UpdateEntities, which returns true
 * once the listed entities need no further pass. State reached in one pass stays on the entity for
 * the next, so the order of the staged answers matters.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tests/scene/TiledSceneOwner.h"
#include "world/update/LocationEntityUpdate.h"

namespace hlx {
namespace {

// Answers are read from the fields on each call, so a test can change them between two passes of
// the same updater.
class EntityTestServices : public LocationEntityServices {
 public:
  const AssetStatus& Definition(LocationEntity&, LocationEntityDefinition& out) override {
    out = definition;
    return *definitionStatus;
  }
  // The height is written even when the result is false; a caller must go by the result, not by
  // the value left in the output.
  bool GroundHeight(const LocationEntity&, int32_t& height) override {
    height = ground;
    return groundKnown;
  }
  const AssetStatus& RequestModel(LocationEntity&) override {
    ++modelRequests;
    return *modelStatus;
  }
  // Records each mode and always succeeds, so this step never holds an entity back in these tests.
  bool ApplyHeightOffsets(LocationEntity&, int32_t mode) override {
    appliedModes.push_back(mode);
    return true;
  }
  LocationEntityDefinition definition;
  const AssetStatus* definitionStatus = &kAssetDone;
  const AssetStatus* modelStatus = &kAssetDone;
  bool groundKnown = true;
  int32_t ground = 0;
  int32_t modelRequests = 0;
  std::vector<int32_t> appliedModes;
};

TEST(LocationEntityUpdate, FootprintCentreFollowsRotation) {
  LocationEntityDefinition d;
  d.sizeX = 2;
  d.sizeY = 1;
  struct Case {
    uint8_t rotation;
    float x, z;
  };
  // A tile is 512 units. Unturned at tile (3, 5), the 2 x 1 footprint centres on x = 3 * 512 + 512
  // = 2048 and z = 5 * 512 + 256 = 2816. Odd rotations swap the sizes, giving 1536 + 256 = 1792
  // and 2560 + 512 = 3072.
  const Case cases[] = {{0, 2048, 2816}, {1, 1792, 3072}, {2, 2048, 2816}, {3, 1792, 3072}};
  for (const Case& c : cases) {
    LocationShapePlacement placement;
    placement.shape = 10;
    placement.rotation = c.rotation;
    auto e = LocationEntity::Create({}, 0, 1, placement, 3, 5, 3, 5);
    float p[3];
    LocationEntityUpdate::PlacementPosition(*e, d, 120, p);
    EXPECT_FLOAT_EQ(p[0], c.x) << int(c.rotation);
    EXPECT_FLOAT_EQ(p[1], 120.0f);
    EXPECT_FLOAT_EQ(p[2], c.z) << int(c.rotation);
  }
}

TEST(LocationEntityUpdate, EntitiesWaitThenBecomeCurrent) {
  EntityTestServices services;
  LocationEntityUpdate updater(services);
  LocationBlock block;
  LocationShapePlacement placement;
  placement.shape = 10;
  auto entity = LocationEntity::Create({}, 0, 1, placement, 0, 0, 0, 0);
  block.standaloneEntities.push_back(entity);

  services.definitionStatus = &kAssetPending;
  EXPECT_FALSE(block.UpdateEntities(block.standaloneEntities, &updater));
  services.definitionStatus = &kAssetDone;
  services.groundKnown = false;
  EXPECT_FALSE(block.UpdateEntities(block.standaloneEntities, &updater));
  // The stub wrote 0 here, so -1 shows that the refused height was not stored.
  EXPECT_EQ(entity->groundHeight, -1);
  services.groundKnown = true;
  services.ground = 77;
  services.modelStatus = &kAssetPending;
  EXPECT_FALSE(block.UpdateEntities(block.standaloneEntities, &updater));
  // Height and position are settled before the model arrives, while the pass still reports
  // unfinished.
  EXPECT_EQ(entity->groundHeight, 77);
  EXPECT_FLOAT_EQ(entity->position[1], 77.0f);
  EXPECT_TRUE(services.appliedModes.empty());  // offsets wait for the model
  services.modelStatus = &kAssetDone;
  EXPECT_TRUE(block.UpdateEntities(block.standaloneEntities, &updater));
  EXPECT_TRUE(entity->modelInPlace);
  // Exactly one entry after four passes: the waiting passes applied nothing.
  EXPECT_EQ(services.appliedModes, std::vector<int32_t>{1});
  EXPECT_EQ(entity->appliesTileContribution, 1);
  EXPECT_EQ(entity->pendingContribution, 0);

  // A hidden entity takes the mode over without applying it; a failed
  // model leaves it current without one.
  auto hidden = LocationEntity::Create({}, 0, 1, LocationShapePlacement{}, 0, 0, 0, 0);
  hidden->hidden = 1;
  std::vector<SharedRef<LocationEntity>> list = {hidden};
  services.modelStatus = &kAssetFailed;
  // A failed model counts as finished; otherwise the entity would be waited for without end.
  EXPECT_TRUE(block.UpdateEntities(list, &updater));
  EXPECT_FALSE(hidden->modelInPlace);
  services.modelStatus = &kAssetDone;
  auto other = LocationEntity::Create({}, 0, 1, LocationShapePlacement{}, 0, 0, 0, 0);
  other->hidden = 1;
  list = {other};
  EXPECT_TRUE(block.UpdateEntities(list, &updater));
  EXPECT_EQ(other->appliesTileContribution, 1);
  // The single entry is still the first entity's; neither hidden one added to it.
  EXPECT_EQ(services.appliedModes.size(), 1u);
}

// Placed on the ground, an entity takes the level of the roof it hides with:
// the nearest level below its own with a roofed tile round its footprint
// (one tile of margin), one higher when that tile is a bridge's.
TEST(LocationEntityUpdate, PlacedEntitiesTakeTheRoofLevelRoundTheirFootprint) {
  struct Case {
    const char* name;
    int32_t level;
    uint8_t rotation;
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> flags;  // level, x, y, flags
    int32_t roofLevel;
  };
  constexpr int32_t kRoof = 4, kBridge = 2;
  // The entity stands on tile (10, 10). With rotation 1 it covers x 10 and y 10 to 11, so the
  // margin reaches x 9 to 11 and y 9 to 12 and takes in (11, 12). Unturned, the margin ends at y
  // 11 and misses it. In the last case the roof is found on level 0 and the bridge flag on level 1
  // raises the result to 1.
  const Case cases[] = {
      {"ground level: never", 0, 1, {{0, 11, 12, kRoof}}, -1},
      {"no roof round it", 2, 1, {}, -1},
      {"a roof in the margin of the turned footprint", 2, 1, {{0, 11, 12, kRoof}}, 0},
      {"outside the unturned footprint's margin", 2, 0, {{0, 11, 12, kRoof}}, -1},
      {"the nearest roofed level first", 3, 1, {{0, 10, 10, kRoof}, {1, 9, 9, kRoof}}, 1},
      {"a roof under a bridge", 2, 1, {{0, 11, 12, kRoof}, {1, 11, 12, kBridge}}, 1},
  };
  for (const Case& c : cases) {
    EntityTestServices services;
    services.definition.sizeX = 2;
    services.definition.sizeY = 1;
    LocationEntityUpdate updater(services);
    LocationBlock block;
    auto tiles = MakeShared<test::TiledSceneOwner>();
    // Tiles not listed have no entry, and the case without flags expects them to count as
    // unroofed.
    for (const auto& [level, x, y, f] : c.flags) tiles->flags[{level, x, y}] = f;
    LocationShapePlacement placement;
    placement.shape = 10;
    placement.rotation = c.rotation;
    auto entity = LocationEntity::Create(SharedRef<SceneOwner>(tiles), c.level, 1, placement, 10, 10, 10, 10);
    block.standaloneEntities.push_back(entity);
    // One pass is enough because the stub's defaults report everything as ready.
    EXPECT_TRUE(block.UpdateEntities(block.standaloneEntities, &updater)) << c.name;
    EXPECT_EQ(entity->roofLevel, c.roofLevel) << c.name;
  }
}

}  // namespace
}  // namespace hlx
