// The client's world services over one test-world cache: the definition
// manager's archives (tools/defgen --manager) with the map squares of
// tools/defgen/mapgen.py in archive 5, location definitions for the ids the
// squares place, their ground tile definitions and the models of
// tools/defgen/modelgen.py in archive 47. Entering the world builds the
// squares around the player through the map-square scene requests on the
// asset workers, and the animated (standalone) location gets its model,
// fitted to the ground, and its animation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "app/init/world/EntityWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "definitions/DefinitionManager.h"
#include "tests/app/TestWorldCache.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {
namespace {

using test::MakeWorldLocationCache;
using test::WorldLocationRegion;

const LocationEntity* FindStandalone(World& world, int32_t id) {
  MapSquareNode* node = world.Cells().GetCell(50, 50).node.get();
  if (node == nullptr) return nullptr;
  for (const auto& block : node->blocks) {
    if (!block) continue;
    for (const auto& e : block->standaloneEntities) {
      if (e && e->id == id) return e.get();
    }
  }
  return nullptr;
}

// The world's services over the test-world cache and the world entered
// round the player's tile (50 * 64 + 20, 50 * 64 + 32), the location fade on
// at frame time 1000. The body gets them with the step that runs the
// definitions, the workers and one world update.
struct EnteredWorld {
  test::DefinitionSession& session;
  DefinitionManager& definitions;
  ArchiveSet& cache;
  const ArchiveInfo* modelArchive;
  WorldServices& services;
  WorldLocationWiring& wiring;
  World& world;
  std::function<void()> step;
  int32_t percent = 0;
};

void InEnteredWorld(const std::function<void(EnteredWorld&)>& body) {
  test::TestWorldSession testWorld;
  ASSERT_TRUE(testWorld.Start());
  std::unique_ptr<test::DefinitionSession>& session = testWorld.session;
  {
    DefinitionManager definitions(*session->manager);
    ArchiveSet cache(*session->manager);
    AssetWorkerPool pool(&cache, nullptr, 2);
    const ArchiveInfo* mapArchive = session->manager->Archive(kMapArchiveId);
    ASSERT_NE(mapArchive, nullptr);
    const ArchiveInfo* modelArchive = session->manager->Archive(kWorldModelArchiveId);
    ASSERT_NE(modelArchive, nullptr);
    WorldLocationWiring wiring(&definitions, &cache, &pool, mapArchive, modelArchive, nullptr);
    WorldServices services;
    services.cache = &cache;
    services.mapArchive = mapArchive;
    services.workers = &pool;
    SharedRef<SceneOwner> owner(MakeShared<ClientSceneOwner>());
    wiring.Install(services, owner);
    {
      World world(services, 40, 40, 60, 60, 0, 0);
      wiring.SetWorld(&world);
      world.view.locationFade = 1;  // new location models fade in
      world.nowMs = 1000;
      world.ApplyRegionRebuild(WorldLocationRegion());
      const float focus[3] = {(50 * 64 + 20) * 512.0f, 0.0f, (50 * 64 + 32) * 512.0f};
      EnteredWorld entered{*session, definitions, cache, modelArchive, services, wiring, world, {}};
      entered.step = [&] {
        definitions.Update();
        pool.Update();
        entered.percent = world.Update(1, focus, world.viewFlags);
      };
      body(entered);
    }
    pool.Stop();
  }
  session.reset();
}

// The player's variables as a map of values (0 where none was set).
class MapPlayerState final : public PlayerStateReader {
 public:
  int32_t StatLevel(int32_t) override { return 0; }
  int32_t VariableValue(int32_t id) override { return values.contains(id) ? values[id] : 0; }
  int32_t VarBitValue(int32_t) override { return 0; }
  bool AnyThresholdMet(int32_t) override { return false; }
  std::map<int32_t, int32_t> values;
};

TEST(WorldLocationWiring, EnteringBuildsTheSquaresAndTheLocationsGetModelsAndAnimations) {
  InEnteredWorld([](EnteredWorld& w) {
    DefinitionManager& definitions = w.definitions;
    ArchiveSet& cache = w.cache;
    const ArchiveInfo* modelArchive = w.modelArchive;
    WorldLocationWiring& wiring = w.wiring;
    World& world = w.world;
    test::DefinitionSession* session = &w.session;
    int32_t& percent = w.percent;
    const auto& step = w.step;
    EXPECT_EQ(w.services.locations, &wiring.locations);
    EXPECT_EQ(w.services.locationEntities, &wiring.entityUpdate);
    EXPECT_EQ(w.services.sceneRequests, &wiring.sceneRequests);
    {
      const auto sceneBuilt = [&] {
        MapSquareNode* node = world.Cells().GetCell(50, 50).node.get();
        return node != nullptr && node->sceneNode && node->sceneNode->HasLevelMeshes();
      };
      const auto animated = [&] {
        const LocationEntity* e = FindStandalone(world, 102);
        return e != nullptr && e->modelInPlace && e->levelBuilt == e->levelWanted;
      };
      ASSERT_TRUE(session->RunUntil([&] { return percent == 100 && sceneBuilt() && animated(); }, step))
          << "percent " << percent << " scene " << sceneBuilt() << " entity " << animated() << " " << [&] {
               const LocationEntity* e = FindStandalone(world, 102);
               if (e == nullptr) {
                 MapSquareNode* n = world.Cells().GetCell(50, 50).node.get();
                 const AssetStatus* st = nullptr;
                 auto d = definitions.LookupAs<LocationDefinition>(6, 102, &st);
                 return "none placements " + std::to_string(n ? n->placements.size() : 0) + " blocks " +
                        std::to_string(n ? n->blocks.size() : 0) + " state " + std::to_string(definitions.State()) +
                        " def " + std::to_string(bool(d)) + " weights " +
                        std::to_string(d ? d->weightedIds.size() : 0) + " pending " +
                        std::to_string(st != nullptr && IsPending(*st));
               }
               const LocationEntityModel* m = wiring.entities.ModelOf(*e);
               ClientModelFiles files(&cache, modelArchive);
               return "files " + std::to_string(static_cast<int>(files.Exists(1))) + " ground " + std::to_string(e->groundHeight) + " model " + std::to_string(e->modelInPlace) +
                      " record " + std::to_string(m != nullptr) +
                      (m != nullptr ? " def " + std::to_string(bool(m->definition)) + " handle " +
                                          std::to_string(bool(m->handle.model)) + " req " +
                                          std::to_string(bool(m->handle.request)) + " fit " +
                                          std::to_string(bool(m->fitting))
                                    : std::string());
             }();

      // The square's scene came through a map-square scene request on the workers.
      EXPECT_GE(wiring.sceneRequests.submitted, 1);
      MapSquareSceneNode& scene = *world.Cells().GetCell(50, 50).node->sceneNode;
      ASSERT_FALSE(scene.levelMeshes.empty());
      ASSERT_TRUE(scene.levelMeshes[0]);
      EXPECT_FALSE(scene.levelMeshes[0]->vertices.empty());
      EXPECT_EQ(scene.squareX, 50);

      // The animated location: its model built, fitted to the ground, and one
      // of its two animations picked.
      const LocationEntity* entity = FindStandalone(world, 102);
      ASSERT_NE(entity, nullptr);
      const LocationEntityModel* model = wiring.entities.ModelOf(*entity);
      ASSERT_NE(model, nullptr);
      EXPECT_TRUE(model->handle.model);
      EXPECT_TRUE(model->animationId == 7 || model->animationId == 8) << model->animationId;
      EXPECT_GE(wiring.entities.fittingsMade, 1);
      EXPECT_NE(entity->groundHeight, -1);
      // It draws a finished copy of its own (the shared model stays at the
      // level merges and fittings copy from), and that copy fades in from -1
      // at the world's frame clock over 300 ms.
      RenderModel* drawn = wiring.entities.EntityModel(*entity);
      ASSERT_NE(drawn, nullptr);
      EXPECT_EQ(drawn, entity->model.model.get());
      EXPECT_NE(drawn, model->handle.model.get());
      const AnimatedValue& fade = drawn->animated;
      EXPECT_FALSE(entity->fadedIn);
      EXPECT_EQ(fade.current, -1.0f);
      EXPECT_EQ(fade.startTime, 1000u);
      EXPECT_FLOAT_EQ(fade.ValueAt(1150), -0.5f);
      EXPECT_TRUE(fade.IsAtZero(1300));
    }
  });
}

// The location of variants (108 at (36, 35): variable 12 chooses the
// scenery cube 106 for 0, nothing for 1, the textured post 109 otherwise)
// stands on its own and shows the variant the player's variables select;
// once current, it follows their changes tick by tick: the new variant's
// model takes the old one's place, a variant of none takes the model away.
// Without variables it shows the default entry.
TEST(WorldLocationWiring, ALocationOfVariantsShowsTheOneThePlayersVariableSelects) {
  InEnteredWorld([](EnteredWorld& w) {
    MapPlayerState player;
    bool withVariables = false;
    w.wiring.entities.variables = [&]() -> PlayerStateReader* { return withVariables ? &player : nullptr; };
    const LocationEntityModel* record = nullptr;
    LocationEntity* entity = nullptr;
    const auto current = [&] {
      entity = const_cast<LocationEntity*>(FindStandalone(w.world, 108));
      record = entity != nullptr ? w.wiring.entities.ModelOf(*entity) : nullptr;
      return record != nullptr && entity->levelBuilt == entity->levelWanted && !record->swapping;
    };
    ASSERT_TRUE(w.session.RunUntil([&] { return w.percent == 100 && current(); }, w.step))
        << "the location of variants never became a current standalone entity";
    EXPECT_EQ(record->shownId, 109) << "no variables: the default entry";
    EXPECT_EQ(w.wiring.entities.VariantEntities(), 1u);
    withVariables = true;
    struct Case {
      int32_t value, shown, model;  // shown -1: nothing
    };
    for (const Case& c : {Case{0, 106, 1}, Case{1, -1, -1}, Case{2, 109, 2}, Case{-3, 109, 2}, Case{0, 106, 1}}) {
      SCOPED_TRACE("variable 12 = " + std::to_string(c.value));
      player.values[12] = c.value;
      const int32_t previous = record->shownId;
      const RenderModel* before = entity->model.model.get();
      ASSERT_TRUE(w.session.RunUntil(
          [&] {
            w.wiring.entities.RefreshVariants();
            return current() && (record->shownId == c.shown);
          },
          w.step));
      EXPECT_EQ(entity->variantId, c.shown);
      EXPECT_EQ(entity->GetLocationId(), 108);
      if (c.shown == -1) {
        EXPECT_FALSE(entity->model.model) << "a variant of none shows nothing";
        continue;
      }
      ASSERT_TRUE(entity->model.model);
      if (c.shown == previous) {
        EXPECT_EQ(entity->model.model.get(), before) << "the same variant keeps its model";
      } else {
        EXPECT_NE(entity->model.model.get(), before) << "the variant's own model is drawn";
      }
      EXPECT_EQ(record->shown->modelIds[0], std::vector<int32_t>{c.model});
      EXPECT_EQ(entity->currentDefinition->id, c.shown);
      EXPECT_EQ(entity->baseDefinition->id, 108);
      // Shown whole at once, as a changed location is.
      EXPECT_TRUE(entity->model.model->animated.IsAtZero(0));
    }
  });
}

// The drawn ground at a tile corner against the height the world answers
// there (what entities stand on): the corners of the square's level-0 mesh
// within tiles [first, last] on both axes that stand on a different height,
// and how many corners were compared.
int32_t GroundCornersOffTheirHeight(World& world, int32_t squareX, int32_t squareY, int32_t first, int32_t last,
                                    int32_t& compared) {
  compared = 0;
  MapSquareNode* node = world.Cells().GetCell(squareX, squareY).node.get();
  if (node == nullptr || !node->sceneNode || node->sceneNode->levelMeshes.empty() ||
      !node->sceneNode->levelMeshes[0]) {
    return -1;
  }
  const std::vector<float>& v = node->sceneNode->levelMeshes[0]->vertices;
  int32_t off = 0;
  for (size_t i = 0; i + 3 <= v.size(); i += 3) {
    const int32_t x = static_cast<int32_t>(v[i]), z = static_cast<int32_t>(v[i + 2]);
    if (static_cast<float>(x) != v[i] || static_cast<float>(z) != v[i + 2] || x % 512 != 0 || z % 512 != 0) continue;
    if (x / 512 < first || x / 512 > last || z / 512 < first || z / 512 > last) continue;
    int32_t height = 0;
    if (!world.GroundHeightAt(0, squareX * World::kSquareUnits + x, squareY * World::kSquareUnits + z, height)) {
      continue;
    }
    ++compared;
    off += static_cast<int32_t>(v[i + 1]) != height ? 1 : 0;
  }
  return off;
}

// A region that shows another square's chunks in a square draws that
// square's ground there, the ground its entities stand on: square (50, 50)
// first shows its own chunks, then those of square (51, 50). Its drawn
// ground is built again from the new chunks, and every corner of it stands
// at the height the world answers for the tiles entities walk on.
TEST(WorldLocationWiring, ASquareShowingAnotherSquaresChunksDrawsTheGroundItsEntitiesStandOn) {
  InEnteredWorld([](EnteredWorld& w) {
    World& world = w.world;
    const auto built = [&] {
      MapSquareNode* node = world.Cells().GetCell(50, 50).node.get();
      return w.percent == 100 && node != nullptr && node->levelBuilt == node->levelWanted && node->sceneNode &&
             node->sceneNode->HasLevelMeshes() && node->sceneNode->stage == node->sceneNode->stageTarget &&
             !node->sceneNode->request;
    };
    ASSERT_TRUE(w.session.RunUntil(built, w.step));
    // Dry tiles inside the square, away from its pond, house and river.
    constexpr int32_t kFirst = 30, kLast = 40;
    int32_t compared = 0;
    EXPECT_EQ(GroundCornersOffTheirHeight(world, 50, 50, kFirst, kLast, compared), 0);
    EXPECT_GT(compared, 100);
    int32_t ownHeight = 0, shownHeight = 0;
    const int32_t probeX = 50 * World::kSquareUnits + 35 * 512, probeZ = 50 * World::kSquareUnits + 33 * 512;
    ASSERT_TRUE(world.GroundHeightAt(0, probeX, probeZ, ownHeight));
    ASSERT_TRUE(world.GroundHeightAt(0, probeX + 8 * 512, probeZ, shownHeight));
    ASSERT_NE(ownHeight, shownHeight) << "the two chunks' ground must differ there";

    RegionRebuild region = test::WorldLocationRegion();
    for (auto& columns : region.chunkGrid) {
      for (size_t i = 0; i < columns.size(); ++i) {
        for (size_t j = 0; j < columns[i].size(); ++j) {
          const int32_t chunkX = region.baseChunkX + static_cast<int32_t>(i);
          if (columns[i][j] != -1 && chunkX >> 3 == 50) columns[i][j] += 1 << 14;
        }
      }
    }
    world.ApplyRegionRebuild(region);
    const auto shows = [&] {
      int32_t h = 0;
      return world.GroundHeightAt(0, probeX, probeZ, h) && h == shownHeight && built();
    };
    ASSERT_TRUE(w.session.RunUntil(shows, w.step)) << "square (50, 50) never stood on the new chunks' ground";
    const int32_t off = GroundCornersOffTheirHeight(world, 50, 50, kFirst, kLast, compared);
    EXPECT_GT(compared, 100);
    EXPECT_EQ(off, 0) << off << " of " << compared << " corners of the drawn ground are not where entities stand";
  });
}

}  // namespace
}  // namespace hlx
