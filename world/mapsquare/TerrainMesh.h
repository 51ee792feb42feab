// TerrainMesh and WaterMesh: the vertex data of one level's ground and of a
// square's water surface, as the scene-build job leaves them for upload.
//
// TerrainVertex (36 bytes) and WaterVertex (16 bytes) are the vertex-buffer
// layouts; positions are square-local units minus 16383 in 16 bits. A
// terrain mesh is a plain triangle list grouped by roof region: `regions`
// says which run of vertices belongs to which region, so a roofed region is
// drawn or skipped as one run.
//
// Ownership: meshes come from fixed pools (heap when full) and are shared
// with the result; they are written by the job's worker only and read-only
// once the job has returned, so any thread may read them then. GL upload
// happens elsewhere, on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "assets/pool/AssetRequest.h"
#include "scene/mapsquare/SceneBuildRecords.h"
#include "world/mapsquare/TerrainLevel.h"

namespace hlx {

#pragma pack(push, 1)
struct TerrainVertex {
  int16_t x, y, z;
  uint8_t pad0[2];
  uint16_t material0, material1, material2Low, material2High;
  int8_t nx, ny, nz, w;
  uint8_t scale0, scale1, scale2, zero;
  uint8_t colour[4];  // red, green, blue, alpha
  uint8_t corner[3];  // barycentric corner
  uint8_t pad1;
  uint8_t blend[3];
  uint8_t flags;
};
struct TerrainPosition {
  int16_t x, y, z;
  uint8_t pad[2];
};
struct WaterVertex {
  int16_t x, surface, z, depth;
  uint8_t colour[4];
  int16_t flowX, flowZ;
};
#pragma pack(pop)
static_assert(sizeof(TerrainVertex) == 36);
static_assert(sizeof(WaterVertex) == 16);

struct MeshBounds {
  float min[4] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f};
  float max[4] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -1.0f};
  void Extend(float x, float y, float z) {
    const float p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      if (p[i] < min[i]) min[i] = p[i];
      if (p[i] > max[i]) max[i] = p[i];
    }
  }
};

struct TerrainMesh {
  MeshBounds bounds;
  SharedRef<TerrainIntGrid> cornerHeights;
  SharedRef<TerrainIntGrid> surfaceHeights;
  SharedRef<TerrainByteGrid> tileFlags;
  SharedRef<TerrainByteGrid> waterFlags;
  std::vector<TerrainVertex> vertices;
  std::vector<TerrainPosition> positions;
  int32_t cellsPerSide = 0;
  int32_t cellSize = 0;
  GroupRecordMap regions;                    // by region id: its run of vertices and its tiles
  SharedRef<TerrainByteGrid> regionGrid;     // empty when no cell has a roof region
  SharedRef<AssetObject> attachment;         // the requester's per-level data
  int32_t firstMaterialValue = -1;
};

struct WaterMesh {
  std::vector<uint16_t> indices;
  std::vector<WaterVertex> vertices;
  MeshBounds bounds;
};

}  // namespace hlx
