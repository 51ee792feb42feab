#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/draw/ModelScreenProjection.h"

namespace hlx {
namespace {

// Column k of a column-vector matrix sits at elements 4k .. 4k + 3.
Matrix Translation(float x, float y, float z) {
  Matrix m;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

Matrix Scale(float s) {
  Matrix m;
  m.m[0] = m.m[5] = m.m[10] = s;
  return m;
}

TEST(ModelScreenProjection, RectOfProjectedVertices) {
  ModelScreenProjection projection;
  projection.viewportWidth = 100;
  projection.viewportHeight = 50;
  projection.worldToClip = Scale(0.01f);  // w stays 1
  const std::vector<ScreenVertex> vertices = {{0, 0, 0, 0}, {50, -50, 0, 0}, {-100, 20, 0, 0}};
  const std::vector<uint16_t> indices = {0, 1, 2};
  ScreenRect rect = projection.ComputeModelScreenRect(vertices, indices, {{0, 3}}, 0, 1.0f, 3, false, false);
  // x = 100 * 0.5 * (v * 0.01 + 1), y = 50 * 0.5 * (v * 0.01 + 1), truncated.
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.y, 12);
  EXPECT_EQ(rect.width, 75);
  EXPECT_EQ(rect.height, 30 - 12);
  ASSERT_EQ(projection.points.size(), 3u);
  EXPECT_EQ(projection.points[1].x, 75);
  EXPECT_EQ(projection.points[1].y, 12);
  // One vertex: a rectangle of no size at its pixel.
  rect = projection.ComputeModelScreenRect(vertices, indices, {{0, 1}}, 0, 1.0f, 3, false, true);
  EXPECT_EQ(rect.x, 50);
  EXPECT_EQ(rect.y, 25);
  EXPECT_EQ(rect.width, 0);
  EXPECT_EQ(rect.height, 0);
}

TEST(ModelScreenProjection, NothingProjectedGivesTheEmptyRect) {
  ModelScreenProjection projection;
  projection.viewportWidth = 100;
  projection.viewportHeight = 100;
  projection.worldToClip.m[15] = -1.0f;  // every w below 0: behind the camera
  const std::vector<ScreenVertex> vertices = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  const std::vector<uint16_t> indices = {0, 1, 7};  // 7 names no vertex
  for (const auto& ranges : {std::vector<ScreenIndexRange>{{0, 3}}, std::vector<ScreenIndexRange>{}}) {
    const ScreenRect rect = projection.ComputeModelScreenRect(vertices, indices, ranges, 0, 1.0f, 2, false, false);
    EXPECT_EQ(rect.x, INT_MAX);
    EXPECT_EQ(rect.y, INT_MAX);
    EXPECT_EQ(rect.width, 1);
    EXPECT_EQ(rect.height, 1);
  }
  EXPECT_EQ(projection.points[0].x, ModelScreenProjection::kOffScreen);
  // On the camera's plane (w 0) or past any pixel: no place on the screen.
  for (const float w : {0.0f, 1e-30f}) {
    projection.worldToClip = Matrix{};
    projection.worldToClip.m[15] = w;
    const std::vector<ScreenVertex> one = {{1, 2, 0, 0}};
    ScreenRect rect = projection.ComputeModelScreenRect(one, {0}, {{0, 1}}, 0, 1.0f, 1, false, false);
    EXPECT_EQ(rect.x, INT_MAX) << w;
    EXPECT_EQ(projection.points[0].x, ModelScreenProjection::kOffScreen) << w;
  }
}

TEST(ModelScreenProjection, BoneClipMatricesCombineBothSources) {
  ModelScreenProjection projection;
  projection.source1 = Translation(1, 2, 3);
  projection.source2 = Scale(2);
  // Bone: identity 3x3 (three columns) and a translation of (10, 0, 0).
  const float bones[24] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0,
                           0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0};
  projection.ComputeBoneClipMatrices(bones, 2);
  ASSERT_EQ(projection.boneClip.size(), 2u);
  const float* m0 = projection.boneClip[0].m;
  // M v = T(1,2,3) (2 v); bone 0 moves by 10 first: column 3 = 2 * (10,0,0) + (1,2,3).
  EXPECT_FLOAT_EQ(m0[0], 2.0f);
  EXPECT_FLOAT_EQ(m0[12], 21.0f);
  EXPECT_FLOAT_EQ(m0[13], 2.0f);
  EXPECT_FLOAT_EQ(m0[14], 3.0f);
  EXPECT_FLOAT_EQ(m0[15], 1.0f);
  // Bone 1 turns x into y: column 0 = 2 * e_y.
  const float* m1 = projection.boneClip[1].m;
  EXPECT_FLOAT_EQ(m1[1], 2.0f);
  EXPECT_FLOAT_EQ(m1[4], -2.0f);
  // Projecting through bones uses each vertex's own bone.
  projection.viewportWidth = 200;
  projection.viewportHeight = 200;
  projection.source1 = Scale(0.01f);
  projection.source1.m[15] = 1.0f;
  projection.source2 = Matrix();
  projection.ComputeBoneClipMatrices(bones, 2);
  const std::vector<ScreenVertex> vertices = {{0, 0, 0, 0}, {0, 0, 0, 5}};
  const ScreenRect rect = projection.ComputeModelScreenRect(vertices, {0, 1}, {{0, 2}}, 0, 1.0f, 2, true, true);
  EXPECT_EQ(rect.x, 110);  // bone 0: x = 10 * 0.01; bone 5 does not exist
  EXPECT_EQ(rect.width, 0);
}

TEST(DrawingMath, InverseLengthAndInvert) {
  EXPECT_EQ(Vector3::InverseLength({0, 0, 0}), 0.0f);
  EXPECT_NEAR(Vector3::InverseLength({3, 4, 0}), 0.2f, 0.2f * 1e-6f);
  Matrix singular;
  singular.m[5] = 0.0f;
  const Matrix before = singular;
  float determinant = 5.0f;
  singular.Invert(&determinant);
  EXPECT_EQ(determinant, 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(singular.m[i], before.m[i]);
}

}  // namespace
}  // namespace hlx
