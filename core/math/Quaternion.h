// Quaternion and Quaterniond: rotations stored (x, y, z, w) with w last.
//
// Plain values with no ownership. Products are Hamilton products; a rotation
// applied to a vector is q v q*. Nothing here normalises its input.
#pragma once

#include "core/math/Vector.h"

namespace hlx {

struct Matrix3;

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // this = this (x) other.
  void Multiply(const Quaternion& other);
  // d = a (x) b, the same product written to a separate destination.
  static void MultiplyInto(Quaternion& d, const Quaternion& a, const Quaternion& b);

  // The quaternion of a rotation matrix whose rows are the rotated axes.
  static Quaternion FromMatrix3(const Matrix3& m);
  // qY(yaw) (x) qX(pitch) (x) qZ(roll): applied to a vector, roll about Z acts
  // first, then pitch about X, then yaw about Y.
  static Quaternion FromEuler(float yaw, float pitch, float roll);
  // The rotation as a row-major 3 x 3 matrix (rows: the rotated axes).
  static void ToMatrix3(float out[9], const Quaternion& q);
  static void ToMatrix3(float out[9], const float q[4]) { ToMatrix3(out, Quaternion(q[0], q[1], q[2], q[3])); }
};

struct Quaterniond {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 1.0;

  constexpr Quaterniond() = default;
  constexpr Quaterniond(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

  // this = this (x) other (Hamilton product).
  void Multiply(const Quaterniond& other);
  // Scales all four components by 1 / length; the zero quaternion is not a rotation.
  void Normalize();

  // The axis is used as given; a unit axis gives a unit quaternion.
  static Quaterniond FromAxisAngle(const Vector3d& axis, double angle);
};

}  // namespace hlx
