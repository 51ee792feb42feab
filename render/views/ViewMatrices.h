// ViewMatrices: one camera's position and matrices, laid out as the first
// 208 bytes of the view-transform uniform data, and the look-at matrix the
// scene view builds its sun and caustics cameras with.
//
// Matrices follow core/math: row vectors, translation in elements 12 to 14,
// A x B applies A first. Plain values; any thread.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

namespace hlx {

struct ViewMatrices {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float filler = 0.0f;  // the record doubles as a GPU uniform layout
  Matrix view;
  Matrix projection;
  Matrix viewProjection;

  // Position 0 and three identity matrices.
  void SetIdentity();
  // Position from the inverse of the view's rotation and its translation;
  // viewProjection = view x projection.
  static void FromViewProjection(ViewMatrices& out, const Matrix& view, const Matrix& projection);
};
static_assert(sizeof(ViewMatrices) == 208, "ViewMatrices is a uniform layout");

// A view matrix looking from eye at target (or, when target has unit length,
// along it: the target becomes eye + target x distance). View space looks
// along +z.
void LookAtMatrix(Matrix& out, const Vector3& eye, Vector3 target, const Vector3& up, float distance);

}  // namespace hlx
