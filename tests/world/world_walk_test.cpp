// The world update over the real cache: mapgen's test world served by the
// local update server. The player enters through a region rebuild whose
// chunk grid maps the area's chunks onto themselves, walks east across the
// boundary between squares (50, 50) and (51, 50), and the squares around
// follow: grounds built on the asset workers, placements loaded, the squares
// left behind released.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "assets/pool/AssetWorkerPool.h"
#include "definitions/types/LocationDefinition.h"
#include "tests/support/CacheSession.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "world/update/World.h"

namespace hlx {
namespace {

class WalkDefinitions final : public LocationDefinitionSource {
 public:
  bool Ready() const override { return true; }
  DefinitionRef<Definition> Lookup(int32_t id) override {
    auto& made = made_[id];
    if (!made) made = MakeShared<LocationDefinition>(nullptr, id);
    return DefinitionRef<Definition>(made);
  }
  void Footprint(const Definition&, int32_t& sizeX, int32_t& sizeY, int16_t& offset) const override {
    sizeX = 1;
    sizeY = 1;
    offset = 0;
  }

 private:
  std::map<int32_t, DefinitionRef<LocationDefinition>> made_;
};

class Grass final : public GroundDefinitionSource {
 public:
  bool FillGroundDefinitions(SceneBuildInput& input) override {
    input.underlayDefinitions = {TerrainUnderlay{}};
    return true;
  }
};

class GroundCount final : public GroundListener {
 public:
  void OnGroundBuilt(const MapSquareNode&, const MapSquareGround&) override { ++built; }
  void OnGroundReleased(const MapSquareGround&) override { ++released; }
  int32_t built = 0;
  int32_t released = 0;
};

TEST(WorldWalk, SquaresFollowThePlayerAcrossASquareBoundary) {
  test::ScratchFolder folder;
  const std::string dir = folder / "mapcache";
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/mapgen.py cache --out " +
                              dir + " > " + folder.Path() + "/mapgen.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Json::Value json;
  {
    std::ifstream in(dir + "/squares.json");
    Json::CharReaderBuilder builder;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, in, &json, &errors)) << errors;
  }
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(dir));
  test::CacheSession session(server);
  const ArchiveInfo* archive =
      session.manager->DeclareArchive(kMapArchiveId, kPriorityLevels[1], kArchiveKinds[0], false, 1);
  session.Start();
  ArchiveSet cache(*session.manager);
  AssetWorkerPool pool(&cache, nullptr, 2);

  WalkDefinitions definitions;
  Grass grass;
  GroundCount grounds;
  WorldServices services;
  services.cache = &cache;
  services.mapArchive = archive;
  services.workers = &pool;
  services.groundDefinitions = &grass;
  services.locations = &definitions;
  services.groundListener = &grounds;
  World world(services, 40, 40, 60, 60, 0, 0);

  // Entering: a region rebuild whose grid covers squares 48-53 x 48-52; the
  // chunks of the two squares with terrain are their own sources, the rest
  // hold no chunk.
  RegionRebuild region;
  region.rebuildMode = 4;
  region.sizeCode = 4;
  region.baseChunkX = 48 * 8;
  region.baseChunkY = 48 * 8;
  for (int32_t level = 0; level < 4; ++level) {
    region.chunkGrid[level].assign(6 * 8, std::vector<int32_t>(5 * 8, -1));
    for (int32_t i = 0; i < 6 * 8; ++i) {
      for (int32_t j = 0; j < 5 * 8; ++j) {
        const int32_t chunkX = 48 * 8 + i;
        const int32_t chunkY = 48 * 8 + j;
        if (chunkY >> 3 != 50 || (chunkX >> 3 != 50 && chunkX >> 3 != 51)) continue;
        region.chunkGrid[level][i][j] = (level << 24) | (chunkX << 14) | (chunkY << 3);
      }
    }
  }
  world.ApplyRegionRebuild(region);

  const auto walkTo = [&](int32_t tileX, int32_t tileY) {
    const float focus[3] = {tileX * 512.0f + 256.0f, 0.0f, tileY * 512.0f + 256.0f};
    const uint64_t flags = 0;
    int32_t percent = 0;
    const bool loaded = session.RunUntil(
        [&] {
          percent = world.Update(1, focus, flags);
          return percent == 100;
        },
        [&] { pool.Update(); });
    return loaded;
  };
  const auto placementsOf = [&](int32_t x, int32_t y) -> size_t {
    for (const Json::Value& square : json["squares"]) {
      if (square["x"].asInt() == x && square["y"].asInt() == y) return square["placements"].size();
    }
    return 0;
  };

  // The player enters near the east edge of square (50, 50).
  ASSERT_TRUE(walkTo(50 * 64 + 60, 50 * 64 + 32));
  EXPECT_EQ(world.focusSquareX, 50);
  EXPECT_EQ(world.nearX0, 49);
  EXPECT_EQ(world.nearX1, 51);
  for (int32_t x = 49; x <= 51; ++x) {
    for (int32_t y = 49; y <= 51; ++y) {
      MapSquareNode* node = world.Cells().GetCell(x, y).node.get();
      ASSERT_NE(node, nullptr) << x << "," << y;
      ASSERT_TRUE(node->layout);
      ASSERT_TRUE(node->ground);
      if (y == 50 && (x == 50 || x == 51)) {
        EXPECT_TRUE(node->ground->hasTerrain) << x;
      }
      EXPECT_EQ(node->placements.size(), placementsOf(x, y)) << x << "," << y;
    }
  }
  EXPECT_FALSE(world.Cells().GetCell(52, 50).node);
  // Every built square knows its lighting: chunks taken from a square with an
  // environment record carry that record (with its sky model), chunks without
  // a source the shared default.
  for (int32_t x = 49; x <= 51; ++x) {
    for (int32_t y = 49; y <= 51; ++y) EXPECT_TRUE(world.Cells().GetCell(x, y).node->environment.Known()) << x << "," << y;
  }
  const SharedRef<EnvironmentRecord> lit = world.EnvironmentAt(50 * 32768 + 4096, 50 * 32768 + 4096, 0);
  ASSERT_TRUE(lit);
  EXPECT_EQ(lit->idA, 11);
  EXPECT_EQ(world.EnvironmentAt(49 * 32768 + 100, 50 * 32768 + 100, 0), EnvironmentRecord::Default());
  const MapSquareGround* ground = world.Cells().GetCell(50, 50).node->ground.get();
  const auto* result = static_cast<const SceneBuildResult*>(ground->result.get());
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->meshes[0]);
  EXPECT_FALSE(result->meshes[0]->vertices.empty());
  EXPECT_NE(world.TileFlags().GetTileFlags(0, 50 * 64 + 10, 50 * 64 + 10), -1);

  // A few steps east: still square (50, 50), a chunk crossed, nothing released.
  ASSERT_TRUE(walkTo(50 * 64 + 63, 50 * 64 + 32));
  EXPECT_TRUE(world.Cells().GetCell(49, 50).node);

  // Across the boundary into square (51, 50): column 52 comes, column 49 goes.
  const int32_t builtBefore = grounds.built;
  ASSERT_TRUE(walkTo(51 * 64 + 1, 50 * 64 + 32));
  EXPECT_EQ(world.focusSquareX, 51);
  EXPECT_EQ(world.nearX0, 50);
  EXPECT_EQ(world.nearX1, 52);
  for (int32_t y = 49; y <= 51; ++y) {
    EXPECT_FALSE(world.Cells().GetCell(49, y).node) << y;
    ASSERT_TRUE(world.Cells().GetCell(52, y).node) << y;
    EXPECT_TRUE(world.Cells().GetCell(52, y).node->ground);
  }
  EXPECT_EQ(grounds.built - builtBefore, 3);  // only the new column built ground
  EXPECT_TRUE(world.Cells().GetCell(51, 50).node->ground->hasTerrain);
  EXPECT_EQ(world.Cells().GetCell(51, 50).node->placements.size(), placementsOf(51, 50));
  EXPECT_GE(grounds.released, 3);
  pool.Stop();
}

}  // namespace
}  // namespace hlx
