// Entity picking on the thread pool: far entities are never tested, a hit
// is listed once, the probe segments of a pick radius, and the footprint
// edge cases.
#include <gtest/gtest.h>

#include "core/threads/ThreadPool.h"
#include "interface/menu/EntityPicking.h"
#include "tests/interface/MenuTestSupport.h"

namespace hlx {
namespace {

using test::TestEntity;

class PickingTest : public ::testing::Test {
 protected:
  void SetUp() override { pool.Start(3); }
  void TearDown() override { pool.Stop(); }

  SharedRef<TestEntity> Add(float x, float z, MenuFootprint shape) {
    auto e = MakeShared<TestEntity>();
    e->position = {x, 0.0f, z};
    e->shape = shape;
    scene.pickables.push_back(e);
    return e;
  }
  std::vector<SharedRef<MenuWorldEntity>> Pick(int32_t x, int32_t y, int32_t radius) {
    std::vector<SharedRef<MenuWorldEntity>> out;
    PickEntities(out, 1, scene, x, y, radius, 100, pool);
    return out;
  }

  ThreadPool pool;
  test::NoGroundScene scene;
};

TEST_F(PickingTest, FarEntitiesAreNeverTestedAndAnEmptyListZeroesTheCounts) {
  scene.pickTested = 5;
  scene.pickMissed = 5;
  EXPECT_TRUE(Pick(50, 50, 0).empty());
  EXPECT_EQ(scene.pickTested, 0);
  EXPECT_EQ(scene.pickMissed, 0);
  auto far = Add(14000.0f, 0.0f, {0, 50, 50, 0, 0, 0});
  far->quickHit = true;
  EXPECT_TRUE(Pick(50, 50, 0).empty());
  EXPECT_EQ(far->footprintCalls.load(), 0);
  EXPECT_EQ(far->quickCalls.load(), 0);
  EXPECT_EQ(scene.pickTested, 0);
}

TEST_F(PickingTest, EveryEntityInReachIsStampedWithThePicksTickWhereverThePointerIs) {
  scene.cameraX = 30.0f;
  auto missed = Add(0.0f, 40.0f, {0, 500, 500, 0, 0, 5});  // far from the pointer on the screen
  auto hit = Add(0.0f, 0.0f, {0, 50, 50, 0, 0, 10});
  hit->quickHit = true;
  auto far = Add(14000.0f, 0.0f, {0, 50, 50, 0, 0, 10});
  far->quickHit = true;
  const auto hits = Pick(50, 50, 0);
  EXPECT_EQ(hits.size(), 1u);
  EXPECT_EQ(missed->stampCalls.load(), 1);
  EXPECT_EQ(missed->lastStampTick, 1);
  EXPECT_EQ(missed->lastStampDistance, 30.0 * 30.0 + 40.0 * 40.0);
  EXPECT_EQ(hit->stampCalls.load(), 1);
  EXPECT_EQ(hit->lastStampDistance, 900.0);
  EXPECT_EQ(far->stampCalls.load(), 0);
}

TEST_F(PickingTest, AHitIsListedOnceAcrossThePhases) {
  // Quick test misses, the precise point test hits: listed exactly once.
  for (int32_t i = 0; i < 40; ++i) Add(100.0f * i, 0.0f, {0, 500, 500, 0, 0, 5});
  auto target = Add(0.0f, 0.0f, {0, 50, 50, 0, 0, 10});
  target->preciseAtPoint = true;
  auto quick = Add(10.0f, 0.0f, {0, 52, 48, 0, 0, 10});
  quick->quickHit = true;
  const auto hits = Pick(50, 50, 0);
  EXPECT_EQ(std::count(hits.begin(), hits.end(), SharedRef<MenuWorldEntity>(target)), 1);
  EXPECT_EQ(std::count(hits.begin(), hits.end(), SharedRef<MenuWorldEntity>(quick)), 1);
  EXPECT_EQ(hits.size(), 2u);
  EXPECT_EQ(scene.pickTested, 2);
  EXPECT_EQ(scene.pickMissed, 1);
  EXPECT_EQ(quick->preciseCalls.load(), 0);
}

TEST_F(PickingTest, APickRadiusProbesWithSixSegments) {
  // A thin line 4 pixels right of the pointer: two segments of radius 5 reach it.
  auto thin = Add(0.0f, 0.0f, {0, 54, 50, 0, 0, 2});
  thin->lineX = 54;
  auto hits = Pick(50, 50, 0);
  EXPECT_TRUE(hits.empty());
  hits = Pick(50, 50, 5);
  EXPECT_EQ(hits.size(), 1u);
  // Three of the segments cross the line; the entity is listed once.
}

TEST_F(PickingTest, SegmentEdgeIsStrictAndDiscEdgeIsNot) {
  // The pointer (50, 50) exactly 10 from both shapes, each of radius 10.
  auto segment = Add(0.0f, 0.0f, {1, 60, 40, 60, 60, 10});
  auto disc = Add(0.0f, 0.0f, {0, 50, 60, 0, 0, 10});
  segment->quickHit = true;
  disc->quickHit = true;
  const auto hits = Pick(50, 50, 0);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], SharedRef<MenuWorldEntity>(disc));
}

}  // namespace
}  // namespace hlx
