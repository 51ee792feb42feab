// Plane: a x + b y + c z + d, with (a, b, c) the normal.
//
// A plain value. A point is on the inner side when the expression is
// positive; frusta keep their planes pointing inwards.
#pragma once

#include "core/math/Vector.h"

namespace hlx {

struct Plane {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 0.0f;

  constexpr Vector3 Normal() const { return {a, b, c}; }
  constexpr float Distance(const Vector3& p) const { return a * p.x + b * p.y + c * p.z + d; }

  // Scales all four values by 1 / |normal|; the normal must not be zero.
  void Normalise();
  // The point common to three planes; they must not be parallel.
  static Vector3 Intersect3(const Plane& p0, const Plane& p1, const Plane& p2);
};

}  // namespace hlx
