/*
 * Fills a camera record from a view and a projection, and builds view matrices from an eye and a
 * target. Both use the row-vector form, point x rotation + translation: the first solves it for
 * the point that lands on the origin, the second picks the translation that sends the eye there.
 */
#include "render/views/ViewMatrices.h"

#include <cmath>

namespace hlx {

void ViewMatrices::SetIdentity() {
  position[0] = position[1] = position[2] = 0.0f;
  filler = 0.0f;
  view = Matrix::kIdentity;
  projection = Matrix::kIdentity;
  viewProjection = Matrix::kIdentity;
}

void ViewMatrices::FromViewProjection(ViewMatrices& out, const Matrix& view, const Matrix& projection) {
  const float* v = view.m;
  // The rotation part, row by row.
  float r[9] = {v[0], v[1], v[2], v[4], v[5], v[6], v[8], v[9], v[10]};
  const float det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                    r[2] * (r[3] * r[7] - r[4] * r[6]);
  // A singular rotation has no inverse; r then stays the plain rotation part and nothing is
  // divided by zero.
  if (det != 0.0f) {
    const float inv = 1.0f / det;
    const float a[9] = {
        (r[4] * r[8] - r[5] * r[7]) * inv, (r[2] * r[7] - r[1] * r[8]) * inv, (r[1] * r[5] - r[2] * r[4]) * inv,
        (r[5] * r[6] - r[3] * r[8]) * inv, (r[0] * r[8] - r[2] * r[6]) * inv, (r[2] * r[3] - r[0] * r[5]) * inv,
        (r[3] * r[7] - r[4] * r[6]) * inv, (r[1] * r[6] - r[0] * r[7]) * inv, (r[0] * r[4] - r[1] * r[3]) * inv};
    for (int i = 0; i < 9; ++i) r[i] = a[i];
  }
  const float t[3] = {-v[12], -v[13], -v[14]};
  // Solves p x R + T = 0 for p: with no rotation and translation (0, 0, -10) the position is (0,
  // 0, 10).
  for (int c = 0; c < 3; ++c) out.position[c] = t[0] * r[c] + t[1] * r[3 + c] + t[2] * r[6 + c];
  out.filler = 0.0f;
  out.view = view;
  out.projection = projection;
  Matrix::Multiply(out.viewProjection, view, projection);
}

namespace {

Vector3 Normalised(const Vector3& v) { return v * Vector3::InverseLength(v); }

}  // namespace

void LookAtMatrix(Matrix& out, const Vector3& eye, Vector3 target, const Vector3& up, float distance) {
  // Length alone decides, so a point one unit from the origin counts as a direction too. Eye (0,
  // 0, 10), target (0, 0, 1) and distance 5 give (0, 0, 15).
  if (std::fabs(target.LengthSquared() - 1.0f) < 1e-6f) target = eye + target * distance;
  const Vector3 f = Normalised(target - eye);
  // up must not be parallel to f, as their cross product would be zero and give no side axis.
  const Vector3 s = Normalised(up.Cross(f));
  const Vector3 u = Normalised(f.Cross(s));
  out.m[0] = s.x, out.m[1] = u.x, out.m[2] = f.x, out.m[3] = 0.0f;
  out.m[4] = s.y, out.m[5] = u.y, out.m[6] = f.y, out.m[7] = 0.0f;
  out.m[8] = s.z, out.m[9] = u.z, out.m[10] = f.z, out.m[11] = 0.0f;
  out.m[12] = -s.Dot(eye), out.m[13] = -u.Dot(eye), out.m[14] = -f.Dot(eye), out.m[15] = 1.0f;
}

}  // namespace hlx
