// BillboardMesh: the geometry of one billboard mesh (camera-facing quads),
// decoded from the model file by RenderModel::Decode.
//
// Held by BillboardRenderables through a shared reference; owns its arrays
// and the GPU buffers made from them (shared by every renderable holding it).
// Four 36-byte vertices and six indices per quad. One thread builds it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Aabb.h"
#include "model/mesh/ModelMesh.h"

namespace hlx {

struct BillboardVertex {
  float centre[3] = {0.0f, 0.0f, 0.0f};
  float value = 0.0f;  // the quad's signed byte
  uint8_t colour[4] = {0, 0, 0, 0};  // red, green, blue and alpha; the batch build writes the quad's
  float offset[2] = {0.0f, 0.0f};
  uint8_t pad[2] = {0, 0};
  uint8_t u = 0;
  uint8_t v = 0;
  uint8_t groupSlot = 0;
  uint8_t textureSlot = 0;
  uint8_t thirdSlot2 = 0;  // twice the third slot
  uint8_t pad2 = 0;
};
static_assert(sizeof(BillboardVertex) == 36);

struct BillboardMesh {
  Aabb bounds;
  uint8_t changed = 0;
  uint8_t nextTextureSlot = 1;
  std::vector<SlotMapEntry> textureMap;
  uint8_t nextGroupSlot = 1;
  std::vector<SlotMapEntry> groupMap;
  std::vector<MeshGroup> groups;
  uint8_t nextThirdSlot = 1;
  std::vector<SlotMapEntry> thirdMap;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> quadColours;
  std::vector<uint8_t> quadAlphas;
  std::vector<BillboardVertex> vertices;
  GeometryBuffers buffers;  // the first index buffer and the attribute stream

  // Empties everything (the buffers too) and restarts the slot counters.
  void Reset();
};

}  // namespace hlx
