// CameraMatrices: the view, projection and view-projection of one camera.
//
// A plain value filled from CameraParameters. View space looks along +Z; clip
// depth runs from -1 at the near plane to +1 at the far plane.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

namespace hlx {

struct CameraParameters {
  int32_t reserved0 = 0;       // belongs to the camera code, not read here
  int32_t reserved1 = 0;       // belongs to the camera code, not read here
  int32_t orthographic = 0;    // non-zero: orthographic projection
  float fieldOfView = 1.0f;    // vertical, radians
  float aspect = 1.0f;         // width / height
  float left = -1.0f;          // orthographic bounds
  float right = 1.0f;
  float bottom = -1.0f;
  float top = 1.0f;
  float nearPlane = 1.0f;
  float farPlane = 100.0f;
  Quaternion orientation;
  Vector3 position;
};

struct CameraMatrices {
  Vector3 position;
  Matrix view;
  Matrix projection;
  Matrix viewProjection;

  // Every field zero (not identity).
  void Clear();
  void Compute(const CameraParameters& parameters);
};

}  // namespace hlx
