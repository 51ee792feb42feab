// The camera the visible-node tables look through: from `eye` at `target`
// (view space along +z) with a square perspective of 1 radian from 50 to
// 100000 units.
#pragma once

#include <cmath>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/views/ViewMatrices.h"

namespace hlx::test {

inline void TableCamera(Matrix& view, Matrix& projection, const Vector3& eye, const Vector3& target,
                        const Vector3& up) {
  LookAtMatrix(view, eye, target, up, 0.0f);
  const float n = 50.0f, f = 100000.0f, focal = 1.0f / std::tan(0.5f);
  projection = Matrix::kIdentity;
  projection.m[0] = focal;
  projection.m[5] = focal;
  projection.m[10] = (f + n) / (f - n);
  projection.m[11] = 1.0f;
  projection.m[14] = -2.0f * f * n / (f - n);
  projection.m[15] = 0.0f;
}

}  // namespace hlx::test
