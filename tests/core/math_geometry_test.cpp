/*
 * Checks planes, axis-aligned and oriented boxes, the view frustum and the projection of boxes to
 * the screen against values worked out by hand. The visibility and screen tests share one camera,
 * whose 90 degree view makes the visible half width equal to the depth, so expected results follow
 * from simple ratios. Several tests also watch the box's cached radius, where -1 means not
 * computed: calls that change a box must reset it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/math/Aabb.h"
#include "core/math/CameraMatrices.h"
#include "core/math/Frustum.h"
#include "core/math/Obb.h"
#include "core/math/Plane.h"

namespace hlx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const Vector3& v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// A camera at the origin looking along +Z with a 90 degree field of view.
CameraMatrices TestCamera() {
  CameraParameters params;
  params.fieldOfView = kPi / 2;
  params.aspect = 1.0f;
  params.nearPlane = 1.0f;
  params.farPlane = 100.0f;
  CameraMatrices cam;
  cam.Compute(params);
  return cam;
}

// half is half the edge length, so Box({0, 0, 50}, 1) spans 49 to 51 in z.
Aabb Box(Vector3 centre, float half) {
  return Aabb{centre - Vector3{half, half, half}, centre + Vector3{half, half, half}};
}

TEST(MathGeometry, PlaneNormaliseAndIntersect) {
  Plane p{0, 3, 4, 10};
  // The normal (0, 3, 4) has length 5, and d is divided by it too: 10 / 5 = 2.
  p.Normalise();
  EXPECT_FLOAT_EQ(p.b, 0.6f);
  EXPECT_FLOAT_EQ(p.c, 0.8f);
  EXPECT_FLOAT_EQ(p.d, 2.0f);
  ExpectNear(Plane::Intersect3({1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}), 1, 2, 3);
  // The planes read x + y = 3, y = 2 and 2z = -4, so x = 1 and z = -2; the normals are neither
  // orthogonal nor all of unit length.
  ExpectNear(Plane::Intersect3({1, 1, 0, -3}, {0, 1, 0, -2}, {0, 0, 2, 4}), 1, 2, -2);
}

TEST(MathGeometry, CornersMergeAndExtend) {
  const Aabb box{{0, 0, 0}, {2, 2, 2}};
  // Corner numbers do not follow the bits of the index: 0 has the maximum y, and 8 answers the
  // minimum corner.
  ExpectNear(box.Corner(0), 0, 2, 0);
  ExpectNear(box.Corner(7), 2, 0, 2);
  ExpectNear(box.Corner(3), 2, 0, 0);
  ExpectNear(box.Corner(8), 0, 0, 0);

  Aabb merged = box;
  // Half the diagonal, sqrt(12) / 2. The call also fills the cache, so the -1 after Merge shows
  // that it was reset.
  EXPECT_NEAR(merged.Radius(), std::sqrt(3.0f), 1e-6f);
  merged.Merge(merged);
  ExpectNear(merged.min, 0, 0, 0);
  ExpectNear(merged.max, 2, 2, 2);
  EXPECT_EQ(merged.radius, -1.0f);

  Aabb grown;
  EXPECT_TRUE(grown.IsEmpty());
  grown.ExtendPoint({5, -1, 3});
  ExpectNear(grown.min, 5, -1, 3);
  ExpectNear(grown.max, 5, -1, 3);
  // Two points of four floats each; the 99s sit in the unused fourth place and would show up in
  // max if they were read.
  const float points[8] = {-2, 4, 3, 99, 7, -6, 0, 99};
  grown.ExtendPoints2(points);
  ExpectNear(grown.min, -2, -6, 0);
  ExpectNear(grown.max, 7, 4, 3);
  grown.Translate({1, 1, 1});
  ExpectNear(grown.min, -1, -5, 1);
}

TEST(MathGeometry, TransformGivesTheBoxAroundTheMovedBox) {
  const Aabb box{{0, 0, 0}, {1, 2, 3}};
  Aabb swapped = box;
  // Swaps x and y, so the extents (1, 2, 3) become (2, 1, 3).
  swapped.Transform(Matrix{{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
  ExpectNear(swapped.min, 0, 0, 0);
  ExpectNear(swapped.max, 2, 1, 3);
  Aabb mirrored = box;
  // Maps x to 10 - x: the old maximum 1 becomes the new minimum 9, so min and max have to be
  // sorted again.
  mirrored.Transform(Matrix{{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}});
  ExpectNear(mirrored.min, 9, 0, 0);
  ExpectNear(mirrored.max, 10, 2, 3);
  EXPECT_EQ(mirrored.radius, -1.0f);
}

TEST(MathGeometry, OrientedBoxes) {
  const float s = std::sqrt(0.5f);
  struct Case {
    Matrix3 axes;
    Vector3 halfExtents;
    Vector3 expectedHalf;
  };
  // At 45 degrees the half extent along x is s + s = 1.414. The third case has negative axis
  // entries, which must add by absolute value or the extents would cancel.
  const Case cases[] = {
      {Matrix3{}, {1, 2, 3}, {1, 2, 3}},
      {Matrix3{{s, s, 0, -s, s, 0, 0, 0, 1}}, {1, 1, 1}, {1.4142135f, 1.4142135f, 1}},
      {Matrix3{{-s, -s, 0, s, -s, 0, 0, 0, -1}}, {1, 1, 1}, {1.4142135f, 1.4142135f, 1}},
  };
  for (const Case& c : cases) {
    Obb obb;
    obb.centre = {10, 20, 30};
    obb.halfExtents = c.halfExtents;
    obb.axes = c.axes;
    const Aabb box = Aabb::FromOrientedBox(obb);
    ExpectNear(box.min, 10 - c.expectedHalf.x, 20 - c.expectedHalf.y, 30 - c.expectedHalf.z);
    ExpectNear(box.max, 10 + c.expectedHalf.x, 20 + c.expectedHalf.y, 30 + c.expectedHalf.z);
    EXPECT_EQ(box.radius, -1.0f);
  }

  Obb obb = Aabb{{0, 0, 0}, {2, 4, 6}}.ToObb();
  ExpectNear(obb.centre, 1, 2, 3);
  ExpectNear(obb.halfExtents, 1, 2, 3);
  // The quarter turn takes the centre (1, 2, 3) to (-2, 1, 3), and the move adds 5 to x. The half
  // extents stay in the box's own axes, so only the enclosing box swaps 1 and 2.
  obb.Transform(Transform::Build(Matrix3::RotationZ(kPi / 2), {5, 0, 0}));
  ExpectNear(obb.centre, 3, 1, 3);
  ExpectNear(obb.axes.Row(0), 0, 1, 0);
  ExpectNear(obb.halfExtents, 1, 2, 3);
  const Aabb around = Aabb::FromOrientedBox(obb);
  ExpectNear(around.min, 1, 0, 0);
  ExpectNear(around.max, 5, 2, 6);
}

TEST(MathGeometry, FrustumPlanes) {
  const Frustum fresh;
  EXPECT_EQ(fresh.planes[3].b, 1.0f);
  EXPECT_EQ(fresh.viewProjection.m[0], 0.0f);
  EXPECT_EQ(fresh.view.m[0], 1.0f);

  Frustum f;
  f.Set(Matrix::kIdentity, Matrix::kIdentity);
  // With identity matrices the planes bound the cube from -1 to 1, normals pointing inwards: the
  // first, -x + 1 >= 0, keeps x <= 1. The order is right, left, bottom, top, far, near.
  const float expected[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1},
                                {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(f.planes[i].a, expected[i][0]) << "plane " << i;
    EXPECT_FLOAT_EQ(f.planes[i].b, expected[i][1]) << "plane " << i;
    EXPECT_FLOAT_EQ(f.planes[i].c, expected[i][2]) << "plane " << i;
    EXPECT_FLOAT_EQ(f.planes[i].d, expected[i][3]) << "plane " << i;
  }
}

TEST(MathGeometry, BoxesAgainstAFrustum) {
  const CameraMatrices cam = TestCamera();
  Frustum f;
  f.Set(cam.view, cam.projection);
  struct Case {
    const char* name;
    Aabb box;
    bool visible;   // Frustum::TestAabb
    // 0 is wholly outside, 1 wholly inside, 2 crossing a plane.
    int obbResult;  // Obb::TestPlanes
  };
  const Case cases[] = {
      {"centre", Box({0, 0, 50}, 1), true, 1},
      {"crosses near", Box({0, 0, 1}, 0.5f), true, 2},
      {"behind camera", Box({0, 0, -10}, 1), false, 0},
      {"beyond far", Box({0, 0, 200}, 1), false, 0},
      {"crosses right", Box({50, 0, 50}, 2), true, 2},
      {"wholly left", Box({-80, 0, 50}, 2), false, 0},
      {"crosses far", Box({0, 0, 100}, 5), true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.TestAabb(c.box), c.visible) << c.name;
    EXPECT_EQ(c.box.ToObb().TestPlanes(f.planes), c.obbResult) << c.name;
  }
}

TEST(MathGeometry, ScreenCircle) {
  const CameraMatrices cam = TestCamera();
  struct Case {
    const char* name;
    Aabb box;
    bool visible;
    ScreenCircle expected;
  };
  // At depth 50, x = 25 is half way to the right edge: 400 + 0.5 * 400 = 600. The radius is
  // sqrt(3) / 50 * 400 = 13.9, given as 14. With the eye inside the sphere the answer equals width
  // plus height, 1400.
  const Case cases[] = {
      {"in front", Box({0, 0, 50}, 1), true, {400, 300, 14, 1}},
      {"to the right", Box({25, 0, 50}, 1), true, {600, 300, 14, 1}},
      {"eye inside sphere", Aabb{{-2, -2, -3}, {2, 2, 1}}, true, {400, 300, 1400, 1}},
      {"behind", Box({0, 0, -10}, 1), false, {0, 0, 0, 0}},
      {"centre on the eye plane", Box({5, 0, 0}, 1), false, {0, 0, 0, 0}},
      {"empty", Aabb{}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A copy, because ScreenCircle stores the radius in the box.
    Aabb box = c.box;
    ScreenCircle circle;
    // Set beforehand so that a rejected box has to clear it.
    circle.visible = 1;
    EXPECT_EQ(box.ScreenCircle(circle, cam.view, cam.projection, cam.viewProjection, 800, 600),
              c.visible)
        << c.name;
    EXPECT_EQ(circle.visible, c.expected.visible) << c.name;
    if (c.visible) {
      EXPECT_EQ(circle.x, c.expected.x) << c.name;
      EXPECT_EQ(circle.y, c.expected.y) << c.name;
      EXPECT_EQ(circle.radius, c.expected.radius) << c.name;
      EXPECT_GT(box.radius, 0.0f) << c.name;  // cached
    }
  }
}

TEST(MathGeometry, ScreenSpan) {
  const CameraMatrices cam = TestCamera();
  ScreenSpan span;
  const Aabb front{{-1, -1, 49}, {1, 1, 51}};
  ASSERT_TRUE(front.ScreenSpan(span, cam.projection, cam.viewProjection, 800, 600));
  EXPECT_EQ(span.visible, 1);
  // The span is a vertical line through the centre: a half height of 1 at depth 50 is 300 / 50 = 6
  // pixels either side of 300.
  EXPECT_EQ(span.x0, 400);
  EXPECT_EQ(span.y0, 294);
  EXPECT_EQ(span.x1, 400);
  EXPECT_EQ(span.y1, 306);
  EXPECT_NEAR(span.size, 8, 1);

  const Aabb invisible[] = {
      Aabb{{-1, -1, 0.2f}, {1, 1, 0.8f}},  // in front of the near plane
      Aabb{{-1, -1, -9}, {1, 1, -8}},      // behind the eye
      Aabb{{-1, -1, -1}, {1, 1, 1}},       // centre on the eye plane
  };
  for (const Aabb& box : invisible) {
    span.visible = 1;
    EXPECT_FALSE(box.ScreenSpan(span, cam.projection, cam.viewProjection, 800, 600));
    EXPECT_EQ(span.visible, 0);
  }
}

}  // namespace
}  // namespace hlx
