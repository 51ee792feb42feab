// GroundAlign: lays a placed model on the terrain. DropPoint moves one
// model-space point into the world and onto the ground; AlignMatrix drops
// three corners of the model's underside and rebuilds the matrix's rotation
// from the plane through them (the translation stays).
//
// Matrices here are 16 floats, column-major, translation in elements 12-14.
// Stateless; main thread (the world map is read).
#pragma once

#include <cstdint>

#include "core/math/Aabb.h"
#include "scene/node/WorldMap.h"

namespace hlx {

class GroundAlign {
 public:
  // x' = m0 x + m4 y + m8 z + m12, and so on.
  static void TransformAffine(const float point[3], const float matrix[16], float out[3]);
  // False (y left as transformed) while the ground there is loading.
  static bool DropPoint(WorldMap& map, float point[3], const float matrix[16], int32_t level, int32_t flags);
  // False with the matrix unchanged unless all three corners found ground.
  static bool AlignMatrix(WorldMap& map, int32_t level, const Aabb& box, float matrix[16], int32_t flags);
};

}  // namespace hlx
