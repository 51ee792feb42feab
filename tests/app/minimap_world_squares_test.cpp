// The minimap's squares over the client's world: the test world's square
// (50, 50), built by the world update with the services the client installs,
// answers the cell rendering as loaded and complete, and its scene -- the
// scene node the main view draws, whose level geometry the minimap draws
// from above through its own pass -- is the world's node once it is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/MinimapWorldSquares.h"
#include "app/init/world/WorldLocationWiring.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/GroundDefinitions.h"
#include "tests/app/TestWorldCache.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {
namespace {

class MinimapWorldSquaresTest : public ::testing::Test {};

TEST_F(MinimapWorldSquaresTest, TheTestWorldsSquareAnswersItsLoadStateAndItsScene) {
  test::TestWorldSession testWorld;
  ASSERT_TRUE(testWorld.Start());
  std::unique_ptr<test::DefinitionSession>& session = testWorld.session;
  {
    DefinitionManager definitions(*session->manager);
    ArchiveSet cache(*session->manager);
    AssetWorkerPool pool(&cache, nullptr, 2);
    const ArchiveInfo* mapArchive = session->manager->Archive(kMapArchiveId);
    ASSERT_NE(mapArchive, nullptr);
    WorldLocationWiring wiring(&definitions, &cache, &pool, mapArchive,
                               session->manager->Archive(kWorldModelArchiveId), nullptr);
    WorldServices services;
    services.cache = &cache;
    services.mapArchive = mapArchive;
    services.workers = &pool;
    wiring.Install(services, SharedRef<SceneOwner>(MakeShared<ClientSceneOwner>()));
    {
      World world(services, 40, 40, 60, 60, 0, 0);
      wiring.SetWorld(&world);
      world.ApplyRegionRebuild(test::WorldLocationRegion());
      MinimapWorldSquares squares;
      squares.world = &world;
      const float focus[3] = {(50 * 64 + 20) * 512.0f, 0.0f, (50 * 64 + 32) * 512.0f};
      const auto step = [&] {
        definitions.Update();
        pool.Update();
        world.Update(1, focus, world.viewFlags);
      };
      const auto complete = [&] {
        const MinimapSquareInfo info = squares.Square(50, 50);
        return info.loaded && info.currentLevel == info.targetLevel && !info.busy;
      };
      ASSERT_TRUE(session->RunUntil(complete, step)) << "square (50, 50) never completed";

      const MinimapSquareInfo info = squares.Square(50, 50);
      EXPECT_TRUE(info.inGrid && info.hasData && !info.failed);
      // The ground has triangles on level 0: its tiles' definitions reached the build.
      const auto* built =
          static_cast<const SceneBuildResult*>(world.Cells().GetCell(50, 50).node->ground->result.get());
      ASSERT_NE(built, nullptr);
      ASSERT_TRUE(built->meshes[0]);
      EXPECT_GT(built->meshes[0]->vertices.size(), 64u * 64u * 3u);

      // The square's scene, once the world built it: the world's scene
      // node, with the ground's triangles on level 0.
      const MapSquareNode* node = world.Cells().GetCell(50, 50).node.get();
      ASSERT_NE(node, nullptr);
      const auto sceneInPlace = [&] {
        const MapSquareSceneNode* scene = squares.SquareScene(50, 50);
        return scene != nullptr && scene->stage == scene->stageTarget && !scene->request && scene->HasLevelMeshes();
      };
      ASSERT_TRUE(session->RunUntil(sceneInPlace, step)) << "square (50, 50) never had its scene";
      EXPECT_EQ(squares.SquareScene(50, 50), node->sceneNode.get());
      ASSERT_FALSE(node->sceneNode->levelMeshes.empty());
      ASSERT_TRUE(node->sceneNode->levelMeshes[0]);
      EXPECT_GT(node->sceneNode->levelMeshes[0]->triangleCount, 64 * 64);
      EXPECT_EQ(squares.SquareScene(10, 10), nullptr) << "outside the grid";
      // Square (49, 50) has no terrain file in the test world and the region
      // names none of its own chunks (only its ring takes chunks of square
      // (50, 50)): it stands without ground, and its scene ends with no
      // level drawn rather than being asked for again and again.
      const auto emptyInPlace = [&] {
        const MapSquareSceneNode* scene = squares.SquareScene(49, 50);
        return scene != nullptr && scene->stage == scene->stageTarget && !scene->request;
      };
      ASSERT_TRUE(session->RunUntil(emptyInPlace, step)) << "square (49, 50) never had its (empty) scene";
      const MapSquareSceneNode* empty = squares.SquareScene(49, 50);
      EXPECT_TRUE(std::all_of(empty->levelMeshes.begin(), empty->levelMeshes.end(),
                              [](const std::unique_ptr<MapSquareLevelMesh>& mesh) { return !mesh; }))
          << "a level of square (49, 50) is drawn";
      const int32_t asked = empty->requestsMade;
      for (int i = 0; i < 20; ++i) step();
      EXPECT_EQ(empty->requestsMade, asked) << "not requested again";
      MinimapWorldSquares none;
      EXPECT_EQ(none.SquareScene(50, 50), nullptr) << "without a world";
    }
    pool.Stop();
  }
  session.reset();
}

}  // namespace
}  // namespace hlx
