/*
 * Multiplies a transform in place, copying each row's first three values beforehand because every
 * new value needs all three.
 */
#include "world/update/TransformUtilities.h"

namespace hlx {

Matrix& Matrix4::MultiplyMatrix3(Matrix& t, const Matrix3& m) {
  for (int row = 0; row < 4; ++row) {
    const float r0 = t.At(row, 0);
    const float r1 = t.At(row, 1);
    const float r2 = t.At(row, 2);
    for (int c = 0; c < 3; ++c) t.At(row, c) = r0 * m.At(0, c) + r1 * m.At(1, c) + r2 * m.At(2, c);
  }
  return t;
}

}  // namespace hlx
