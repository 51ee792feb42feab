#include "core/math/Quaternion.h"

#include <cmath>

#include "core/math/Matrix.h"

namespace hlx {

void Quaternion::Multiply(const Quaternion& b) {
  const Quaternion a = *this;
  x = a.w * b.x + a.x * b.w + (a.y * b.z - a.z * b.y);
  y = a.w * b.y + a.y * b.w + (a.z * b.x - a.x * b.z);
  z = a.w * b.z + a.z * b.w + (a.x * b.y - a.y * b.x);
  w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
}

void Quaternion::ToMatrix3(float out[9], const Quaternion& q) {
  const Matrix3 m = Matrix3::FromQuaternion(q);
  for (int i = 0; i < 9; ++i) out[i] = m.m[i];
}

void Quaternion::MultiplyInto(Quaternion& d, const Quaternion& a, const Quaternion& b) {
  // Read whole first: d may be a or b.
  const Quaternion l = a;
  const Quaternion r = b;
  d.x = l.w * r.x + r.w * l.x + (l.y * r.z - r.y * l.z);
  d.y = l.w * r.y + r.w * l.y + (r.x * l.z - l.x * r.z);
  d.z = l.w * r.z + l.x * r.y + (r.w * l.z - r.x * l.y);
  d.w = l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z;
}

Quaternion Quaternion::FromMatrix3(const Matrix3& matrix) {
  auto m = [&matrix](int i, int j) { return matrix.At(i, j); };
  Quaternion q;
  const float trace = m(0, 0) + m(1, 1) + m(2, 2);
  if (trace > 0.0f) {
    const float r = std::sqrt(trace + 1.0f);
    const float s = 0.5f / r;
    q.w = r * 0.5f;
    q.x = (m(1, 2) - m(2, 1)) * s;
    q.y = (m(2, 0) - m(0, 2)) * s;
    q.z = (m(0, 1) - m(1, 0)) * s;
    return q;
  }
  static constexpr int kNext[3] = {1, 2, 0};
  int i = m(0, 0) < m(1, 1) ? 1 : 0;
  if (m(2, 2) > m(i, i)) {
    i = 2;
  }
  const int j = kNext[i];
  const int k = kNext[j];
  const float o = m(i, i) - m(j, j) - m(k, k);
  const float r = std::sqrt(1.0f + o);
  const float s = o != -1.0f ? 0.5f / r : 0.0f;
  float v[3];
  v[i] = r * 0.5f;
  v[j] = (m(i, j) + m(j, i)) * s;
  v[k] = (m(i, k) + m(k, i)) * s;
  q.x = v[0];
  q.y = v[1];
  q.z = v[2];
  q.w = (m(j, k) - m(k, j)) * s;
  return q;
}

Quaternion Quaternion::FromEuler(float yaw, float pitch, float roll) {
  const float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
  const float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
  const float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
  return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
          cy * cp * cr + sy * sp * sr};
}

void Quaterniond::Multiply(const Quaterniond& o) {
  const Quaterniond a = *this;
  x = a.w * o.x + a.x * o.w + a.y * o.z - a.z * o.y;
  y = a.w * o.y + a.y * o.w + a.z * o.x - a.x * o.z;
  z = a.w * o.z + a.x * o.y - a.y * o.x + a.z * o.w;
  w = a.w * o.w - a.x * o.x - a.y * o.y - a.z * o.z;
}

void Quaterniond::Normalize() {
  const double k = 1.0 / std::sqrt(x * x + y * y + z * z + w * w);
  x *= k;
  y *= k;
  z *= k;
  w *= k;
}

Quaterniond Quaterniond::FromAxisAngle(const Vector3d& axis, double angle) {
  const double s = std::sin(angle * 0.5);
  const double c = std::cos(angle * 0.5);
  return {axis.x * s, axis.y * s, axis.z * s, c};
}

}  // namespace hlx
