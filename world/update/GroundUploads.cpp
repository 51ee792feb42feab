/*
 * Keeps one set of GPU buffers per built ground: OnGroundBuilt fills it, Find hands it out, and
 * OnGroundReleased or the destructor frees it.
 */
#include "world/update/GroundUploads.h"

#include "world/mapsquare/TerrainMeshUpload.h"

namespace hlx {

GroundUploads::~GroundUploads() {
  for (auto& [ground, buffers] : buffers_) Release(buffers);
}

void GroundUploads::Release(GroundBuffers& buffers) {
  for (VertexBuffer& level : buffers.levels) {
    // Name 0 means no buffer was made, as for a level without a mesh.
    if (level.name != 0) VertexBuffer::Release(level);
  }
  if (buffers.waterVertices.name != 0) VertexBuffer::Release(buffers.waterVertices);
  if (buffers.waterIndices.name != 0) IndexBuffer::Release(buffers.waterIndices);
}

void GroundUploads::OnGroundBuilt(const MapSquareNode&, const MapSquareGround& ground) {
  if (!ground.hasTerrain || !ground.result) return;
  const auto* result = static_cast<const SceneBuildResult*>(ground.result.get());
  // The address is the key, so OnGroundReleased has to come before the ground object goes away, or
  // a later ground at that address would find these buffers.
  GroundBuffers& buffers = buffers_[&ground];
  for (size_t level = 0; level < 4; ++level) {
    if (result->meshes[level]) UploadTerrainMesh(*result->meshes[level], buffers.levels[level]);
  }
  if (result->water) UploadWaterMesh(*result->water, buffers.waterVertices, buffers.waterIndices);
}

void GroundUploads::OnGroundReleased(const MapSquareGround& ground) {
  auto it = buffers_.find(&ground);
  if (it == buffers_.end()) return;
  Release(it->second);
  buffers_.erase(it);
}

const GroundBuffers* GroundUploads::Find(const MapSquareGround& ground) const {
  auto it = buffers_.find(&ground);
  return it != buffers_.end() ? &it->second : nullptr;
}

}  // namespace hlx
