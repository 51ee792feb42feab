#include "core/math/CameraMatrices.h"

#include <cmath>

namespace hlx {

void CameraMatrices::Clear() {
  position = Vector3{};
  for (int i = 0; i < 16; ++i) {
    view.m[i] = 0.0f;
    projection.m[i] = 0.0f;
    viewProjection.m[i] = 0.0f;
  }
}

void CameraMatrices::Compute(const CameraParameters& p) {
  position = p.position;

  // The view is the inverse of the camera's placement: its 3x3 block holds the
  // columns of the orientation matrix, made orthonormal again so that a
  // slightly denormalised quaternion does not skew the view.
  const Matrix3 orientation = Matrix3::FromQuaternion(p.orientation);
  Vector3 row1 = orientation.Column(1);
  row1 = row1 * Vector3::InverseLength(row1);
  Vector3 row0 = row1.Cross(orientation.Column(2));
  row0 = row0 * Vector3::InverseLength(row0);
  const Vector3 row2 = row0.Cross(row1);
  const Matrix3 v{{row0.x, row0.y, row0.z, row1.x, row1.y, row1.z, row2.x, row2.y, row2.z}};
  const Vector3 t = -position.MultiplyMatrix3(v);
  view = Matrix{{row0.x, row0.y, row0.z, 0, row1.x, row1.y, row1.z, 0, row2.x, row2.y, row2.z, 0,
                 t.x, t.y, t.z, 1}};

  for (float& e : projection.m) {
    e = 0.0f;
  }
  const float n = p.nearPlane, f = p.farPlane;
  if (p.orthographic == 0) {
    const float tanHalf = std::tan(p.fieldOfView * 0.5f);
    projection.At(0, 0) = 1.0f / tanHalf / p.aspect;
    projection.At(1, 1) = 1.0f / tanHalf;
    projection.At(2, 2) = (n + f) / (f - n);
    projection.At(2, 3) = 1.0f;
    projection.At(3, 2) = -2.0f * f * n / (f - n);
  } else {
    projection.At(0, 0) = 2.0f / (p.right - p.left);
    projection.At(1, 1) = 2.0f / (p.top - p.bottom);
    projection.At(2, 2) = 2.0f / (f - n);
    projection.At(3, 0) = (p.left + p.right) / (p.left - p.right);
    projection.At(3, 1) = (p.bottom + p.top) / (p.bottom - p.top);
    projection.At(3, 2) = (n + f) / (n - f);
    projection.At(3, 3) = 1.0f;
  }
  Matrix::Multiply(viewProjection, view, projection);
}

}  // namespace hlx
