// Matrix3 and Matrix: 3x3 and 4x4 single-precision matrices, and Transform.
//
// Plain values with no ownership, stored row by row. Row vectors are
// multiplied on the left (p x M); a rotation matrix holds the images of the
// X, Y and Z axes in its rows; a 4x4 affine transform keeps its translation in
// the fourth row (elements 12, 13, 14) and (0, 0, 0, 1) in its fourth column.
// A x B applies A first and B second.
#pragma once

#include "core/math/Vector.h"

namespace hlx {

struct Quaternion;

struct Matrix3 {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  constexpr float At(int row, int column) const { return m[row * 3 + column]; }
  constexpr Vector3 Row(int row) const { return {m[row * 3], m[row * 3 + 1], m[row * 3 + 2]}; }
  constexpr Vector3 Column(int column) const { return {m[column], m[3 + column], m[6 + column]}; }

  // Right-handed rotations: a positive angle about Z turns +X towards +Y.
  static Matrix3 RotationX(float angle);
  static Matrix3 RotationY(float angle);
  static Matrix3 RotationZ(float angle);
  // Rows are the X, Y and Z axes rotated by q; q is used as given.
  static Matrix3 FromQuaternion(const Quaternion& q);
};

struct Matrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  constexpr float At(int row, int column) const { return m[row * 4 + column]; }
  constexpr float& At(int row, int column) { return m[row * 4 + column]; }

  // result = a x b. result may be a or b: both are read whole first.
  static void Multiply(Matrix& result, const Matrix& a, const Matrix& b);
  // Inverts in place by cofactors. The determinant goes to *determinant when
  // given; a determinant of 0 (or not a number) leaves the matrix unchanged.
  Matrix& Invert(float* determinant = nullptr);
  // (x, y, z, w) x this.
  void TransformVector4(const float in[4], float out[4]) const;

  static const Matrix kIdentity;
};

inline constexpr Matrix Matrix::kIdentity{};

struct Transform {
  // The affine transform with the rotation in the upper 3x3 and the position in
  // the fourth row.
  static Matrix Build(const Matrix3& rotation, const Vector3& position);
};

}  // namespace hlx
