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
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench/common/BenchTable.h"
#include "tests/support/TestWorldMapCache.h"

namespace hlx {
namespace {

// The heap in use over every arena, small blocks and mapped ones.
size_t WorldBenchHeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_WorldUpdateCrossingASquareBoundary(benchmark::State& state) {
  test::TestWorldMapCache bench;
  if (!bench.Start()) {
    state.SkipWithError("the test world's update server did not start");
    return;
  }
  World world(bench.Services(), 40, 40, 60, 60, 0, 0);
  world.ApplyRegionRebuild(test::TestWorldMapCache::Region(48, 6, 6));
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
  test::TestWorldMapCache bench;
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
    world->ApplyRegionRebuild(test::TestWorldMapCache::Region(44, 13, 13));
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
