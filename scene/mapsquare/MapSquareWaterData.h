// MapSquareWaterData: the water surfaces of one map square that the planar
// water reflection looks at.
//
// Filled by the map-square loading code and shared with whoever reads it;
// the transform nodes are the scene's (not owned). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Aabb.h"
#include "core/math/Matrix.h"

namespace hlx {

class TransformNode;

struct WaterSurface {
  Aabb localBox;
  float orientation[4] = {0, 0, 0, 1};  // quaternion x, y, z, w
  Matrix worldTransform;
  float height = 0.0f;
};

struct WaterObject {
  TransformNode* node = nullptr;         // not owned
  const WaterSurface* surface = nullptr;  // null: the object has no surface record
};

struct MapSquareWaterData {
  uint8_t enabled[2] = {0, 0};  // both set: the square's water reflects
  std::vector<WaterObject> objects;
};

}  // namespace hlx
