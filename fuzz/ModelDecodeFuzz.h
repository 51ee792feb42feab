// The model decoder's fuzz step, shared by the fuzz target and the decode
// tests' mutation sweep: a file is either refused whole (no meshes kept, the
// model unloaded) or decoded into meshes whose indices all address their
// vertices; the CPU build steps then run on whatever was accepted. Answers
// false when an invariant broke.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/buffer/ByteBuffer.h"
#include "model/RenderModel.h"

namespace hlx::fuzz {

inline bool DecodeAndBuildModel(const uint8_t* data, size_t size) {
  ByteBuffer buffer;
  buffer.Resize(size);
  if (size != 0) {
    buffer.WriteBytes(data, size);
    buffer.SetPosition(0);
  }
  RenderModel model;
  if (!model.Decode(buffer)) {
    return model.meshes.empty() && model.billboards.empty() && model.buildStage == 0;
  }
  for (const MeshHandle& mesh : model.meshes) {
    const ModelMesh& g = *mesh->geometry;
    for (const auto& list : g.indexLists) {
      for (uint16_t index : list) {
        if (index >= g.positions.size()) return false;
      }
    }
  }
  MaterialTable table;
  table.defaultEntry.valid = 1;
  model.Recolour({1, 2}, {3, 4});
  model.ScaleLightness(200);
  model.ResolveMaterials(table);
  model.SortMeshes(nullptr);
  for (MeshHandle& mesh : model.meshes) mesh->ApplyMaterialColours({});
  model.OrderDrawRecords();
  model.SetVertexTiles(1, 2, 3, 0, 0, 64, 64);
  model.ComputeBounds();
  model.ComputeBoneCentres();
  model.UnifySeamGroups();
  model.QuantisePositions();
  model.BuildRenderStates();
  return true;
}

}  // namespace hlx::fuzz
