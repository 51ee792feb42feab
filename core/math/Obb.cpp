#include "core/math/Obb.h"

#include <cmath>

namespace hlx {

void Obb::Transform(const Matrix& m) {
  Matrix placed = hlx::Transform::Build(axes, centre);
  Matrix::Multiply(placed, placed, m);
  axes = Matrix3{{placed.m[0], placed.m[1], placed.m[2], placed.m[4], placed.m[5], placed.m[6],
                  placed.m[8], placed.m[9], placed.m[10]}};
  centre = {placed.m[12], placed.m[13], placed.m[14]};
}

int Obb::TestPlanes(const Plane planes[6]) const {
  const Vector3 a0 = axes.Row(0), a1 = axes.Row(1), a2 = axes.Row(2);
  bool allInside = true;
  for (int i = 0; i < 6; ++i) {
    const Vector3 n = planes[i].Normal();
    const float r = std::fabs(n.Dot(a0)) * halfExtents.x + std::fabs(n.Dot(a1)) * halfExtents.y +
                    std::fabs(n.Dot(a2)) * halfExtents.z;
    const float s = n.Dot(centre) + planes[i].d;
    if (s + r < 0.0f) {
      return 0;
    }
    if (!(s - r > 0.0f)) {
      allInside = false;
    }
  }
  return allInside ? 1 : 2;
}

}  // namespace hlx
