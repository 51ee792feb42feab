// UploadTerrainMesh and UploadWaterMesh: a built square's ground into GL
// vertex (and index) buffers, in the vertex layouts the job wrote.
//
// Main thread only (GL calls); the meshes are read-only once their job has
// finished, so the main thread reads them without a lock. The caller owns
// the buffers and releases them through the render layer (VertexBuffer::
// Release, IndexBuffer::Release). An empty mesh uploads nothing and answers
// false.
#pragma once

#include "render/resources/GpuBuffer.h"
#include "world/mapsquare/TerrainMesh.h"

namespace hlx {

bool UploadTerrainMesh(const TerrainMesh& mesh, VertexBuffer& vertices);
bool UploadWaterMesh(const WaterMesh& mesh, VertexBuffer& vertices, IndexBuffer& indices);

}  // namespace hlx
