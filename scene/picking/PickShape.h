// PickShape: the screen shapes a scene node leaves for pointer picking each
// frame: a capsule along its vertical axis and a circle around its bounding
// sphere, in pixels, and which of the two the pointer test uses.
// A plain value inside every SceneNode; main thread writes, pick workers read.
#pragma once

#include <cstdint>

#include "core/math/Aabb.h"

namespace hlx {

struct PickShape {
  hlx::ScreenSpan capsule;    // size is the capsule radius
  hlx::ScreenCircle circle;
  int32_t selector = 0;       // non-zero: capsule test, zero: circle test
  uint8_t flag = 1;
};

}  // namespace hlx
