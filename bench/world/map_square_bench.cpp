// One map square built end to end (terrain and location files decoded, the
// four levels and their meshes built, the water pass run, the placed
// locations merged into batches), alone on the calling thread, and four
// squares built one after another against the same four squares on four
// asset workers (a terrain request and a scene-build request per square).
// The verdict rows give the end-to-end time of one square and the speed-up
// of the four workers, from rounds of both alternated in one run
// (BM_FourSquaresInterleaved); the separate runs stay for reference. What
// the workers' side does beyond the one thread: the pool's hand-over, and
// the tick's 200 us sleeps between its updates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
#include "core/buffer/ByteBuffer.h"
#include "scene/node/SceneOwner.h"
#include "tests/model/ModelFileWriter.h"
#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "world/mapsquare/TerrainBuildRequest.h"

namespace hlx {
namespace {

void Smart(std::vector<uint8_t>& out, int32_t v) {
  if (v < 128) {
    out.push_back(static_cast<uint8_t>(v));
  } else {
    out.push_back(static_cast<uint8_t>((v + 32768) >> 8));
    out.push_back(static_cast<uint8_t>(v + 32768));
  }
}

// Rolling ground with a pond, a shaped road and a roofed house with a floor above.
std::vector<uint8_t> TerrainFile(int32_t seed) {
  std::vector<uint8_t> f;
  for (uint8_t level : {0, 1}) {
    f.push_back(level);
    for (int32_t x = 0; x < 66; ++x) {
      for (int32_t z = 0; z < 66; ++z) {
        const bool pond = x >= 20 && x <= 26 && z >= 20 && z <= 26;
        const bool house = x >= 40 && x <= 45 && z >= 10 && z <= 14;
        if (level == 1) {
          if (house) {
            f.insert(f.end(), {0x02, 0, 2, 0x00, 0x40, 0});
          } else {
            f.insert(f.end(), {0, 0});
          }
        } else if (pond) {
          f.insert(f.end(), {0x10, 2, 10, 1, 0x2A, 0x50, 0, 3});
        } else {
          const uint8_t r = house ? 0x0A : 0x02;
          const uint8_t h = static_cast<uint8_t>(5 + (x * 3 + z * 5 + seed) % 7);
          f.insert(f.end(), {r, h, static_cast<uint8_t>(1 + (x + z) % 2), 0x12, 0x34});
          if (x == 8 && z >= 1 && z <= 48) {
            f.insert(f.end(), {1, static_cast<uint8_t>(z - 1)});
          } else {
            f.push_back(0);
          }
        }
      }
    }
  }
  return f;
}

std::vector<uint8_t> LocationFile() {
  std::vector<uint8_t> f;
  for (int32_t id = 0; id < 200; ++id) {
    Smart(f, 1);
    Smart(f, 1 + ((id * 37) % 64) * 64 + (id * 11) % 64);
    f.push_back(static_cast<uint8_t>(((id % 12) << 2) | (id & 3)));
    f.push_back(0);
  }
  f.push_back(0);
  return f;
}

SharedRef<SceneBuildInput> Input(int32_t seed) {
  auto in = MakeShared<SceneBuildInput>();
  in->terrainFiles.push_back(TerrainFile(seed));
  TerrainUnderlay grass;
  grass.id = 0;
  TerrainUnderlay sand;
  sand.id = 1;
  in->underlayDefinitions = {grass, sand};
  TerrainOverlay road;
  road.id = 0;
  road.colour = 0x808080FF;
  TerrainOverlay water;
  water.id = 2;
  water.colour = 0x2050B0FF;
  in->overlayDefinitions = {road, water};
  return in;
}

// A small location model (a few dozen triangles), built as far as the
// location models of the world are before their merge.
SharedRef<RenderModel> SquareLocationModel(uint16_t faces) {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(faces)};
  const std::vector<uint8_t> bytes = writer.Bytes();
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  buffer.WriteBytes(bytes.data(), bytes.size());
  buffer.SetPosition(0);
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  model->Decode(buffer);
  model->ComputeBounds();
  model->buildStage = 3;
  return model;
}

std::vector<SceneBuildEntry> SquareEntries(const LocationPlacementList& list) {
  static const SharedRef<RenderModel> kModels[3] = {SquareLocationModel(12), SquareLocationModel(40),
                                                    SquareLocationModel(90)};
  std::vector<SceneBuildEntry> entries;
  entries.reserve(list.size());
  for (const SharedRef<LocationPlacement>& p : list) {
    SceneBuildEntry e;
    e.placement = p;
    e.model = kModels[static_cast<size_t>(p->id) % 3];
    entries.push_back(std::move(e));
  }
  return entries;
}

class SquareBenchScene final : public SceneOwner {
 public:
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return nullptr; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
};

void BuildOne(const std::vector<uint8_t>& locations, int32_t seed) {
  LocationPlacementList list;
  WallTileTable walls;
  DecorationList decorations;
  DecodeLocationFile(locations.data(), locations.size(), 0, list, walls, decorations);
  SceneBuildJob job;
  job.input = SharedRef<AssetObject>(Input(seed));
  job.Run(nullptr);
  benchmark::DoNotOptimize(job.result.get());
  // The placed locations merged as a scene-build request's job merges them.
  auto merge = MakeShared<LocationMergeInput>();
  for (const SceneBuildEntry& e : SquareEntries(list)) {
    LocationMergePlacement record;
    if (!SceneBuildRequest::FillRecord(e, 0, 0, nullptr, record)) continue;
    LocationModelEntry& model = merge->models[record.ModelKey()];
    if (!model.model) {
      model.key = record.ModelKey();
      model.modelKey = static_cast<int32_t>(model.key);
      model.model = std::shared_ptr<RenderModel>(e.model.get(), [held = e.model](RenderModel*) mutable { held.Reset(); });
    }
    merge->placements.push_back(std::move(record));
  }
  LocationMergeJob mergeJob;
  mergeJob.input = SharedRef<AssetObject>(merge);
  mergeJob.Run(nullptr);
  benchmark::DoNotOptimize(mergeJob.result.get());
}

void BM_OneSquareEndToEnd(benchmark::State& state) {
  const std::vector<uint8_t> locations = LocationFile();
  double total = 0.0;
  int64_t count = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    BuildOne(locations, 1);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++count;
  }
  const double ms = count > 0 ? total / static_cast<double>(count) : 0.0;
  bench::RecordFigure("one map square end to end (decode, terrain, water, locations, merge), ms", ms, "< 50", ms < 50.0);
}
BENCHMARK(BM_OneSquareEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FourSquaresOneByOne(benchmark::State& state) {
  const std::vector<uint8_t> locations = LocationFile();
  for (auto _ : state) {
    for (int32_t i = 0; i < 4; ++i) BuildOne(locations, i);
  }
}
BENCHMARK(BM_FourSquaresOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four squares through the pool: a terrain request and a scene-build
// request each, the pool updated until all are finished.
void BuildFourOnWorkers(AssetWorkerPool& pool, SquareBenchScene& scene, const std::vector<uint8_t>& locations) {
  std::vector<SharedRef<AssetRequest>> requests;
  for (int32_t i = 0; i < 4; ++i) {
    LocationPlacementList list;
    WallTileTable walls;
    DecorationList decorations;
    DecodeLocationFile(locations.data(), locations.size(), 0, list, walls, decorations);
    requests.push_back(SharedRef<AssetRequest>(MakeTerrainBuildRequest(1, Input(i))));
    requests.push_back(
        SharedRef<AssetRequest>(MakeSceneBuildRequest(&scene, nullptr, 4096, i, 0, SquareEntries(list))));
  }
  for (auto& r : requests) pool.Submit(r);
  bool done = false;
  while (!done) {
    pool.Update();
    done = true;
    for (auto& r : requests) done &= r->State() == kAssetStateFinished;
    // The client updates the pool once per tick; polling it flat out would
    // only contend with the workers for the pool's locks.
    if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void BM_FourSquaresOnFourWorkers(benchmark::State& state) {
  AssetWorkerPool pool(nullptr, nullptr, 4);
  SquareBenchScene scene;
  const std::vector<uint8_t> locations = LocationFile();
  for (auto _ : state) BuildFourOnWorkers(pool, scene, locations);
  pool.Stop();
}
BENCHMARK(BM_FourSquaresOnFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in one run, alternated round by round (Interleave.h), so that both
// see the same load: the verdict is the ratio of the fastest round of each.
void BM_FourSquaresInterleaved(benchmark::State& state) {
  AssetWorkerPool pool(nullptr, nullptr, 4);
  SquareBenchScene scene;
  const std::vector<uint8_t> locations = LocationFile();
  using Clock = std::chrono::steady_clock;
  const bench::InterleavedRatios ratios = bench::RunInterleaved(
      state,
      [&] {
        const Clock::time_point start = Clock::now();
        BuildFourOnWorkers(pool, scene, locations);
        return std::chrono::duration<double>(Clock::now() - start).count();
      },
      [&] {
        const Clock::time_point start = Clock::now();
        for (int32_t i = 0; i < 4; ++i) BuildOne(locations, i);
        return std::chrono::duration<double>(Clock::now() - start).count();
      });
  pool.Stop();
  if (ratios.timed) {
    bench::RecordRatio("four map squares: four asset workers against one thread (speed-up), interleaved",
                       ratios.fastest, 2.0);
  }
}
BENCHMARK(BM_FourSquaresInterleaved)->Iterations(30)->Unit(benchmark::kMillisecond);

const bool kCompared = bench::Compare({"four map squares, separate runs (speed-up)",
                                       "BM_FourSquaresOnFourWorkers/real_time", "BM_FourSquaresOneByOne/real_time",
                                       0.0});

}  // namespace
}  // namespace hlx
