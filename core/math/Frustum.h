// Frustum: the six inward-pointing planes of a view and its matrices.
//
// A plain value, filled by Set from a view and a projection. Plane order:
// right, left, bottom, top, far, near.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Plane.h"

namespace hlx {

struct Aabb;

struct Frustum {
  Plane planes[6];
  Matrix view;
  Matrix projection;
  Matrix viewProjection;

  // Every plane (0, 1, 0, 0); view and projection identity; view-projection zero.
  Frustum();
  void Set(const Matrix& view, const Matrix& projection);
  // True unless the box is wholly outside one plane; the box is not tested for
  // emptiness.
  bool TestAabb(const Aabb& box) const;
};

}  // namespace hlx
