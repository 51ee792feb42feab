// Feeds arbitrary bytes to the model file decoder and the CPU build steps:
// a file is either refused whole (no meshes kept) or decoded into meshes
// whose indices all address their vertices, and nothing reads out of bounds.
#include <cstdint>
#include <cstdlib>

#include "core/buffer/ByteBuffer.h"
#include "model/RenderModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hlx::ByteBuffer buffer;
  buffer.Resize(size);
  if (size != 0) {
    buffer.WriteBytes(data, size);
    buffer.SetPosition(0);
  }
  hlx::RenderModel model;
  if (!model.Decode(buffer)) {
    if (!model.meshes.empty() || !model.billboards.empty() || model.buildStage != 0) std::abort();
    return 0;
  }
  for (const hlx::MeshHandle& mesh : model.meshes) {
    const hlx::ModelMesh& g = *mesh->geometry;
    for (const auto& list : g.indexLists) {
      for (uint16_t index : list) {
        if (index >= g.positions.size()) std::abort();
      }
    }
  }
  // The CPU steps of the build must hold on whatever the decoder accepted.
  hlx::MaterialTable table;
  table.defaultEntry.valid = 1;
  model.Recolour({1, 2}, {3, 4});
  model.ScaleLightness(200);
  model.ResolveMaterials(table);
  model.SortMeshes(nullptr);
  for (hlx::MeshHandle& mesh : model.meshes) mesh->ApplyMaterialColours({});
  model.OrderDrawRecords();
  model.ComputeBounds();
  model.ComputeBoneCentres();
  model.UnifySeamGroups();
  model.QuantisePositions();
  model.BuildRenderStates();
  return 0;
}
