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

#include "app/init/EntityWiring.h"
#include "app/init/WorldLocationWiring.h"
#include "definitions/DefinitionManager.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {
namespace {

// Location 102 (the scenery of type 10 that mapgen places at (12, 30)) is
// animated, so it stands on its own, and is fitted to the ground (mode 2).
constexpr const char* kWorldCacheScript = R"PY(
import os, sys
tools = sys.argv[1]
sys.path.insert(0, tools)
sys.path.insert(0, os.path.join(tools, "defgen"))
import defgen, worldkinds, mapgen, modelgen
from cachegen import cache as cachegen_cache
from worldkinds import smart32

def u8(v): return bytes([v & 0xFF])

expected, content = worldkinds.with_world_archives(defgen.build_manager(3), 3)

def put(archive, group, files):
    groups = dict((g, dict(f)) for g, f in content.get(archive, []))
    groups.setdefault(group, {}).update(files)
    content[archive] = sorted((g, sorted(f.items())) for g, f in groups.items())

def models(shape, model): return u8(1) + u8(1) + u8(shape) + u8(1) + smart32(model)
locations = {
    100: models(0, 1),
    101: models(2, 2),
    102: models(10, 1) + u8(106) + u8(2) + smart32(7) + u8(1) + smart32(8) + u8(1) + u8(81) + u8(2) + u8(14) + u8(2),
    103: models(4, 3),
}
put(16, 0, dict((i, d + b"\x00") for i, d in locations.items()))
put(2, 1, {0: b"\x00", 1: b"\x00"})
put(2, 4, {0: b"\x00", 2: b"\x00"})
squares = []
for (sx, sy) in mapgen.SQUARES:
    terrain, placed, volumes, _ = mapgen.world_square(sx, sy)
    squares.append((sx | (sy << 7), [(0, placed), (5, terrain), (8, volumes)]))
content[5] = sorted(squares)
content[47] = sorted((i, [(0, modelgen.model_file(m))]) for i, m in modelgen.test_world_models().items()
                     if not m.get("malformed"))
archives = sorted(set(defgen.MANAGER_ARCHIVES) | {5, 47})
opts = cachegen_cache.Options(seed=3, archives=archives, content=content, groups=(1, 3), files=(1, 3),
                              file_size=(0, 200), compression="gzip", index_compression="none", digests=True,
                              group_names=defgen.MANAGER_GROUP_NAMES)
cachegen_cache.generate(sys.argv[2], opts)
)PY";

std::string MakeWorldLocationCache(const std::string& root) {
  const std::string script = root + "/world_cache.py";
  std::ofstream(script) << kWorldCacheScript;
  const std::string dir = root + "/world";
  const std::string command = std::string(HLX_PYTHON) + " " + script + " " + HLX_SOURCE_DIR + "/tools " + dir + " > " +
                              root + "/world_cache.log 2>&1";
  return std::system(command.c_str()) == 0 ? dir : std::string();
}

RegionRebuild WorldLocationRegion() {
  RegionRebuild region;
  region.baseChunkX = 48 * 8;
  region.baseChunkY = 48 * 8;
  for (int32_t level = 0; level < 4; ++level) {
    region.chunkGrid[level].assign(6 * 8, std::vector<int32_t>(5 * 8, -1));
    for (int32_t i = 0; i < 6 * 8; ++i) {
      for (int32_t j = 0; j < 5 * 8; ++j) {
        const int32_t chunkX = 48 * 8 + i, chunkY = 48 * 8 + j;
        if (chunkY >> 3 != 50 || (chunkX >> 3 != 50 && chunkX >> 3 != 51)) continue;
        region.chunkGrid[level][i][j] = (level << 24) | (chunkX << 14) | (chunkY << 3);
      }
    }
  }
  return region;
}

const BlockLocationEntity* FindStandalone(World& world, int32_t id) {
  MapSquareNode* node = world.Cells().GetCell(50, 50).node.get();
  if (node == nullptr) return nullptr;
  for (const auto& block : node->blocks) {
    if (!block) continue;
    for (const auto& e : block->standaloneEntities) {
      if (e && e->definitionId == id) return e.get();
    }
  }
  return nullptr;
}

TEST(WorldLocationWiring, EnteringBuildsTheSquaresAndTheLocationsGetModelsAndAnimations) {
  test::ScratchFolder root;
  const std::string dir = MakeWorldLocationCache(root.Path());
  ASSERT_FALSE(dir.empty()) << "the test-world cache could not be written";
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(dir));
  auto session = std::make_unique<test::DefinitionSession>(server, "", true);
  {
    DefinitionManager definitions(*session->manager);
    ArchiveSet cache(*session->manager);
    AssetWorkerPool pool(&cache, nullptr, 2);
    const ArchiveInfo* mapArchive = session->manager->Archive(kMapArchiveId);
    ASSERT_NE(mapArchive, nullptr);
    const ArchiveInfo* modelArchive = session->manager->Archive(kWorldModelArchiveId);
    ASSERT_NE(modelArchive, nullptr);
    WorldLocationWiring wiring(&definitions, &cache, &pool, mapArchive, modelArchive);
    WorldServices services;
    services.cache = &cache;
    services.mapArchive = mapArchive;
    services.workers = &pool;
    SharedRef<SceneOwner> owner(MakeShared<ClientSceneOwner>());
    wiring.Install(services, owner);
    EXPECT_EQ(services.locations, &wiring.locations);
    EXPECT_EQ(services.locationEntities, &wiring.entityUpdate);
    EXPECT_EQ(services.sceneRequests, &wiring.sceneRequests);
    {
      World world(services, 40, 40, 60, 60, 0, 0);
      wiring.SetWorld(&world);
      world.ApplyRegionRebuild(WorldLocationRegion());
      const float focus[3] = {(50 * 64 + 20) * 512.0f, 0.0f, (50 * 64 + 32) * 512.0f};
      int32_t percent = 0;
      const auto step = [&] {
        definitions.Update();
        pool.Update();
        percent = world.Update(1, focus, world.viewFlags);
      };
      const auto sceneBuilt = [&] {
        MapSquareNode* node = world.Cells().GetCell(50, 50).node.get();
        return node != nullptr && node->sceneNode && node->sceneNode->HasLevelMeshes();
      };
      const auto animated = [&] {
        const BlockLocationEntity* e = FindStandalone(world, 102);
        return e != nullptr && e->modelInPlace && e->levelBuilt == e->levelWanted;
      };
      ASSERT_TRUE(session->RunUntil([&] { return percent == 100 && sceneBuilt() && animated(); }, step))
          << "percent " << percent << " scene " << sceneBuilt() << " entity " << animated() << " " << [&] {
               const BlockLocationEntity* e = FindStandalone(world, 102);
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
      const BlockLocationEntity* entity = FindStandalone(world, 102);
      ASSERT_NE(entity, nullptr);
      const LocationEntityModel* model = wiring.entities.ModelOf(*entity);
      ASSERT_NE(model, nullptr);
      EXPECT_TRUE(model->handle.model);
      EXPECT_TRUE(model->animationId == 7 || model->animationId == 8) << model->animationId;
      EXPECT_GE(wiring.entities.fittingsMade, 1);
      EXPECT_NE(entity->groundHeight, -1);
    }
    pool.Stop();
  }
  session.reset();
}

}  // namespace
}  // namespace hlx
