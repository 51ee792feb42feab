/*
 * Pins down three answers of world updating: the region records made from location blocks, the
 * progress a block reports from its entities and batches, and the near-volume query over map
 * squares. The block tests fill plain structs by hand and compare exact values. The query test
 * supplies its squares from a map in memory, where a square that was never added comes back as
 * null. No workers take part, so results depend on the values set in each test and not on timing.
 */
#include <gtest/gtest.h>

#include "model/node/TransformNode.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "world/update/LoadedRegionList.h"
#include "world/update/LocationBlock.h"

namespace hlx {
namespace {

TEST(LoadedRegions, RecordsAndDoublingCapacity) {
  LoadedRegionList list;
  EXPECT_EQ(list.records.capacity(), 1u);
  LocationBlock block;
  block.squareX = 50;
  block.squareY = 51;
  block.x0 = 16;
  block.y0 = 32;
  block.x1 = 31;
  block.y1 = 47;
  // Growth happens only when the list is full: the third add takes the capacity from 2 to 4, and
  // the fourth fits without growing.
  const size_t capacities[] = {1, 2, 4, 4};
  for (size_t i = 0; i < 4; ++i) {
    list.Add(block);
    EXPECT_EQ(list.records.capacity(), capacities[i]) << i;
  }
  const LoadedRegion& r = list.records[0];
  EXPECT_EQ(r.reserved, 0);
  // The square is scaled by 64 before the block's own offset is added: 50 * 64 + 16 = 3216. The
  // width is the plain difference 31 - 16 = 15, not an inclusive count of 16.
  EXPECT_EQ(r.x, 50 * 64 + 16);
  EXPECT_EQ(r.z, 51 * 64 + 32);
  EXPECT_EQ(r.width, 15);
  EXPECT_EQ(r.height, 15);
  list.Clear();
  EXPECT_TRUE(list.records.empty());
  EXPECT_EQ(list.records.capacity(), 4u);
}

TEST(LocationBlockReadiness, ProgressByStageTable) {
  struct Case {
    uint8_t wanted, built;
    bool entityCurrent, parts, textures;
    uint64_t flags;
    float progress;
  };
  // The rows fit (1 + passed) / (1 + asked), where 0x08 asks for parts and 0x10 for textures. With
  // 0x18 and only the parts ready that gives (1 + 1) / (1 + 2) = 2/3. A level mismatch in the
  // block or an entity overrides this with 0.
  const Case cases[] = {
      {0, 1, true, true, true, 0x18, 0.0f},          // level bytes differ
      {0, 0, false, true, true, 0x18, 0.0f},         // an entity is not current
      {0, 0, true, false, false, 0x00, 1.0f},        // no stages asked for
      {0, 0, true, true, true, 0x18, 1.0f},          // all stages passed
      {0, 0, true, true, false, 0x18, 2.0f / 3.0f},  // textures still open
      {0, 0, true, false, false, 0x18, 1.0f / 3.0f},
      {0, 0, true, false, false, 0x08, 0.5f},
      {0, 0, true, true, false, 0x08, 1.0f},
      {0, 0, true, false, true, 0x10, 1.0f},
  };
  for (const Case& c : cases) {
    LocationBlock block;
    block.levelWanted = c.wanted;
    block.levelBuilt = c.built;
    auto entity = LocationEntity::Create({}, 0, -1, LocationShapePlacement{}, 0, 0, 0, 0);
    entity->levelWanted = 0;
    // A built level of 6 against a wanted 0 makes only the entity stale, apart from the block's
    // own two level bytes.
    entity->levelBuilt = c.entityCurrent ? 0 : 6;
    block.standaloneEntities.push_back(entity);
    auto batch = MakeShared<MergedLocationObject>(TransformNode::Create(2), nullptr, 0, 0,
                                                  std::shared_ptr<RenderModel>(), std::vector<MergedLocationPart>{});
    batch->partsReady = c.parts ? 1 : 0;
    batch->texturesReady = c.textures ? 1 : 0;
    block.slots[2].models.push_back(SharedRef<LocationBatch>(batch));
    EXPECT_FLOAT_EQ(block.Readiness(c.flags), c.progress)
        << int(c.wanted) << "/" << int(c.built) << " flags " << c.flags << " parts " << c.parts;
  }
}

}  // namespace
}  // namespace hlx

#include <map>

#include "world/update/MapVolumeProximity.h"

namespace hlx {
namespace {

class ProximitySquares : public SquareVolumeLookup {
 public:
  const SquareVolumeBoxes* Volumes(int32_t x, int32_t z) override {
    auto it = squares.find({x, z});
    return it == squares.end() ? nullptr : &it->second;
  }
  std::map<std::pair<int32_t, int32_t>, SquareVolumeBoxes> squares;
};

TEST(MapVolumeProximity, DistanceEdgeAndUnknownSquares) {
  ProximitySquares world;
  SquareVolumeBoxes& home = world.squares[{1, 1}];
  home.built = true;
  home.hasVolumes = true;
  home.boxes.push_back({40000.0f, 40000.0f, 41000.0f, 41000.0f});
  struct Case {
    float offset;
    uint8_t near;
  };
  // The query box has no width, so its gap to the volume on x is exactly `offset`. The limit is
  // inclusive: 10240 is still near, 10241 is not.
  const Case cases[] = {{10240.0f, 1}, {10241.0f, 0}, {0.0f, 1}};
  for (const Case& c : cases) {
    // The same z edges; on x the query ends `offset` past the volume's edge.
    NearVolumeQuery q;
    q.bounds = {41000.0f + c.offset, 40000.0f, 41000.0f + c.offset, 41000.0f};
    q.nearVolume = 7;
    // True means the question could be answered, not that a volume is near: the far row expects
    // true as well.
    EXPECT_TRUE(IsNearMapVolume(world, q)) << c.offset;
    EXPECT_EQ(q.nearVolume, c.near) << c.offset;
  }
  // A neighbour whose volumes are not built leaves the previous answer.
  world.squares[{2, 1}].built = false;
  NearVolumeQuery q;
  q.bounds = {60000.0f, 40000.0f, 60500.0f, 41000.0f};
  // 5 is neither of the two answers, so finding it afterwards proves that nothing was written. A
  // caller has to test the return value before reading nearVolume.
  q.nearVolume = 5;
  EXPECT_FALSE(IsNearMapVolume(world, q));
  EXPECT_EQ(q.nearVolume, 5);
}

}  // namespace
}  // namespace hlx
