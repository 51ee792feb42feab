/*
 * Rotates vectors by quaternions through two cross products instead of a matrix, and multiplies
 * and normalises with plain arithmetic.
 */
#include "core/math/Vector.h"

#include <xmmintrin.h>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"

namespace hlx {

void Vector3::Rotate(const Quaternion& q) {
  const Vector3 u{q.x, q.y, q.z};
  const Vector3 t = u.Cross(*this);
  const Vector3 s = t * q.w + u.Cross(t);
  *this = *this + s * 2.0f;
}

Vector3 Vector3::MultiplyMatrix3(const Matrix3& m) const {
  return {x * m.m[0] + y * m.m[3] + z * m.m[6], x * m.m[1] + y * m.m[4] + z * m.m[7],
          x * m.m[2] + y * m.m[5] + z * m.m[8]};
}

float Vector3::InverseLength(const Vector3& v) {
  const float s = v.LengthSquared();
  // Written as a negation so that NaN, which fails every comparison, also answers 0.
  if (!(s > 0.0f)) {
    return 0.0f;
  }
  const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
  // Newton step with both signs flipped: s = 4 and an estimate of 0.49 give (0.9604 - 3) * -0.245,
  // about 0.4997.
  return (s * e * e - 3.0f) * (-0.5f * e);
}

void Vector3d::Rotate(Vector3d& destination, const Vector3d& source, const Quaterniond& q) {
  const Vector3d u{q.x, q.y, q.z};
  const Vector3d t = u.Cross(source);
  const Vector3d c = u.Cross(t);
  // Both cross products are finished before this store, so destination may alias source.
  destination = Vector3d{source.x + 2.0 * (q.w * t.x + c.x), source.y + 2.0 * (q.w * t.y + c.y),
                         source.z + 2.0 * (q.w * t.z + c.z)};
}

void Vector3d::RotateInPlace(const Quaterniond& q) { Rotate(*this, *this, q); }

}  // namespace hlx
