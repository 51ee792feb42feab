// A model's placement: the model matrix is its base times the placement,
// computed afresh from each placement (never piled onto the last), and
// the placement may be the model's own matrix.
#include <gtest/gtest.h>

#include "core/math/Matrix.h"
#include "model/RenderModel.h"

namespace hlx {
namespace {

Matrix Translation(float x, float y, float z) {
  Matrix m;
  m.At(3, 0) = x;
  m.At(3, 1) = y;
  m.At(3, 2) = z;
  return m;
}

Matrix Scale(float s) {
  Matrix m;
  m.At(0, 0) = s;
  m.At(1, 1) = s;
  m.At(2, 2) = s;
  return m;
}

// Where the model matrix takes a point (row vector, w = 1).
void Place(const Matrix& m, const float in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m.At(0, c) + in[1] * m.At(1, c) + in[2] * m.At(2, c) + m.At(3, c);
}

TEST(RenderModelTransform, TheModelMatrixIsTheBaseTimesThePlacement) {
  struct Case {
    const char* name;
    Matrix base, placement;
    float point[3], placed[3];
  };
  const Case cases[] = {
      {"no base: the placement itself", Matrix::kIdentity, Translation(512, 0, 1024), {1, 2, 3}, {513, 2, 1027}},
      {"a base offset moves with the placement", Translation(0, 10, 0), Translation(512, 0, 0), {1, 2, 3},
       {513, 12, 3}},
      // The base acts first: scaled, then moved (not moved, then scaled).
      {"base first, then placement", Scale(2), Translation(100, 0, 0), {1, 2, 3}, {102, 4, 6}},
      {"placement scales the base's offset", Translation(5, 0, 0), Scale(2), {1, 0, 0}, {12, 0, 0}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    RenderModel model;
    model.matrices[2] = tc.base;
    // An earlier placement is replaced, not multiplied onto.
    model.SetTransform(Translation(-9000, 77, 3));
    model.SetTransform(tc.placement);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(model.matrices[1].m[i], tc.placement.m[i]) << i;
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(model.matrices[2].m[i], tc.base.m[i]) << "the base stays " << i;
    float placed[3];
    Place(model.matrices[0], tc.point, placed);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(placed[c], tc.placed[c]) << c;
  }
}

TEST(RenderModelTransform, ThePlacementMayBeTheModelsOwnMatrix) {
  RenderModel model;
  model.matrices[2] = Translation(0, 10, 0);
  model.SetTransform(Translation(512, 0, 0));
  model.SetTransform(model.matrices[1]);  // placed again where it is
  EXPECT_FLOAT_EQ(model.matrices[0].At(3, 0), 512.0f);
  EXPECT_FLOAT_EQ(model.matrices[0].At(3, 1), 10.0f);
  model.SetTransform(model.matrices[0]);  // placed at its own model matrix: the base goes on once more
  EXPECT_FLOAT_EQ(model.matrices[1].At(3, 1), 10.0f);
  EXPECT_FLOAT_EQ(model.matrices[0].At(3, 1), 20.0f);
}

}  // namespace
}  // namespace hlx
