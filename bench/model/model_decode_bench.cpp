// Decode and CPU build of the test world's models (tools/defgen/modelgen.py)
// against a bare read of the same bytes: triangles per millisecond of the
// client's decoder and build, and how far they stay from touching each byte
// once.
//   build/test/bench/model_bench --benchmark_filter='Model'
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/BenchTable.h"
#include "bench/model/GeneratedModels.h"
#include "core/buffer/ByteBuffer.h"
#include "model/RenderModel.h"

namespace hlx {
namespace {

using WorldModels = bench::GeneratedModels;
const WorldModels& Models() { return bench::TestWorldModels(); }

void BM_ModelDecodeAndBuild(benchmark::State& state) {
  const WorldModels& models = Models();
  if (models.files.empty()) {
    state.SkipWithError("no model files");
    return;
  }
  std::vector<ByteBuffer> buffers(models.files.size());
  for (size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].Resize(models.files[i].size());
    buffers[i].WriteBytes(models.files[i].data(), models.files[i].size());
  }
  MaterialTable table;
  table.defaultEntry.valid = 1;
  for (auto _ : state) {
    for (ByteBuffer& buffer : buffers) {
      RenderModel model;
      model.Decode(buffer);
      model.ScaleLightness(64);
      model.ResolveMaterials(table);
      model.SortMeshes(nullptr);
      for (MeshHandle& mesh : model.meshes) mesh->ApplyMaterialColours({});
      model.ComputeBounds();
      model.ComputeBoneCentres();
      model.QuantisePositions();
      model.BuildRenderStates();
      benchmark::DoNotOptimize(model.meshes.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * models.triangles));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * models.bytes));
  state.counters["triangles_per_ms"] =
      benchmark::Counter(static_cast<double>(state.iterations() * models.triangles) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelDecodeAndBuild);

// The floor: every byte of the same files read once through the same bounded buffer.
void BM_ModelBareRead(benchmark::State& state) {
  const WorldModels& models = Models();
  if (models.files.empty()) {
    state.SkipWithError("no model files");
    return;
  }
  std::vector<ByteBuffer> buffers(models.files.size());
  for (size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].Resize(models.files[i].size());
    buffers[i].WriteBytes(models.files[i].data(), models.files[i].size());
  }
  for (auto _ : state) {
    uint32_t sum = 0;
    for (ByteBuffer& buffer : buffers) {
      buffer.SetPosition(0);
      while (buffer.Remaining() != 0) sum += buffer.ReadUInt8();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * models.triangles));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * models.bytes));
}
BENCHMARK(BM_ModelBareRead);

// Shown for information: the decoder builds objects from pools and the build
// bakes colours, so it is expected to be far slower than touching the bytes.
const bool kCompared = bench::Compare(
    {"Model decode + CPU build vs bare read of the same bytes", "BM_ModelDecodeAndBuild", "BM_ModelBareRead", 0.0});

}  // namespace
}  // namespace hlx
