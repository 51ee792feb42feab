// The test world's map as the world reads it over the real cache:
// tools/defgen/mapgen.py writes the cache into a scratch folder, the local
// update server serves it, and a cache session has the map archive
// declared. The world's other sources are the plainest a map square takes:
// locations of one tile (TestLocationDefinitions), grass under every tile,
// and a ground listener that counts what was built and released.
//
// Owns the folder, the server, the session, the archive set and the asset
// workers (stopped before the rest goes). Main thread only.
#pragma once

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "tests/support/CacheSession.h"
#include "tests/support/TestLocationDefinitions.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "world/update/World.h"

namespace hlx::test {

// One plain underlay for every tile.
class GrassGround final : public GroundDefinitionSource {
 public:
  bool FillGroundDefinitions(SceneBuildInput& input) override {
    input.underlayDefinitions = {TerrainUnderlay{}};
    return true;
  }
};

class CountedGrounds final : public GroundListener {
 public:
  void OnGroundBuilt(const MapSquareNode&, const MapSquareGround&) override { ++built; }
  void OnGroundReleased(const MapSquareGround&) override { ++released; }
  int32_t built = 0;
  int32_t released = 0;
};

class TestWorldMapCache {
 public:
  TestWorldMapCache() = default;
  TestWorldMapCache(const TestWorldMapCache&) = delete;
  TestWorldMapCache& operator=(const TestWorldMapCache&) = delete;
  ~TestWorldMapCache() {
    if (pool) pool->Stop();
  }

  // Generates the cache, serves it and opens it with `workers` asset
  // workers; false when mapgen or the server failed.
  bool Start(int32_t workers = 2) {
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                                "/tools/defgen/mapgen.py cache --out " + Dir() + " > " + folder.Path() +
                                "/mapgen.log 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    if (!server.Start(Dir())) return false;
    session = std::make_unique<CacheSession>(server);
    archive = session->manager->DeclareArchive(kMapArchiveId, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    session->Start();
    cache = std::make_unique<ArchiveSet>(*session->manager);
    pool = std::make_unique<AssetWorkerPool>(cache.get(), nullptr, workers);
    return true;
  }

  std::string Dir() const { return folder / "mapcache"; }

  // mapgen's description of the squares it wrote ("squares.json").
  bool ReadSquares(Json::Value& json, std::string& errors) const {
    std::ifstream in(Dir() + "/squares.json");
    Json::CharReaderBuilder builder;
    return Json::parseFromStream(builder, in, &json, &errors);
  }

  WorldServices Services() {
    WorldServices services;
    services.cache = cache.get();
    services.mapArchive = archive;
    services.workers = pool.get();
    services.groundDefinitions = &grass;
    services.locations = &definitions;
    services.groundListener = &grounds;
    return services;
  }

  // A full rebuild whose grid covers `sideX` by `sideY` squares from square
  // (first, first); the chunks of squares (50, 50) and (51, 50), the ones
  // with terrain, are their own sources, the rest hold no chunk.
  static RegionRebuild Region(int32_t first, int32_t sideX, int32_t sideY) {
    RegionRebuild region;
    region.rebuildMode = 4;
    region.sizeCode = 4;
    region.baseChunkX = first * 8;
    region.baseChunkY = first * 8;
    for (int32_t level = 0; level < 4; ++level) {
      region.chunkGrid[level].assign(sideX * 8, std::vector<int32_t>(sideY * 8, -1));
      for (int32_t i = 0; i < sideX * 8; ++i) {
        for (int32_t j = 0; j < sideY * 8; ++j) {
          const int32_t chunkX = first * 8 + i;
          const int32_t chunkY = first * 8 + j;
          if (chunkY >> 3 != 50 || (chunkX >> 3 != 50 && chunkX >> 3 != 51)) continue;
          region.chunkGrid[level][i][j] = (level << 24) | (chunkX << 14) | (chunkY << 3);
        }
      }
    }
    return region;
  }

  // Updates the world at tile (tileX, tileY), one cache tick and one pool
  // update after each call, until it is loaded; when given, the update
  // calls' time is added to `seconds`, their count to `ticks` and the
  // longest one kept in `worst`.
  bool WalkTo(World& world, int32_t tileX, int32_t tileY, double* seconds = nullptr, int64_t* ticks = nullptr,
              double* worst = nullptr) {
    const float focus[3] = {tileX * 512.0f + 256.0f, 0.0f, tileY * 512.0f + 256.0f};
    const uint64_t flags = 0;
    return session->RunUntil(
        [&] {
          const auto start = std::chrono::steady_clock::now();
          const int32_t percent = world.Update(1, focus, flags);
          const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          if (seconds) *seconds += spent;
          if (ticks) ++*ticks;
          if (worst) *worst = std::max(*worst, spent);
          return percent == 100;
        },
        [&] { pool->Update(); });
  }

  ScratchFolder folder;
  UpdateServer server;
  std::unique_ptr<CacheSession> session;
  const ArchiveInfo* archive = nullptr;
  std::unique_ptr<ArchiveSet> cache;
  std::unique_ptr<AssetWorkerPool> pool;
  TestLocationDefinitions definitions;
  GrassGround grass;
  CountedGrounds grounds;
};

}  // namespace hlx::test
