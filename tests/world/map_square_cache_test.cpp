// Map squares through the real cache: mapgen's cache folder served by the
// local update server into a cache manager with its SQLite store; the
// location and volume files loaded, and a terrain build request that fetches
// its own terrain file before it runs on the asset workers.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "assets/pool/AssetWorkerPool.h"
#include "tests/support/CacheSession.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "world/mapsquare/TerrainBuildRequest.h"

namespace hlx {
namespace {

struct MapCache {
  test::ScratchFolder folder;
  std::string dir;
  Json::Value json;
  MapCache() {
    dir = folder / "mapcache";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/mapgen.py cache --out " +
                                dir + " > " + folder.Path() + "/mapgen.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir + "/squares.json");
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &json, &errors)) << errors;
  }
};

TEST(MapSquareCache, FilesAndGroundComeThroughTheCache) {
  MapCache data;
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(data.dir));
  test::CacheSession session(server);
  const ArchiveInfo* archive =
      session.manager->DeclareArchive(kMapArchiveId, kPriorityLevels[1], kArchiveKinds[0], false, 1);
  session.Start();
  ArchiveSet cache(*session.manager);

  const Json::Value& square = data.json["squares"][0];
  const int32_t x = square["x"].asInt();
  const int32_t y = square["y"].asInt();

  // Locations: file 0 is there, file 1 is absent and adds nothing.
  LocationPlacementList list;
  WallTileTable walls;
  DecorationList decorations;
  ASSERT_TRUE(session.RunUntil(
      [&] { return IsDone(LoadSquareFiles(list, walls, decorations, cache, *archive, x, y)); }));
  ASSERT_EQ(list.size(), square["placements"].size());
  EXPECT_EQ(list[0]->id, square["placements"][0]["id"].asInt());
  EXPECT_EQ(list[0]->isFromMainFile, 1);
  EXPECT_FALSE(walls.empty());

  // Volumes.
  std::vector<MapVolume> volumes;
  std::vector<uint16_t> ids;
  const float reference[3] = {0.0f, 0.0f, 1.0f};
  ASSERT_TRUE(session.RunUntil([&] { return LoadMapVolumes(volumes, ids, cache, *archive, x, y, reference); }));
  ASSERT_EQ(volumes.size(), square["volumes"].size());
  EXPECT_EQ(ids[0], square["volumes"][0]["definition"].asUInt());

  // A square with no group at all: no placements, no volumes, and Done.
  LocationPlacementList none;
  ASSERT_TRUE(session.RunUntil(
      [&] { return IsDone(LoadSquareFiles(none, walls, decorations, cache, *archive, 3, 3)); }));
  EXPECT_TRUE(none.empty());

  // The ground: the request fetches file 5 itself, then builds on a worker.
  AssetWorkerPool pool(&cache, nullptr, 2);
  auto input = MakeShared<SceneBuildInput>();
  input->squareX = x;
  input->squareY = y;
  TerrainUnderlay grass;
  input->underlayDefinitions = {grass};
  auto request = MakeTerrainBuildRequest(3, input);
  request->mapArchive = archive;
  // A region of both test squares: chunk columns alternate between them.
  auto regionInput = MakeShared<SceneBuildInput>();
  regionInput->underlayDefinitions = {grass};
  regionInput->sourceSquares = {{50, 50}, {51, 50}};
  auto layout = MakeShared<TerrainRegionLayout>();
  layout->squares = regionInput->sourceSquares;
  for (int32_t c = 1; c <= 8; ++c) {
    for (int32_t r = 1; r <= 8; ++r) {
      layout->levels[0][c][r] = TerrainChunkCell{0, c - 1, r - 1, static_cast<uint8_t>(c & 3), static_cast<uint32_t>(c & 1)};
    }
  }
  regionInput->layout = layout;
  auto region = MakeTerrainBuildRequest(3, regionInput);
  region->mapArchive = archive;
  pool.Submit(region);
  auto missing = MakeTerrainBuildRequest(3, MakeShared<SceneBuildInput>());
  missing->mapArchive = archive;
  static_cast<SceneBuildInput*>(missing->input.get())->squareX = 3;
  pool.Submit(request);
  pool.Submit(missing);
  ASSERT_TRUE(session.RunUntil(
      [&] {
        return request->State() == kAssetStateFinished && missing->State() == kAssetStateFinished &&
               region->State() == kAssetStateFinished;
      },
      [&] { pool.Update(); }));
  pool.Stop();
  ASSERT_EQ(request->Error(), kAssetErrorNone);
  ASSERT_NE(request->Result(), nullptr);
  ASSERT_TRUE(request->Result()->meshes[0]);
  EXPECT_FALSE(request->Result()->meshes[0]->vertices.empty());
  EXPECT_FALSE(request->result == nullptr);
  EXPECT_EQ(missing->result.get(), nullptr);  // no terrain file: the request failed
  ASSERT_EQ(region->Error(), kAssetErrorNone);
  ASSERT_NE(region->Result(), nullptr);
  EXPECT_EQ(regionInput->terrainFiles.size(), 2u);
  ASSERT_TRUE(region->Result()->meshes[0]);
  EXPECT_FALSE(region->Result()->meshes[0]->vertices.empty());
  EXPECT_FALSE(region->Result()->meshes[1]);  // the layout names no level-1 chunks
}

}  // namespace
}  // namespace hlx
