// Obb: an oriented box (centre, half extents, axes).
//
// A plain value. The rows of axes are the box's local X, Y and Z directions
// in world space and may carry a scale; half extents are along those rows.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"

namespace hlx {

struct Obb {
  Vector3 centre;
  Vector3 halfExtents;
  Matrix3 axes;

  // Axes become axes x (upper 3x3 of m), the centre is moved as a point; the
  // half extents stay as they are (any scale lives in the axes).
  void Transform(const Matrix& m);
  // 0 when wholly outside one of the six planes, 1 when inside all of them,
  // 2 when crossing at least one.
  int TestPlanes(const Plane planes[6]) const;
};

}  // namespace hlx
