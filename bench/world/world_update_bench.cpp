// The world update over the real cache: mapgen's test world served by the
// local update server, entered through a region rebuild as the walk test
// does. Two figures:
// - the per-tick cost of World::Update while the focus crosses the boundary
//   between squares (50, 50) and (51, 50) and the squares around follow
//   (column 52 listed and built, column 49 released); each iteration walks
//   east across it and back, timing only the update calls of the eastward
//   crossing, tick by tick until the area is loaded again;
// - the heap held by a world whose near area is 13 x 13 squares once it is
//   fully loaded (all arenas, in-use and mapped blocks), measured against the
//   heap before the world was made.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "assets/pool/AssetWorkerPool.h"
#include "bench/common/BenchTable.h"
#include "definitions/types/LocationDefinition.h"
#include "tests/support/CacheSession.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "world/update/World.h"

namespace hlx {
namespace {

class WorldBenchDefinitions final : public LocationDefinitionSource {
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

class WorldBenchGrass final : public GroundDefinitionSource {
 public:
  bool FillGroundDefinitions(SceneBuildInput& input) override {
    input.underlayDefinitions = {TerrainUnderlay{}};
    return true;
  }
};

class WorldBenchGrounds final : public GroundListener {
 public:
  void OnGroundBuilt(const MapSquareNode&, const MapSquareGround&) override {}
  void OnGroundReleased(const MapSquareGround&) override {}
};

// The heap in use over every arena, small blocks and mapped ones.
size_t WorldBenchHeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The cache side of the test world: the update server over mapgen's cache
// and a session that has the map archive declared.
struct WorldBenchCache {
  bool Start() {
    const std::string dir = folder / "mapcache";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                                "/tools/defgen/mapgen.py cache --out " + dir + " > " + folder.Path() +
                                "/mapgen.log 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    if (!server.Start(dir)) return false;
    session = std::make_unique<test::CacheSession>(server);
    archive = session->manager->DeclareArchive(kMapArchiveId, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    session->Start();
    cache = std::make_unique<ArchiveSet>(*session->manager);
    pool = std::make_unique<AssetWorkerPool>(cache.get(), nullptr, 2);
    return true;
  }
  ~WorldBenchCache() {
    if (pool) pool->Stop();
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

  // A full rebuild whose grid covers `side` squares each way from square
  // (first, first); the chunks of squares (50, 50) and (51, 50), the ones
  // with terrain, are their own sources, the rest hold no chunk.
  static RegionRebuild Region(int32_t first, int32_t side) {
    RegionRebuild region;
    region.rebuildMode = 4;
    region.sizeCode = 4;
    region.baseChunkX = first * 8;
    region.baseChunkY = first * 8;
    for (int32_t level = 0; level < 4; ++level) {
      region.chunkGrid[level].assign(side * 8, std::vector<int32_t>(side * 8, -1));
      for (int32_t i = 0; i < side * 8; ++i) {
        for (int32_t j = 0; j < side * 8; ++j) {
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
  // update after each call, until it is loaded; the update calls' time is
  // added to `seconds` and their count to `ticks` (when given).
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

  test::ScratchFolder folder;
  test::UpdateServer server;
  std::unique_ptr<test::CacheSession> session;
  const ArchiveInfo* archive = nullptr;
  std::unique_ptr<ArchiveSet> cache;
  std::unique_ptr<AssetWorkerPool> pool;
  WorldBenchDefinitions definitions;
  WorldBenchGrass grass;
  WorldBenchGrounds grounds;
};

void BM_WorldUpdateCrossingASquareBoundary(benchmark::State& state) {
  WorldBenchCache bench;
  if (!bench.Start()) {
    state.SkipWithError("the test world's update server did not start");
    return;
  }
  World world(bench.Services(), 40, 40, 60, 60, 0, 0);
  world.ApplyRegionRebuild(WorldBenchCache::Region(48, 6));
  const int32_t row = 50 * 64 + 32;
  if (!bench.WalkTo(world, 50 * 64 + 63, row)) {
    state.SkipWithError("the area around the player did not load");
    return;
  }
  double seconds = 0.0;
  double worst = 0.0;
  int64_t ticks = 0;
  for (auto _ : state) {
    double crossing = 0.0;
    if (!bench.WalkTo(world, 51 * 64 + 1, row, &crossing, &ticks, &worst)) {
      state.SkipWithError("the squares did not follow the player");
      return;
    }
    state.SetIterationTime(crossing);
    seconds += crossing;
    // Back west, untimed, for the next crossing.
    if (!bench.WalkTo(world, 50 * 64 + 63, row)) {
      state.SkipWithError("the squares did not follow the player back");
      return;
    }
  }
  const double meanUs = ticks > 0 ? seconds * 1e6 / static_cast<double>(ticks) : 0.0;
  state.counters["ticks_per_crossing"] =
      static_cast<double>(ticks) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  bench::RecordFigure("world update while crossing a square boundary: mean per tick, us", meanUs, "< 1000",
                      meanUs < 1000.0);
  bench::RecordFigure("world update while crossing a square boundary: worst tick, us", worst * 1e6, "< 8000",
                      worst * 1e6 < 8000.0);
}
BENCHMARK(BM_WorldUpdateCrossingASquareBoundary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WorldMemoryFor13x13Squares(benchmark::State& state) {
  WorldBenchCache bench;
  if (!bench.Start()) {
    state.SkipWithError("the test world's update server did not start");
    return;
  }
  double heldMiB = 0.0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = WorldBenchHeapInUse();
    auto world = std::make_unique<World>(bench.Services(), 40, 40, 60, 60, 0, 4);
    // Draw distance 4 reaching six squares: the near area is 13 x 13.
    world->presets[4] = 6 * World::kSquareUnits;
    world->ApplyRegionRebuild(WorldBenchCache::Region(44, 13));
    if (!bench.WalkTo(*world, 50 * 64 + 32, 50 * 64 + 32)) {
      state.SkipWithError("the 13 x 13 area did not load");
      return;
    }
    const int32_t side = world->nearX1 - world->nearX0 + 1;
    const int32_t rows = world->nearY1 - world->nearY0 + 1;
    if (side != 13 || rows != 13) {
      state.SkipWithError("the near area is not 13 x 13");
      return;
    }
    const size_t after = WorldBenchHeapInUse();
    heldMiB = after > before ? static_cast<double>(after - before) / (1024.0 * 1024.0) : 0.0;
    state.counters["held_MiB"] = heldMiB;
    world.reset();
    bench.pool->Update();
  }
  bench::RecordFigure("heap held by the world for a loaded 13 x 13 area, MiB", heldMiB, "< 256", heldMiB < 256.0);
}
BENCHMARK(BM_WorldMemoryFor13x13Squares)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace hlx
