// Aabb: an axis-aligned box with a cached bounding-sphere radius, and the
// screen records it projects to.
//
// A plain value. The radius is half the diagonal, or -1 while not computed;
// every operation that moves a corner resets it. A default box is the
// "grown from nothing" state, so the first ExtendPoint or Merge takes the
// other's values.
#pragma once

#include <cstdint>

#include "core/math/Vector.h"

namespace hlx {

struct Matrix;
struct Obb;

// A box's bounding sphere on the screen, in pixels.
struct ScreenCircle {
  int32_t x = 0;
  int32_t y = 0;
  int32_t radius = 0;
  uint8_t visible = 0;
};

// The vertical axis of a box on the screen: lower and upper point and a size.
struct ScreenSpan {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t size = 0;
  uint8_t visible = 0;
};

struct Aabb {
  static constexpr float kHuge = 3.4028235e38f;

  Vector3 min{kHuge, kHuge, kHuge};
  Vector3 max{-kHuge, -kHuge, -kHuge};
  float radius = -1.0f;

  constexpr Aabb() = default;
  constexpr Aabb(const Vector3& min_, const Vector3& max_) : min(min_), max(max_) {}

  constexpr bool IsEmpty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }
  // Half the diagonal, computed and stored when not yet known.
  float Radius();

  // Bit 0 of the index selects max x, bit 1 min y, bit 2 max z; indices
  // outside 0..7 give (0, 0, 0).
  Vector3 Corner(int index) const;
  void Merge(const Aabb& other);
  void ExtendPoint(const Vector3& point);
  // Two points stored four floats apart: (p[0..2]) and (p[4..6]).
  void ExtendPoints2(const float* points);
  // The box around this box after an affine transform.
  void Transform(const Matrix& m);
  void Translate(const Vector3& offset);
  Obb ToObb() const;
  // The smallest box around an oriented box.
  static Aabb FromOrientedBox(const Obb& box);

  // Projects the bounding sphere; true (and visible set) when it is on screen.
  bool ScreenCircle(hlx::ScreenCircle& result, const Matrix& view, const Matrix& projection,
                    const Matrix& viewProjection, int32_t width, int32_t height);
  // Projects the box's vertical centre line; true (and visible set) when both
  // ends lie beyond the near plane.
  bool ScreenSpan(hlx::ScreenSpan& result, const Matrix& projection, const Matrix& viewProjection,
                  int32_t width, int32_t height) const;
};

}  // namespace hlx
