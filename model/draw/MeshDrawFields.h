// MeshDrawFields, QuadMeshNode and PartFilterEntry: what a drawable mesh of
// a model carries for draw submission besides its draw-state block.
//
// Embedded by value in every triangle mesh and quad mesh; the builder fills
// the geometry facts (LOD count, bone groups, box, first item tag), the
// material code fills refraction, viewport map and atlas, and submission
// writes the three chosen LOD levels. A quad mesh points at its transform
// node (owned by the model's owner, outliving the mesh). Plain values; the
// thread that builds or draws the model.
#pragma once

#include <cstdint>

#include "core/math/Aabb.h"
#include "core/math/Matrix.h"

namespace hlx {

// One hidden-part entry of a part filter, sorted by key.
struct PartFilterEntry {
  int32_t partKey = 0;
  int32_t hidden = 0;
  uint8_t highlightGroups = 0;  // the outline groups (bits 0 and 1) the part belongs to
};

// The transform node a quad mesh is drawn at: world matrix, fade and its
// packed ambient lighting (seven vec4).
struct QuadMeshNode {
  Matrix world;
  float fade = 0.0f;
  float ambient[28] = {};
};

// When a triangle mesh draws, by whether the view allows the global albedo.
inline constexpr uint8_t kDrawAlways = 0;
inline constexpr uint8_t kDrawWithoutGlobalAlbedo = 1;
inline constexpr uint8_t kDrawWithGlobalAlbedo = 2;

struct MeshDrawFields {
  float refraction[2] = {0.0f, 0.0f};
  int32_t viewportMapIndex = -1;  // -1 none, below -1 special (no fog or scattering)
  const void* atlas = nullptr;    // the texture atlas the textures live in, or null
  int32_t lodCount = 1;
  uint8_t boneGroups = 1;
  Aabb localBox{{0, 0, 0}, {0, 0, 0}};
  int32_t firstItemTag = -1;  // tag byte of the first material item, -1 without items
  int32_t lod[3] = {0, 0, 0};
  uint8_t drawCondition = kDrawAlways;
  uint8_t geometrySkip = 0;
  // Quad meshes.
  QuadMeshNode* node = nullptr;
  uint8_t lowPrecision = 0;
  uint32_t tag = 0;
  int32_t indexType = 0x1403;  // GL index type; -1 without indices
  uint32_t indexCount = 0;
  uint32_t boneCount = 0;
  // Flags word of the drawable; bit 3 marks an executed record.
  uint32_t executedFlags = 0;

  bool Refractive() const { return refraction[0] > 0.0f || refraction[1] > 0.0f; }
  uint8_t LayerTag(uint8_t none) const { return firstItemTag < 0 ? none : static_cast<uint8_t>(firstItemTag); }
};

}  // namespace hlx
