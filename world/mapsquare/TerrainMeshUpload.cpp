/*
 * Copies finished ground meshes byte for byte into GL buffers, so the packed vertex structs are
 * also the layout that drawing has to describe.
 */
#include "world/mapsquare/TerrainMeshUpload.h"

namespace hlx {
namespace {
// Has to match the uint16_t indices of WaterMesh.
constexpr int32_t kGlUnsignedShort = 0x1403;
}

bool UploadTerrainMesh(const TerrainMesh& mesh, VertexBuffer& vertices) {
  if (mesh.vertices.empty()) return false;
  return CreateVertexBuffer(vertices, static_cast<uint32_t>(mesh.vertices.size() * sizeof(TerrainVertex)),
                            mesh.vertices.data());
}

bool UploadWaterMesh(const WaterMesh& mesh, VertexBuffer& vertices, IndexBuffer& indices) {
  if (mesh.vertices.empty() || mesh.indices.empty()) return false;
  if (!CreateVertexBuffer(vertices, static_cast<uint32_t>(mesh.vertices.size() * sizeof(WaterVertex)),
                          mesh.vertices.data())) {
    return false;
  }
  if (!CreateIndexBuffer(indices, static_cast<uint32_t>(mesh.indices.size() * sizeof(uint16_t)),
                         mesh.indices.data(), kGlUnsignedShort)) {
    // The vertex buffer already exists here; releasing it leaves the caller nothing to free after
    // a failure.
    VertexBuffer::Release(vertices);
    return false;
  }
  return true;
}

}  // namespace hlx
