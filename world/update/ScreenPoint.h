// ScreenPoint: a world point projected to the screen for overlays drawn
// above entities (names, hit marks, markers).
//
// Project takes the view and the combined view-projection matrices of the
// frame (row-vector convention: the translation sits in elements 12 to 14).
// A point behind the eye keeps its previous x and y and only gets a depth
// that says so. Plain value; pure function, any thread.
#pragma once

#include "core/math/Matrix.h"

namespace hlx {

struct ScreenPoint {
  float x = 0.0f;
  float y = 0.0f;  // down the screen: the clip-space y negated
  float depth = 0.0f;

  // Projects world (wx, wy, wz). With positiveDepth the view-space depth is
  // kept as it is (and a point behind the eye gets depth 1), otherwise it is
  // negated (behind the eye: -1). False for a point behind the eye.
  static bool Project(ScreenPoint& point, const Matrix& view, const Matrix& viewProjection, float wx, float wy,
                      float wz, bool positiveDepth);
};

}  // namespace hlx
