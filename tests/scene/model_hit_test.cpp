// The screen-space model hit test: points, segments, hidden vertices and
// the triangles of one location in a merged model.
#include <gtest/gtest.h>

#include "anim/SegmentIntersect.h"
#include "scene/picking/ModelHitTest.h"

namespace hlx {
namespace {

// Identity view-projection over a 200 x 200 viewport: x, y in -1..1 map to
// pixels 0..200; w = 1 - z, so z above 1 lies behind the camera.
PickQuery HitQuery() {
  PickQuery q;
  q.viewProjection.At(2, 3) = -1.0f;
  q.viewProjection.At(3, 3) = 1.0f;
  q.width = 200;
  q.height = 200;
  return q;
}

ModelMesh Triangles(std::vector<VertexPosition> positions, std::vector<uint16_t> indices) {
  ModelMesh m;
  m.positions = std::move(positions);
  m.indexLists[0] = std::move(indices);
  return m;
}

TEST(ModelHitTest, PointsSegmentsAndHiddenVertices) {
  // Right triangle (0,0) (100,0) (0,100) in pixels.
  ModelMesh tri = Triangles({{-1, -1, 0}, {0, -1, 0}, {-1, 0, 0}}, {0, 1, 2});
  std::vector<HitTestMesh> meshes(1);
  meshes[0].mesh = &tri;
  struct Case {
    int32_t x, y;
    bool hit;
  };
  // (90, 90) is inside the triangle's box though outside the triangle: a hit.
  for (const Case& c : {Case{10, 10, true}, Case{90, 90, true}, Case{100, 100, true}, Case{101, 50, false}}) {
    PickQuery q = HitQuery();
    q.pointX = c.x;
    q.pointY = c.y;
    EXPECT_EQ(ModelHitTest::TestModel(q, Matrix::kIdentity, meshes, false), c.hit) << c.x << "," << c.y;
  }
  PickQuery s = HitQuery();
  s.pointMode = false;
  const int32_t crossing[4] = {-10, 50, 150, 50};
  std::copy(crossing, crossing + 4, s.segment);
  EXPECT_TRUE(ModelHitTest::TestModel(s, Matrix::kIdentity, meshes, false));
  const int32_t beside[4] = {120, 10, 190, 10};
  std::copy(beside, beside + 4, s.segment);
  EXPECT_FALSE(ModelHitTest::TestModel(s, Matrix::kIdentity, meshes, false));
  // One vertex behind the camera: never hit, though the other two project.
  ModelMesh behind = Triangles({{-1, -1, 0}, {0, -1, 0}, {-1, 0, 5}}, {0, 1, 2});
  meshes[0].mesh = &behind;
  PickQuery q = HitQuery();
  q.pointX = 50;
  q.pointY = 0;
  EXPECT_FALSE(ModelHitTest::TestModel(q, Matrix::kIdentity, meshes, false));
  // Coarse: the mesh bounds alone answer.
  ModelMesh spread = Triangles({{-1, -1, 0}, {-0.9f, -1, 0}, {-1, -0.9f, 0}, {1, 1, 0}, {0.9f, 1, 0}, {1, 0.9f, 0}},
                               {0, 1, 2, 3, 4, 5});
  meshes[0].mesh = &spread;
  q = HitQuery();
  q.pointX = 100;
  q.pointY = 100;
  EXPECT_FALSE(ModelHitTest::TestModel(q, Matrix::kIdentity, meshes, false));
  EXPECT_TRUE(ModelHitTest::TestModel(q, Matrix::kIdentity, meshes, true));
  meshes[0].skip = true;
  EXPECT_FALSE(ModelHitTest::TestModel(q, Matrix::kIdentity, meshes, true));
  EXPECT_TRUE(SegmentsIntersect(0, 0, 10, 0, 10, 0, 20, 5));  // touching ends count
}

TEST(ModelHitTest, OnlyTheLocationsOwnTriangles) {
  ModelMesh merged = Triangles({{-1, -1, 0}, {-0.9f, -1, 0}, {-1, -0.9f, 0}, {1, 1, 0}, {0.9f, 1, 0}, {1, 0.9f, 0}},
                               {0, 1, 2, 3, 4, 5});
  std::vector<HitTestMesh> meshes(1);
  meshes[0].mesh = &merged;
  meshes[0].records = {{7, 0, 3, 0, 2}, {8, 3, 6, 3, 5}};
  PickQuery q = HitQuery();
  q.pointX = 195;
  q.pointY = 195;
  EXPECT_FALSE(ModelHitTest::TestLocation(q, Matrix::kIdentity, meshes, 7));
  EXPECT_TRUE(ModelHitTest::TestLocation(q, Matrix::kIdentity, meshes, 8));
  EXPECT_FALSE(ModelHitTest::TestLocation(q, Matrix::kIdentity, meshes, 9));  // no record: nothing
  EXPECT_TRUE(ModelHitTest::TestLocation(q, Matrix::kIdentity, meshes, -1));
}

}  // namespace
}  // namespace hlx
