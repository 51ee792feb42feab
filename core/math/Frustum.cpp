#include "core/math/Frustum.h"

#include "core/math/Aabb.h"

namespace hlx {

Frustum::Frustum() {
  for (Plane& p : planes) {
    p = Plane{0.0f, 1.0f, 0.0f, 0.0f};
  }
  for (float& e : viewProjection.m) {
    e = 0.0f;
  }
}

void Frustum::Set(const Matrix& viewMatrix, const Matrix& projectionMatrix) {
  view = viewMatrix;
  projection = projectionMatrix;
  Matrix::Multiply(viewProjection, view, projection);
  auto column = [this](int j) {
    return Plane{viewProjection.At(0, j), viewProjection.At(1, j), viewProjection.At(2, j),
                 viewProjection.At(3, j)};
  };
  const Plane c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  auto sum = [](const Plane& p, const Plane& q, float sign) {
    return Plane{p.a + sign * q.a, p.b + sign * q.b, p.c + sign * q.c, p.d + sign * q.d};
  };
  planes[0] = sum(c3, c0, -1.0f);  // right:  x <= w
  planes[1] = sum(c3, c0, 1.0f);   // left:   x >= -w
  planes[2] = sum(c3, c1, 1.0f);   // bottom: y >= -w
  planes[3] = sum(c3, c1, -1.0f);  // top:    y <= w
  planes[4] = sum(c3, c2, -1.0f);  // far:    z <= w
  planes[5] = sum(c3, c2, 1.0f);   // near:   z >= -w
  for (Plane& p : planes) {
    p.Normalise();
  }
}

bool Frustum::TestAabb(const Aabb& box) const {
  for (const Plane& p : planes) {
    const float x = p.a * box.min.x > p.a * box.max.x ? p.a * box.min.x : p.a * box.max.x;
    const float y = p.b * box.min.y > p.b * box.max.y ? p.b * box.min.y : p.b * box.max.y;
    const float z = p.c * box.min.z > p.c * box.max.z ? p.c * box.min.z : p.c * box.max.z;
    if (x + y + z + p.d < 0.0f) {
      return false;
    }
  }
  return true;
}

}  // namespace hlx
