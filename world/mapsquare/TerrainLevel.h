// TileLayer, TerrainCell and TerrainLevel: one level of a map square's
// ground, built from the decoded terrain tiles by the scene-build job.
//
// A level holds a grid of cells (N + 2 per side, one border cell on each
// side) with four surface layers each (main surface, the two parts of a
// shaped tile, water surface), and per-tile grids of corner heights and
// flags; level 0 also holds the water-surface heights and water flags.
//
// Ownership: levels belong to the job that built them; the grids are shared
// (SharedRef) with the meshes assembled from the level, which read them
// after the job is done. Nothing here locks: a level is written by one
// worker and read-only once its job has returned.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx {

struct TileLayer {
  int32_t textureId = -1;
  uint16_t materialValue = 0;
  float textureScale = 1.0f;
  uint32_t colour = 0;      // after tinting, red in bits 24-31
  uint32_t baseColour = 0;  // before tinting
  uint8_t optionByte = 1;
  int32_t overlayValue = 0;
  uint8_t tintKind = 0;
  uint8_t tintAmount = 0;
  uint8_t tintValue = 0;
  uint8_t present = 0;  // layer 0: the cell's presence
  int32_t regionMark = -1;
  int32_t roofRegionId = -1;
  int32_t cornerHeight = 0;
  int32_t surfaceHeight = 0;
  uint8_t isWater = 0;
  int32_t rotation = 0;
  int32_t underlayId = -1;
  int32_t overlayId = -1;  // layer 0 only: the tile's overlay definition, -1 none
  int8_t shape = -1;  // layer 0 only: shape index 0-11
};

struct TerrainCell {
  TileLayer layers[4];
};

using TerrainIntGrid = std::vector<std::vector<int32_t>>;   // [x][z]
using TerrainByteGrid = std::vector<std::vector<uint8_t>>;  // [x][z]
using TerrainCellGrid = std::vector<std::vector<TerrainCell>>;

struct TerrainLevel {
  SharedRef<TerrainCellGrid> cells;
  SharedRef<TerrainIntGrid> cornerHeights;
  SharedRef<TerrainIntGrid> surfaceHeights;  // level 0 only
  SharedRef<TerrainByteGrid> tileFlags;
  SharedRef<TerrainByteGrid> waterFlags;  // level 0 only
};

}  // namespace hlx
