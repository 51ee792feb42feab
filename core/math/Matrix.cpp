#include "core/math/Matrix.h"

#include <xmmintrin.h>

#include <cmath>

#include "core/math/Quaternion.h"

namespace hlx {

Matrix3 Matrix3::RotationX(float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  return Matrix3{{1, 0, 0, 0, c, s, 0, -s, c}};
}

Matrix3 Matrix3::RotationY(float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  return Matrix3{{c, 0, -s, 0, 1, 0, s, 0, c}};
}

Matrix3 Matrix3::RotationZ(float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  return Matrix3{{c, s, 0, -s, c, 0, 0, 0, 1}};
}

Matrix3 Matrix3::FromQuaternion(const Quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return Matrix3{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                  2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                  2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
}

void Matrix::Multiply(Matrix& result, const Matrix& a, const Matrix& b) {
  // Each result row is a sum of B's rows scaled by one row of A; every input
  // is in registers before the first store, so result may alias a or b.
  const __m128 b0 = _mm_loadu_ps(b.m);
  const __m128 b1 = _mm_loadu_ps(b.m + 4);
  const __m128 b2 = _mm_loadu_ps(b.m + 8);
  const __m128 b3 = _mm_loadu_ps(b.m + 12);
  __m128 rows[4];
  for (int i = 0; i < 4; ++i) {
    const float* ar = a.m + i * 4;
    __m128 r = _mm_mul_ps(_mm_set1_ps(ar[0]), b0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(ar[1]), b1));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(ar[2]), b2));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(ar[3]), b3));
    rows[i] = r;
  }
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_ps(result.m + i * 4, rows[i]);
  }
}

Matrix& Matrix::Invert(float* determinant) {
  const float* a = m;
  // The twelve 2x2 sub-determinants of the upper and lower row pairs.
  const float s0 = a[0] * a[5] - a[1] * a[4];
  const float s1 = a[0] * a[6] - a[2] * a[4];
  const float s2 = a[0] * a[7] - a[3] * a[4];
  const float s3 = a[1] * a[6] - a[2] * a[5];
  const float s4 = a[1] * a[7] - a[3] * a[5];
  const float s5 = a[2] * a[7] - a[3] * a[6];
  const float c5 = a[10] * a[15] - a[11] * a[14];
  const float c4 = a[9] * a[15] - a[11] * a[13];
  const float c3 = a[9] * a[14] - a[10] * a[13];
  const float c2 = a[8] * a[15] - a[11] * a[12];
  const float c1 = a[8] * a[14] - a[10] * a[12];
  const float c0 = a[8] * a[13] - a[9] * a[12];
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant != nullptr) {
    *determinant = det;
  }
  if (det == 0.0f || std::isnan(det)) {
    return *this;
  }
  const float k = 1.0f / det;
  float r[16];
  r[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * k;
  r[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * k;
  r[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * k;
  r[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * k;
  r[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * k;
  r[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * k;
  r[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * k;
  r[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * k;
  r[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * k;
  r[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * k;
  r[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * k;
  r[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * k;
  r[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * k;
  r[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * k;
  r[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * k;
  r[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * k;
  for (int i = 0; i < 16; ++i) {
    m[i] = r[i];
  }
  return *this;
}

void Matrix::TransformVector4(const float in[4], float out[4]) const {
  float r[4];
  for (int j = 0; j < 4; ++j) {
    r[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j];
  }
  for (int j = 0; j < 4; ++j) {
    out[j] = r[j];
  }
}

Matrix Transform::Build(const Matrix3& rotation, const Vector3& position) {
  const float* r = rotation.m;
  return Matrix{{r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, position.x,
                 position.y, position.z, 1}};
}

}  // namespace hlx
