// ViewMatrices: one camera's position and matrices, laid out as the first
// 208 bytes of the view-transform uniform data; the look-at matrix the
// scene view builds its sun and caustics cameras with; and the near and far
// depths a projection encodes.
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

// The view-space depths of the near and far planes of a projection: the
// points (0, 0, -1, 1) and (0, 0, 1, 1) through its inverse, each divided by
// its own w.
void ProjectionNearFar(const Matrix& projection, float& nearDepth, float& farDepth);

// The 224 bytes of view-transform uniform data of one view.
struct ViewTransformsData {
  ViewMatrices matrices;
  float nearTimesFar = 0.0f;
  float nearMinusFar = 0.0f;
  float far = 0.0f;
  float near = 0.0f;

  static ViewTransformsData Build(const Matrix& view, const Matrix& projection);
};
static_assert(sizeof(ViewTransformsData) == 224, "ViewTransformsData is a uniform layout");

}  // namespace hlx
