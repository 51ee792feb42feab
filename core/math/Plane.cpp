#include "core/math/Plane.h"

#include <cmath>

namespace hlx {

void Plane::Normalise() {
  const float k = 1.0f / std::sqrt(a * a + b * b + c * c);
  a *= k;
  b *= k;
  c *= k;
  d *= k;
}

Vector3 Plane::Intersect3(const Plane& p0, const Plane& p1, const Plane& p2) {
  const Vector3 n0 = p0.Normal(), n1 = p1.Normal(), n2 = p2.Normal();
  const Vector3 c12 = n1.Cross(n2);
  const Vector3 c20 = n2.Cross(n0);
  const Vector3 c01 = n0.Cross(n1);
  const float denominator = n0.Dot(c12);
  const Vector3 sum = c12 * -p0.d - c20 * p1.d - c01 * p2.d;
  return sum * (1.0f / denominator);
}

}  // namespace hlx
