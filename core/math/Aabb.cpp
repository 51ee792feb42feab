#include "core/math/Aabb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Obb.h"

namespace hlx {
namespace {

// Screen coordinates of far-off or degenerate boxes can exceed the int range;
// they saturate instead of overflowing the conversion.
int32_t SaturateToInt32(double v) {
  if (std::isnan(v)) {
    return 0;
  }
  if (v >= 2147483647.0) {
    return INT32_MAX;
  }
  if (v <= -2147483648.0) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(v);
}

int32_t RoundToInt32(double v) { return SaturateToInt32(std::round(v)); }

}  // namespace

float Aabb::Radius() {
  if (radius == -1.0f) {
    radius = std::sqrt((max - min).LengthSquared()) * 0.5f;
  }
  return radius;
}

Vector3 Aabb::Corner(int index) const {
  if (index < 0 || index > 7) {
    return {};
  }
  return {(index & 1) ? max.x : min.x, (index & 2) ? min.y : max.y, (index & 4) ? max.z : min.z};
}

void Aabb::Merge(const Aabb& other) {
  // "Not greater than or equal" rather than "less than": the first merge into
  // a fresh box must take the other's values whatever they are.
  if (!(other.min.x >= min.x)) min.x = other.min.x;
  if (!(other.min.y >= min.y)) min.y = other.min.y;
  if (!(other.min.z >= min.z)) min.z = other.min.z;
  if (other.max.x > max.x) max.x = other.max.x;
  if (other.max.y > max.y) max.y = other.max.y;
  if (other.max.z > max.z) max.z = other.max.z;
  radius = -1.0f;
}

void Aabb::ExtendPoint(const Vector3& point) { Merge(Aabb{point, point}); }

void Aabb::ExtendPoints2(const float* points) {
  ExtendPoint({points[0], points[1], points[2]});
  ExtendPoint({points[4], points[5], points[6]});
}

void Aabb::Transform(const Matrix& m) {
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  float newMin[3], newMax[3];
  for (int j = 0; j < 3; ++j) {
    newMin[j] = newMax[j] = m.At(3, j);
    for (int i = 0; i < 3; ++i) {
      const float a = m.At(i, j) * lo[i];
      const float b = m.At(i, j) * hi[i];
      newMin[j] += std::min(a, b);
      newMax[j] += std::max(a, b);
    }
  }
  min = {newMin[0], newMin[1], newMin[2]};
  max = {newMax[0], newMax[1], newMax[2]};
  radius = -1.0f;
}

void Aabb::Translate(const Vector3& offset) {
  min = min + offset;
  max = max + offset;
  radius = -1.0f;
}

Obb Aabb::ToObb() const {
  Obb box;
  box.centre = (min + max) * 0.5f;
  box.halfExtents = (max - min) * 0.5f;
  box.axes = Matrix3{};
  return box;
}

Aabb Aabb::FromOrientedBox(const Obb& box) {
  const Vector3 a0 = box.axes.Row(0), a1 = box.axes.Row(1), a2 = box.axes.Row(2);
  const Vector3& e = box.halfExtents;
  const Vector3 h{std::fabs(e.x * a0.x) + std::fabs(e.y * a1.x) + std::fabs(e.z * a2.x),
                  std::fabs(e.x * a0.y) + std::fabs(e.y * a1.y) + std::fabs(e.z * a2.y),
                  std::fabs(e.x * a0.z) + std::fabs(e.y * a1.z) + std::fabs(e.z * a2.z)};
  return Aabb{box.centre - h, box.centre + h};
}

bool Aabb::ScreenCircle(hlx::ScreenCircle& result, const Matrix& view, const Matrix& projection,
                        const Matrix& viewProjection, int32_t width, int32_t height) {
  result.visible = 0;
  if (IsEmpty()) {
    return false;
  }
  const float r = Radius();
  const Vector3 centre = (min + max) * 0.5f;
  const float point[4] = {centre.x, centre.y, centre.z, 1.0f};
  float c[4];
  viewProjection.TransformVector4(point, c);
  // A centre on the eye plane (w = 0) cannot be divided by; it is handled with
  // the centres behind the eye.
  if (c[3] > 0.0f) {
    const float k = 1.0f / c[3];
    const double halfW = width * 0.5, halfH = height * 0.5;
    const double rx = static_cast<double>(r * projection.At(0, 0) * k) * halfW;
    const double ry = static_cast<double>(r * projection.At(1, 1) * k) * halfH;
    result.radius = RoundToInt32(std::max(rx, ry));
    result.x = RoundToInt32(halfW * (static_cast<double>(c[0]) * k + 1.0));
    result.y = RoundToInt32(halfH * (static_cast<double>(c[1]) * k + 1.0));
    result.visible = 1;
    return true;
  }
  float v[4];
  view.TransformVector4(point, v);
  if (r * r > v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) {
    // The eye is inside the sphere: the circle covers the whole viewport.
    result.x = width / 2;
    result.y = height / 2;
    result.radius = width + height;
    result.visible = 1;
    return true;
  }
  return false;
}

bool Aabb::ScreenSpan(hlx::ScreenSpan& result, const Matrix& projection,
                      const Matrix& viewProjection, int32_t width, int32_t height) const {
  result.visible = 0;
  const float cx = (min.x + max.x) * 0.5f, cz = (min.z + max.z) * 0.5f;
  const float lower[4] = {cx, min.y, cz, 1.0f};
  const float upper[4] = {cx, max.y, cz, 1.0f};
  float b[4], t[4];
  viewProjection.TransformVector4(lower, b);
  viewProjection.TransformVector4(upper, t);
  // An end on the eye plane (w = 0) is as invisible as one behind it.
  if (!(b[3] > 0.0f) || !(t[3] > 0.0f)) {
    return false;
  }
  const float bDepth = b[2] / b[3], tDepth = t[2] / t[3];
  if (bDepth < -1.0f || tDepth < -1.0f) {
    return false;
  }
  const float half = std::max((max.z - min.z) * 0.5f, (max.x - min.x) * 0.5f);
  const float* s = bDepth > tDepth ? b : t;
  const float a = s[3] + half * projection.At(0, 3) + projection.At(3, 3);
  const float bx = s[0] + half * projection.At(0, 0) + projection.At(3, 0);
  const float halfW = width * 0.5f, halfH = height * 0.5f;
  const float size = halfW * (1.0f + bx / a) - halfW * (s[0] / s[3] + 1.0f);
  result.x0 = SaturateToInt32(halfW * (b[0] / b[3] + 1.0f));
  result.y0 = SaturateToInt32(halfH * (b[1] / b[3] + 1.0f));
  result.x1 = SaturateToInt32(halfW * (t[0] / t[3] + 1.0f));
  result.y1 = SaturateToInt32(halfH * (t[1] / t[3] + 1.0f));
  result.size = SaturateToInt32(size);
  result.visible = 1;
  return true;
}

}  // namespace hlx
