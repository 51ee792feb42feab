// Draw submission of one frame: 5,000 triangle-mesh records filed by 1,000
// models, each queue sorted and executed, then released. Reports the
// program changes and draw calls an executing renderer would issue, and the
// heap allocations of a steady-state frame.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "bench/common/BenchTable.h"
#include "bench/common/CountingAllocator.h"
#include "core/memory/AllocatorStack.h"
#include "model/RenderModel.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "model/draw/SceneDrawHost.h"

namespace hlx {
namespace {

constexpr int kBenchModels = 1000;
constexpr int kBenchMeshesPerModel = 5;
// 1,000 models times 5 meshes gives 5,000 records a frame. The throughput counter, the pool
// overflow and the draw check all derive from this product, so they follow if either factor
// changes.
constexpr int kBenchRecords = kBenchModels * kBenchMeshesPerModel;

class BenchPrograms final : public DrawProgramSource {
 public:
  std::shared_ptr<DrawProgram> FindProgram(const uint64_t key[2], int32_t variant, const VertexLayout*, int32_t,
                                           int32_t) override {
    // The variant is folded into the second key word, so one key pair asked for with variants 0
    // and 1 gets two entries. Variant 0 leaves the word as it is.
    auto& slot = programs[{key[0], key[1] ^ static_cast<uint64_t>(variant)}];
    if (!slot) {
      slot = std::make_shared<DrawProgram>();
      slot->key[0] = key[0];
      slot->key[1] = key[1];
      // The lookup above has already inserted the empty slot, so size() counts it: the first
      // program gets id 1, the second 2.
      slot->programId = static_cast<uint16_t>(programs.size());
      slot->ready = 1;
    }
    return slot;
  }
  // Entries stay for the life of the host, so a program is allocated on its first request and
  // later frames only find it.
  std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<DrawProgram>> programs;
};

class BenchHost final : public SceneDrawHost {
 public:
  DrawProgramSource& Programs() override { return programs; }
  bool HdrOutput() const override { return true; }
  bool PointLightDataAt(const float*) override { return false; }
  bool ScatteringActive() override { return false; }
  uint64_t FrameTime() override { return 0; }
  RenderContext* Context() override { return nullptr; }
  const VertexLayout* TriangleMeshLayout() override { return nullptr; }
  const VertexLayout* QuadMeshLayout() override { return nullptr; }
  const VertexLayout* SceneObjectLayout() override { return nullptr; }
  BenchPrograms programs;
};

// Counts what a GL renderer would issue: a program change whenever the
// program differs from the previous record's, one draw per record.
class CountingRenderer final : public DrawQueueRenderer {
 public:
  void DrawMeshRecord(const BatchDrawItem& record, const QueueDrawArguments&) override {
    // Slot 3 matches the one pass this scene draws: passKind 3 and mask 0x8, which is 1 << 3.
    const uint16_t program = record.mesh->state.slots[3].ProgramId();
    if (program != lastProgram) ++programChanges;
    lastProgram = program;
    ++draws;
  }
  void DrawSkyBoxRecord(const SkyBoxDrawRecord&, const QueueDrawArguments&) override {}
  QuadMeshDrawHost& QuadMeshHost() override { std::abort(); }
  // No program has this id while the map stays small, so the first record of a frame counts as a
  // change.
  uint16_t lastProgram = 0xFFFF;
  uint64_t programChanges = 0;
  uint64_t draws = 0;
};

struct BenchScene {
  BenchScene() {
    for (int m = 0; m < kBenchModels; ++m) {
      auto model = std::make_unique<RenderModel>();
      // Models stand on a grid 40 wide with a step of 10. Model 999 gets 39 * 10 = 390 here and 50
      // + 24 * 10 = 290 in m[14].
      model->drawFields.world.m[12] = static_cast<float>(m % 40) * 10.0f;
      model->drawFields.world.m[14] = 50.0f + static_cast<float>(m / 40) * 10.0f;
      for (int i = 0; i < kBenchMeshesPerModel; ++i) {
        model->meshes.push_back(NewMeshRenderable(model.get()));
        MeshRenderable& mesh = *model->meshes.back();
        mesh.state.passMask = 0x8;
        // About one mesh in seven is alpha tested. Model 3 has it at i = 4, while models 1 and 2
        // have none, since their sums run 1 to 5 and 2 to 6.
        mesh.state.materialClass = (m + i) % 7 == 0 ? kMaterialAlphaTested : kMaterialOpaque;
        // Bit 0 alternates by mesh and bit 5 by model, while bit 8 is always set, giving four flag
        // values. For m = 1 and i = 1 the result is 1 + 32 + 256 = 289.
        mesh.state.meshFlags = static_cast<uint64_t>((i & 1) | ((m & 1) << 5) | (1 << 8));
        mesh.draw.localBox = Aabb({-1, -1, -1}, {1, 1, 1});
        mesh.draw.firstItemTag = i;
      }
      model->bounds = Aabb({-1, -1, -1}, {1, 1, 1});
      models.push_back(std::move(model));
    }
    view.passes.push_back({3, 0, 0});
    view.passMask = 0x8;
    features.shadowDistance = 500.0f;
  }

  // Runs one whole frame: models file their records, each slot is sorted and then executed, and
  // the table is released last. Sorting has to come before execution because the renderer counts
  // program changes in the order it receives records. Releasing at the end keeps one frame's
  // records out of the next.
  void Frame(DrawQueueTable& table, CountingRenderer& renderer) {
    for (auto& model : models) model->Draw(table, host, view, features, nullptr);
    QueueDrawArguments args;
    args.renderer = &renderer;
    args.passKind = 3;
    for (uint32_t slot = 0; slot < kDrawQueueSlots; ++slot) {
      table.SortQueue(3, slot);
      table.ExecuteQueue(args, slot);
    }
    table.ReleaseAll();
  }

  std::vector<std::unique_ptr<RenderModel>> models;
  BenchHost host;
  RenderView view;
  FeatureSet features;
};

// Puts a counting allocator on top of the current allocator stack for the length of a scope. The
// destructor pops whatever is on top, so scopes must nest strictly. The pop runs before allocator_
// is destroyed, so the stack never keeps a pointer to a dead allocator.
class BenchCountAllocations {
 public:
  BenchCountAllocations() { AllocatorStack::Current()->PushAllocator(&allocator_); }
  ~BenchCountAllocations() { AllocatorStack::Current()->PopAllocator(); }
  uint64_t Count() const { return allocator_.count.load(); }

 private:
  CountingAllocator allocator_;
};

void BM_ModelDrawSubmission(benchmark::State& state) {
  BenchScene scene;
  DrawQueueTable table(nullptr, kSceneSecondTableOverrides, DrawQueueTable::kSceneObjectReserve);
  CountingRenderer warm;
  for (int i = 0; i < 3; ++i) scene.Frame(table, warm);  // queues reach their size, programs exist
  uint64_t allocations = 0;
  uint64_t frames = 0;
  CountingRenderer renderer;
  {
    // Pushed only after the warm-up frames, so the building of the scene, queues and programs
    // stays out of the count.
    BenchCountAllocations counter;
    for (auto _ : state) {
      // Starting afresh makes the draw and program figures below those of the last frame alone,
      // whereas allocations add up over all frames and are averaged.
      renderer = CountingRenderer{};
      const uint64_t before = counter.Count();
      scene.Frame(table, renderer);
      allocations += counter.Count() - before;
      ++frames;
    }
  }
  const double perFrame = frames != 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  // Records past the 4096-record pool come from the heap by design.
  const double overflow = kBenchRecords > BatchDrawItem::kPoolSlots ? kBenchRecords - BatchDrawItem::kPoolSlots : 0;
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(frames) * kBenchRecords, benchmark::Counter::kIsRate);
  state.counters["allocs/frame"] = perFrame;
  // Equality holds only if every filed record is drawn exactly once, so a culled or repeated mesh
  // shows up here.
  bench::RecordFigure("draw calls per frame (5,000 records)", static_cast<double>(renderer.draws), "5000",
                      renderer.draws == kBenchRecords);
  // The bound is met when sorting keeps records of one program together. A program that comes back
  // after another one, in the same queue or a later one, counts as a further change.
  bench::RecordFigure("program changes per frame", static_cast<double>(renderer.programChanges),
                      "<= programs in use (" + std::to_string(scene.host.programs.programs.size()) + ")",
                      renderer.programChanges <= scene.host.programs.programs.size());
  // With 4,096 pool slots, 5,000 - 4,096 = 904 allocations are expected and subtracted. A frame
  // averaging 905 would leave 1 and miss the target.
  bench::RecordFigure("allocations per frame besides pool-overflow records", perFrame - overflow, "0",
                      perFrame - overflow <= 0.0);
}
BENCHMARK(BM_ModelDrawSubmission)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
