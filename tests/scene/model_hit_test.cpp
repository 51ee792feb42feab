// The screen-space model hit test: points, segments, hidden vertices and
// the triangles of one location in a merged model.
#include <gtest/gtest.h>

#include "anim/SegmentIntersect.h"
#include "scene/picking/ModelHitTest.h"

namespace hlx {
namespace {

// A view-projection over a 200 x 200 viewport that shrinks by 100: the
// positions below, in hundredths, have x, y in -1..1 mapping to pixels
// 0..200; w = 1 - z, so z above 1 lies behind the camera.
PickQuery HitQuery() {
  PickQuery q;
  q.viewProjection.At(0, 0) = 0.01f;
  q.viewProjection.At(1, 1) = 0.01f;
  q.viewProjection.At(2, 2) = 0.01f;
  q.viewProjection.At(2, 3) = -0.01f;
  q.viewProjection.At(3, 3) = 1.0f;
  q.width = 200;
  q.height = 200;
  return q;
}

// A built mesh: its positions (given in units of the view above) kept as
// the 16-bit records a build leaves.
ModelMesh Triangles(std::vector<VertexPosition> positions, std::vector<uint16_t> indices) {
  ModelMesh m;
  for (VertexPosition& p : positions) {
    p.x *= 100.0f;
    p.y *= 100.0f;
    p.z *= 100.0f;
    m.bounds.ExtendPoint(Vector3{p.x, p.y, p.z});
  }
  m.positions = std::move(positions);
  m.indexLists[0] = std::move(indices);
  m.QuantisePositions();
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

// A mesh its animation player poses is hit where its bones put it, as the
// frame draws it: each vertex through its group slot's bone, then the model.
TEST(ModelHitTest, APosedMeshIsHitWhereItsBonesPutIt) {
  // The right triangle (0,0) (100,0) (0,100) in pixels, its vertices in
  // group slot 1.
  ModelMesh tri = Triangles({{-1, -1, 0}, {0, -1, 0}, {-1, 0, 0}}, {0, 1, 2});
  for (QuantisedPosition& p : tri.quantised) p.groupSlot = 1;
  PoseBuffer pose;
  pose.Reserve(2, 0, 0);
  pose.ResetToDefaults();
  std::vector<HitTestMesh> meshes(1);
  meshes[0].mesh = &tri;
  meshes[0].pose = &pose;
  struct Case {
    const char* name;
    float boneX;   // slot 1's translation along x
    float modelX;  // the model matrix's translation along x
    int32_t x, y;
    bool hit;
  };
  // A unit of the mesh is a pixel; the bone and the model each move it.
  for (const Case& c : {Case{"rest", 0, 0, 10, 10, true}, Case{"rest, beside", 0, 0, 150, 10, false},
                        Case{"bone moved", 50, 0, 150, 10, true}, Case{"bone moved, old place", 50, 0, 10, 10, false},
                        Case{"bone and model", 50, 20, 170, 10, true},
                        Case{"bone and model, bone's place", 50, 20, 60, 10, false}}) {
    pose.boneMatrices[1].m[9] = c.boneX;
    Matrix model;
    model.m[12] = c.modelX;
    PickQuery q = HitQuery();
    q.pointX = c.x;
    q.pointY = c.y;
    EXPECT_EQ(ModelHitTest::TestModel(q, model, meshes, false), c.hit) << c.name;
  }
  // Slot 0 (no bone) is the pose's identity: a mesh whose vertices name it
  // stays where it was built.
  for (QuantisedPosition& p : tri.quantised) p.groupSlot = 0;
  PickQuery q = HitQuery();
  q.pointX = 10;
  q.pointY = 10;
  EXPECT_TRUE(ModelHitTest::TestModel(q, Matrix::kIdentity, meshes, false));
}

}  // namespace
}  // namespace hlx
