// DrawRecord, TagRun and MeshTextureBinding: the plain records a mesh keeps
// about its drawable sub-ranges, its draw-tag runs and its texture ids.
//
// Plain values owned by the renderable that lists them. Ranges are
// half-open (first, end).
#pragma once

#include <cstdint>

#include "model/mesh/ModelMesh.h"

namespace hlx {

struct IndexRange {
  int32_t first = 0;
  int32_t end = 0;
};

struct DrawRecord {
  int32_t drawTag = -1;
  uint8_t drawByte = 0;
  int32_t materialIndex = -1;
  int32_t secondMaterialIndex = 0;
  int16_t lightness = 64;
  IndexRange indexRanges[kMeshDetailLevels];
  IndexRange vertexRange;
};

// The index ranges of one draw tag, one per detail level.
struct TagRun {
  int32_t drawTag = -1;
  IndexRange ranges[kMeshDetailLevels];
};

struct MeshTextureBinding {
  uint32_t bindingKey = 0;
  uint8_t reserved = 0;
  int32_t textureIds[6] = {-1, -1, -1, 0, 0, 0};
};

}  // namespace hlx
