#include <gtest/gtest.h>

#include "world/update/LocationEntityUpdate.h"

namespace hlx {
namespace {

class EntityTestServices : public LocationEntityServices {
 public:
  const AssetStatus& Definition(LocationEntity&, LocationEntityDefinition& out) override {
    out = definition;
    return *definitionStatus;
  }
  bool GroundHeight(const LocationEntity&, int32_t& height) override {
    height = ground;
    return groundKnown;
  }
  const AssetStatus& RequestModel(LocationEntity&) override {
    ++modelRequests;
    return *modelStatus;
  }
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
  EXPECT_EQ(entity->groundHeight, -1);
  services.groundKnown = true;
  services.ground = 77;
  services.modelStatus = &kAssetPending;
  EXPECT_FALSE(block.UpdateEntities(block.standaloneEntities, &updater));
  EXPECT_EQ(entity->groundHeight, 77);
  EXPECT_FLOAT_EQ(entity->position[1], 77.0f);
  EXPECT_TRUE(services.appliedModes.empty());  // offsets wait for the model
  services.modelStatus = &kAssetDone;
  EXPECT_TRUE(block.UpdateEntities(block.standaloneEntities, &updater));
  EXPECT_TRUE(entity->modelInPlace);
  EXPECT_EQ(services.appliedModes, std::vector<int32_t>{1});
  EXPECT_EQ(entity->appliesTileContribution, 1);
  EXPECT_EQ(entity->pendingContribution, 0);

  // A hidden entity takes the mode over without applying it; a failed
  // model leaves it current without one.
  auto hidden = LocationEntity::Create({}, 0, 1, LocationShapePlacement{}, 0, 0, 0, 0);
  hidden->hidden = 1;
  std::vector<SharedRef<LocationEntity>> list = {hidden};
  services.modelStatus = &kAssetFailed;
  EXPECT_TRUE(block.UpdateEntities(list, &updater));
  EXPECT_FALSE(hidden->modelInPlace);
  services.modelStatus = &kAssetDone;
  auto other = LocationEntity::Create({}, 0, 1, LocationShapePlacement{}, 0, 0, 0, 0);
  other->hidden = 1;
  list = {other};
  EXPECT_TRUE(block.UpdateEntities(list, &updater));
  EXPECT_EQ(other->appliesTileContribution, 1);
  EXPECT_EQ(services.appliedModes.size(), 1u);
}

}  // namespace
}  // namespace hlx
