// The scene manager: its scene list and clearing, the scene grid and its
// bounds pool, the tile/level change test, and ground queries answered from
// the world's one ground map.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "lighting/blocks/ViewDrawListCache.h"
#include "lighting/scene/SceneManager.h"
#include "model/node/TransformNode.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "world/update/World.h"

namespace hlx {
namespace {

TEST(SceneManager, ClearingAnEmptyListResetsTheCurrentIndexAndCachedValues) {
  SceneManager manager;
  manager.currentIndex = 4;
  manager.cachedValues[0] = 7;
  manager.cachedValues[2] = 9;
  manager.ClearScenes();
  EXPECT_EQ(manager.currentIndex, -1);
  EXPECT_EQ(manager.currentAux, -1);
  EXPECT_EQ(manager.cachedValues[0], -1);
  EXPECT_EQ(manager.cachedValues[1], 0);
  EXPECT_EQ(manager.cachedValues[2], 0);
  EXPECT_EQ(manager.Current(), nullptr);
}

TEST(SceneManager, EachSceneHoldsTheDrawListOfItsViewInTheRenderersCacheUntilItIsEmptied) {
  ViewDrawListCache cache;
  cache.Get(7);  // another view's list stays
  SceneManager manager;
  manager.SetViewDrawLists(&cache);
  SharedRef<Scene> first = manager.CreateScene(nullptr, 0, 0, 1, 1);
  ASSERT_TRUE(first->viewDrawList);
  const ViewDrawListCache::Entry* entry = cache.Find(Scene::kViewId);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->list.get(), first->viewDrawList.get());
  // The next scene clears the first: its list leaves the cache and the new
  // scene's takes the view id.
  SharedRef<Scene> second = manager.CreateScene(nullptr, 0, 0, 1, 1);
  EXPECT_FALSE(first->viewDrawList);
  ASSERT_NE(cache.Find(Scene::kViewId), nullptr);
  EXPECT_EQ(cache.Find(Scene::kViewId)->list.get(), second->viewDrawList.get());
  EXPECT_EQ(cache.Entries().size(), 2u);
  manager.ClearScenes();
  EXPECT_EQ(cache.Find(Scene::kViewId), nullptr);
  EXPECT_NE(cache.Find(7), nullptr);
  // Without a renderer's cache a scene has no list of its own.
  manager.SetViewDrawLists(nullptr);
  SharedRef<Scene> alone = manager.CreateScene(nullptr, 0, 0, 1, 1);
  EXPECT_FALSE(alone->viewDrawList);
  manager.ClearScenes();
}

TEST(SceneManager, TileOrLevelChanges) {
  SceneManager manager;
  struct Case {
    float a[3];
    float b[3];
    bool changed;
  };
  const Case cases[] = {
      {{511.9f, 0, 0}, {512.0f, 0, 0}, true},
      {{-100, 0, 0}, {100, 0, 0}, false},  // both truncate to tile 0
      {{0, 255, 0}, {0, 256, 0}, true},
      {{0, 0, 1023}, {0, 0, 1024}, true},
      {{700, 10, 700}, {900, 200, 1000}, false},
      {{0, -255, 0}, {0, 255, 0}, false},
      {{3.0e38f, 0, 0}, {3.0e38f, 0, 0}, false},  // far beyond 32 bits stays defined
  };
  for (const Case& c : cases) {
    EXPECT_EQ(manager.HasTileOrLevelChanged(c.a, c.b), c.changed) << c.a[0] << "," << c.a[1] << "," << c.a[2];
    GroundQuery& query = manager;
    EXPECT_EQ(query.HasTileOrLevelChanged(c.b, c.a), c.changed);
  }
}

TEST(SceneManager, CreatingAScenePutsItAloneInTheListWithItsGrid) {
  SceneManager manager;
  SharedRef<Scene> first = manager.CreateScene(nullptr, 7, 9, 7, 9);
  ASSERT_TRUE(first);
  EXPECT_EQ(manager.Current(), first.get());
  EXPECT_EQ(first->sizeClass, SceneManager::kCreatedSizeClass);
  ASSERT_EQ(first->rows.size(), 1u) << "one square: one row of one cell";
  EXPECT_EQ(first->rows[0].size(), 1u);
  EXPECT_EQ(first->rows[0][0].extra, &kSceneCellEmpty);
  EXPECT_NE(first->Cell(7, 9), nullptr);
  EXPECT_EQ(first->Cell(8, 9), nullptr);
  ASSERT_TRUE(first->gridBounds);
  EXPECT_EQ(first->gridBounds->rows, &first->rows);
  EXPECT_EQ(first->gridBounds->x1, 7);

  SharedRef<Scene> second = manager.CreateScene(nullptr, 0, 0, 98, 198);
  EXPECT_EQ(manager.Scenes().size(), 1u);
  EXPECT_EQ(manager.Current(), second.get());
  EXPECT_EQ(second->rows.size(), 99u);
  EXPECT_EQ(second->rows[98].size(), 199u);
  EXPECT_EQ(second->extent, 198u);
  // The first scene, still held here, was emptied but lives on.
  EXPECT_TRUE(first->rows.empty());
  EXPECT_FALSE(first->gridBounds);
  ASSERT_NE(first->root, nullptr);
  EXPECT_EQ(first->root->ChildCount(), 0);
}

TEST(SceneManager, GridBoundsComeFromAPoolOf64ThenTheHeap) {
  const int32_t before = SceneGridBoundsInUse();
  std::vector<SharedRef<Scene>> scenes;
  for (int32_t i = before; i < kSceneGridBoundsSlots; ++i) {
    scenes.push_back(MakeShared<Scene>(nullptr, nullptr, 4, 0, 0, 1, 1, nullptr));
  }
  EXPECT_EQ(SceneGridBoundsInUse(), kSceneGridBoundsSlots);
  SharedRef<Scene> extra = MakeShared<Scene>(nullptr, nullptr, 4, 0, 0, 1, 1, nullptr);
  ASSERT_TRUE(extra->gridBounds) << "the 65th comes from the heap";
  EXPECT_EQ(SceneGridBoundsInUse(), kSceneGridBoundsSlots);
  extra.Reset();
  EXPECT_EQ(SceneGridBoundsInUse(), kSceneGridBoundsSlots);
  ASSERT_FALSE(scenes.empty());
  scenes.pop_back();
  EXPECT_EQ(SceneGridBoundsInUse(), kSceneGridBoundsSlots - 1) << "a pooled one gives its slot back";
  scenes.clear();
  EXPECT_EQ(SceneGridBoundsInUse(), before);
}

TEST(SceneManager, DestroyingASceneWaitsForItsPendingWork) {
  bool ran = false;
  {
    SharedRef<Scene> scene = MakeShared<Scene>(nullptr, nullptr, 3, 0, 0, 0, 0, nullptr);
    scene->Tasks()->AddPending(std::async(std::launch::deferred, [&ran] { ran = true; }));
    EXPECT_EQ(scene->Tasks()->PendingCount(), 1u);
    EXPECT_FALSE(ran);
  }
  EXPECT_TRUE(ran) << "the pending work finished before the scene went";
}

TEST(SceneManager, StateChangesThatClearTheScenes) {
  struct Case {
    int32_t from, to;
    bool clears;
  };
  const Case cases[] = {{30, 35, false}, {30, 10, true}, {35, 36, false}, {35, 30, true},
                        {36, 30, false}, {36, 35, true}, {10, 30, false}, {25, 40, false}};
  for (const Case& c : cases) EXPECT_EQ(SceneManager::StateChangeClearsScenes(c.from, c.to), c.clears) << c.from;
}

// A built ground of square (2, 3) in the world, as the world's ground build leaves it.
SharedRef<MapSquareNode> BuiltSquare(World& world) {
  auto node = MakeShared<MapSquareNode>(2, 3, SharedRef<MapRegionLayout>());
  node->ground = std::make_unique<MapSquareGround>();
  node->ground->levelBuilt = 0;
  auto result = MakeShared<SceneBuildResult>();
  auto mesh = MakeShared<TerrainMesh>();
  mesh->cornerHeights = MakeShared<TerrainIntGrid>(66, std::vector<int32_t>(66, 0));
  for (int32_t i = 0; i < 66; ++i) {
    for (int32_t j = 0; j < 66; ++j) (*mesh->cornerHeights)[i][j] = -10 * i - 3 * j;
  }
  result->meshes[0] = mesh;
  auto upper = MakeShared<TerrainMesh>();
  upper->cornerHeights = MakeShared<TerrainIntGrid>(66, std::vector<int32_t>(66, -240));
  result->meshes[1] = upper;
  node->ground->result = result;
  node->ground->hasTerrain = true;
  world.Cells().FindCell(2, 3)->node = node;
  world.PublishGroundHeights(*node);
  return node;
}

TEST(SceneManager, GroundHeightsAgreeWithTheWorldsGround) {
  World world(WorldServices{}, 0, 0, 20, 20, 0, 0);
  SharedRef<MapSquareNode> square = BuiltSquare(world);
  SceneManager manager;
  int32_t out[5] = {9, 9, 9, 9, 9};
  const int32_t x = 2 * 32768 + 4 * 512 + 17, z = 3 * 32768 + 6 * 512 + 400;
  EXPECT_FALSE(manager.GetGroundHeights(out, x, z)) << "no current scene";
  manager.SetGround(&world);
  SharedRef<Scene> scene = manager.CreateScene(nullptr, 0, 0, 98, 198);
  EXPECT_FALSE(manager.GetGroundHeights(out, x, z)) << "the scene has not taken the square yet";
  scene->SyncCells(world);
  EXPECT_EQ(scene->Cell(2, 3)->square.get(), square.get());

  // A table of positions over the square - corners, edges, tile borders and
  // tile insides: every level answers the world's height routine at the
  // centre of the position's tile (-1 where the world has no such level),
  // and the fifth value is the fourth plus 4096.
  const int32_t sx = 2 * 32768, sz = 3 * 32768;
  const int32_t points[][2] = {{x, z},
                               {sx, sz},
                               {sx + 32767, sz + 32767},
                               {sx + 32767, sz},
                               {sx, sz + 32767},
                               {sx + 20 * 512 + 511, sz + 40 * 512},
                               {sx + 20 * 512 + 512, sz + 40 * 512 - 1},
                               {sx + 256, sz + 256},
                               {sx + 63 * 512 + 1, sz + 31 * 512 + 300},
                               {sx + 7 * 512 + 129, sz + 59 * 512 + 511}};
  for (const auto& p : points) {
    ASSERT_TRUE(manager.GetGroundHeights(out, p[0], p[1])) << p[0] << ", " << p[1];
    const int32_t cx = (p[0] / 512) * 512 + 256, cz = (p[1] / 512) * 512 + 256;
    for (int32_t level = 0; level < 4; ++level) {
      int32_t expected = 0;
      if (!world.GroundHeightAt(level, cx, cz, expected)) expected = -1;
      EXPECT_EQ(out[level], expected) << "level " << level << " at " << p[0] << ", " << p[1];
    }
    // The grid's corners (one-tile border first) averaged at the centre:
    // -10 (tx + 1.5) - 3 (tz + 1.5), toward zero.
    EXPECT_EQ(out[0], -10 * ((p[0] - sx) / 512) - 3 * ((p[1] - sz) / 512) - 19)
        << "the ground's own slope at " << p[0] << ", " << p[1];
    EXPECT_EQ(out[1], -240);
    EXPECT_EQ(out[2], -1) << "level 2 is not loaded";
    EXPECT_EQ(out[3], -1);
    EXPECT_EQ(out[4], out[3] + 4096);
  }
  // No square there.
  EXPECT_FALSE(manager.GetGroundHeights(out, 5 * 32768, 5 * 32768));
  // The world lets the square go: the cell follows at the next sync.
  world.ReleaseSquare(*world.Cells().FindCell(2, 3));
  scene->SyncCells(world);
  EXPECT_FALSE(scene->Cell(2, 3)->square);
  EXPECT_FALSE(manager.GetGroundHeights(out, x, z));
  manager.ClearScenes();
  EXPECT_FALSE(manager.GetGroundHeights(out, x, z));
}

}  // namespace
}  // namespace hlx
