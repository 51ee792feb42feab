// Vector3 and Vector3d: three-component vectors in single and double precision.
//
// Plain values with no ownership. Vectors are row vectors: a point p is
// transformed by a matrix M as p x M. Rotation by a quaternion is q v q* with
// the quaternion used as given (not normalised).
#pragma once

namespace hlx {

struct Matrix3;
struct Quaternion;
struct Quaterniond;

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vector3 Cross(const Vector3& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  constexpr float LengthSquared() const { return Dot(*this); }

  // this = rotation of this by q.
  void Rotate(const Quaternion& q);
  // Returns this x m (row vector times a 3x3 matrix).
  Vector3 MultiplyMatrix3(const Matrix3& m) const;
  // 1 / |v| from a reciprocal-square-root estimate refined by one Newton
  // step; exactly 0 when the squared length is 0 (or not a number).
  static float InverseLength(const Vector3& v);
};

struct Vector3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Vector3d() = default;
  constexpr Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  constexpr Vector3d Cross(const Vector3d& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }

  // destination = rotation of source by q; destination may be source.
  static void Rotate(Vector3d& destination, const Vector3d& source, const Quaterniond& q);
  // this = rotation of this by q.
  void RotateInPlace(const Quaterniond& q);
};

}  // namespace hlx
