/*
 * Places point lights on the nodes of a small grid of squares, gathers them for a camera position
 * and checks which lights each square's block then lists. The gathering reads the nodes and writes
 * into blocks held by one registry, keyed by square, so a test registers its blocks first; a
 * square without one is passed over. The last test looks up a block by world position alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/math/Frustum.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "renderer/views/PointLightGathering.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/PointLight.h"

namespace hlx {
namespace {

// x fills the low byte and z the bits above it, so square (1, 2) gives 1 + 2 * 256 = 513. x has to
// stay within 0 to 255 or it would run into z.
constexpr int32_t kKey(int32_t x, int32_t z) { return x | (z << 8); }

class PointLightGatheringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry outlives a single test, so blocks left in it would be found by the next one.
    PointLightBlockRegistry().clear();
    grid.Reset(10, 20, 14, 24);
  }
  void TearDown() override { PointLightBlockRegistry().clear(); }

  // The square has to lie within the range given to Reset, because the found cell is used without
  // a check.
  MapSquareNode& Square(int32_t x, int32_t z, uint8_t level) {
    MapCell* cell = grid.FindCell(x, z);
    cell->node = MakeShared<MapSquareNode>(x, z, SharedRef<MapRegionLayout>());
    cell->node->levelBuilt = level;
    cell->node->ground = std::make_unique<MapSquareGround>();
    cell->node->ground->hasTerrain = true;
    return *cell->node;
  }
  // x, y and z count from the corner of the home square; the gathering adds the home square times
  // 32768 to x and z.
  SharedRef<PointLightNode> Light(int32_t homeX, int32_t homeZ, float x, float y, float z, int32_t radius) {
    SharedRef<PointLight> light = MakePointLight();
    light->x = x, light->y = y, light->z = z, light->radius = radius;
    SharedRef<PointLightNode> node = MakeShared<PointLightNode>(light);
    node->squareX = homeX, node->squareY = homeZ;
    return node;
  }
  SharedRef<PointLightIndicesBlock> Block(int32_t x, int32_t z) {
    auto block = MakeShared<PointLightIndicesBlock>(3);
    PointLightBlockRegistry()[kKey(x, z)] = block;
    return block;
  }
  static float Camera(int32_t square) { return static_cast<float>(square) * 32768.0f + 100.0f; }

  MapCellGrid grid;
  Frustum frustum;  // the default planes keep what lies at or above height 0
};

TEST_F(PointLightGatheringTest, EachSquareGetsItsOwnThenItsIncomingLightsThatTheCameraSees) {
  MapSquareNode& centre = Square(12, 22, 0);
  centre.lights.own.push_back(Light(12, 22, 1000.0f, 100.0f, 2000.0f, 512));
  // With radius 512 the light reaches up to -4488 only, so all of it stays below height 0.
  centre.lights.own.push_back(Light(12, 22, 3000.0f, -5000.0f, 3000.0f, 512));  // below the frustum
  // Listed by square 12 but at home in square 13: its expected x of 13 * 32768 + 50 is built from
  // its home.
  centre.lights.incoming.push_back(Light(13, 22, 50.0f, 200.0f, 60.0f, 1024));
  auto block = Block(12, 22);
  block->visibleLights.push_back({9, 9, 9, 9});
  // The light animation's factors, entry 0 for "no light".
  centre.lightGrid = MakeShared<PointLightGrid>();
  centre.lightGrid->factors = {0.0f, 0.5f, 0.25f, 1.0f};

  MapSquareNode& coarse = Square(13, 22, 4);
  coarse.lights.own.push_back(Light(13, 22, 50.0f, 200.0f, 60.0f, 1024));
  auto coarseBlock = Block(13, 22);
  coarseBlock->visibleLights.push_back({7, 7, 7, 7});

  Square(11, 22, 0).lights.own.push_back(Light(11, 22, 10.0f, 10.0f, 10.0f, 100));  // no block yet

  const float camera[3] = {Camera(12), 500.0f, Camera(22)};
  GatherVisiblePointLights(grid, camera, frustum, kPointLitDetailLevels);

  ASSERT_EQ(block->visibleLights.size(), 2u);
  EXPECT_FLOAT_EQ(block->visibleLights[0][0], 12 * 32768.0f + 1000.0f);
  EXPECT_FLOAT_EQ(block->visibleLights[0][1], 100.0f);
  EXPECT_FLOAT_EQ(block->visibleLights[0][2], 22 * 32768.0f + 2000.0f);
  EXPECT_FLOAT_EQ(block->visibleLights[0][3], 512.0f);
  EXPECT_FLOAT_EQ(block->visibleLights[1][0], 13 * 32768.0f + 50.0f);
  EXPECT_FLOAT_EQ(block->visibleLights[1][3], 1024.0f);
  // The draws read the square's intensities by light number.
  EXPECT_EQ(block->intensities, (std::vector<float>{0.0f, 0.5f, 0.25f, 1.0f}));
  // A square drawn at detail level 4 keeps its earlier lights.
  ASSERT_EQ(coarseBlock->visibleLights.size(), 1u);
  EXPECT_FLOAT_EQ(coarseBlock->visibleLights[0][0], 7.0f);
  // A square asked for before its grid exists gets an empty entry and is skipped.
  auto& registry = PointLightBlockRegistry();
  // Counted before operator[] is used, since that would insert the key itself.
  ASSERT_EQ(registry.count(kKey(11, 22)), 1u);
  EXPECT_FALSE(registry[kKey(11, 22)]);
  // The second run meets an empty entry instead of a missing key. The centre still has 2 lights,
  // not 4, as each run replaces the list.
  GatherVisiblePointLights(grid, camera, frustum, kPointLitDetailLevels);
  EXPECT_FALSE(registry[kKey(11, 22)]);
  EXPECT_EQ(block->visibleLights.size(), 2u);
}

TEST_F(PointLightGatheringTest, ACameraTwoSquaresOutsideGathersTheEdgeAndThreeOutsideGathersNothing) {
  MapSquareNode& edge = Square(10, 22, 0);
  edge.lights.own.push_back(Light(10, 22, 100.0f, 100.0f, 100.0f, 256));
  auto block = Block(10, 22);
  MapSquareNode& inner = Square(11, 22, 0);
  inner.lights.own.push_back(Light(11, 22, 100.0f, 100.0f, 100.0f, 256));
  auto innerBlock = Block(11, 22);

  // The grid starts at x = 10: square 7 is 3 away from it and square 8 is 2 away. From square 8,
  // square 11 is again 3 away and stays empty.
  const float threeOut[3] = {Camera(7), 500.0f, Camera(22)};
  GatherVisiblePointLights(grid, threeOut, frustum, kPointLitDetailLevels);
  EXPECT_TRUE(block->visibleLights.empty());

  const float twoOut[3] = {Camera(8), 500.0f, Camera(22)};
  GatherVisiblePointLights(grid, twoOut, frustum, kPointLitDetailLevels);
  EXPECT_EQ(block->visibleLights.size(), 1u);
  EXPECT_TRUE(innerBlock->visibleLights.empty());
}

TEST_F(PointLightGatheringTest, FindLooksUpTheSquareOfAPositionWithoutInserting) {
  // 40000 / 32768 is 1.2 and 70000 / 32768 is 2.1, hence square (1, 2).
  const float position[3] = {40000.0f, 5.0f, 70000.0f};
  EXPECT_EQ(PointLightBlockKey(40000.0f, 70000.0f), 513);
  EXPECT_FALSE(FindPointLightBlock(position));
  // With one unrelated block present, the size of 1 below shows that the failed lookups added
  // nothing.
  auto other = Block(3, 3);
  EXPECT_FALSE(FindPointLightBlock(position));
  EXPECT_EQ(PointLightBlockRegistry().size(), 1u);
  auto block = Block(1, 2);
  EXPECT_EQ(FindPointLightBlock(position).get(), block.get());
}

}  // namespace
}  // namespace hlx
