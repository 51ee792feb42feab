// Render views and view matrices: the pass list and its mask, the reset
// values, look-at and the camera position it gives back, and the clip depths and
// frustum of a perspective camera checked against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "render/passes/RenderPassBase.h"
#include "model/draw/DrawProgram.h"
#include "render/views/ViewMatrices.h"

namespace hlx {
namespace {

class IdPass : public RenderPassBase {
 public:
  explicit IdPass(int32_t id) : RenderPassBase(id) {}
  void Execute(SceneRenderer*, PipelineState&, EffectDefineSet*, RenderView&, DrawQueueTable&) override {}
};

// A GL-style perspective for row vectors: view space looks along +z, clip
// depth -1 at near and +1 at far.
Matrix Perspective(float n, float f) {
  Matrix p;
  for (float& v : p.m) v = 0.0f;
  p.m[0] = 1.0f;
  p.m[5] = 1.0f;
  p.m[10] = (f + n) / (f - n);
  p.m[11] = 1.0f;
  p.m[14] = -2.0f * f * n / (f - n);
  return p;
}

TEST(RenderView, PassMaskFollowsAddAndPop) {
  RenderView view;
  RenderView::Reset(view);
  IdPass forward(3), occlusion(8), far(35);
  RenderView::AddPass(view, &forward);
  RenderView::AddPass(view, &occlusion);
  EXPECT_EQ(view.passMask, 0x108u);
  ASSERT_EQ(view.passes.size(), 2u) << "submission sees the same passes";
  EXPECT_EQ(view.passes[0].kind, 3u);
  EXPECT_EQ(view.passes[1].kind, 8u);
  RenderView::PopPass(view);
  RenderView::PopPass(view);
  EXPECT_EQ(view.passMask, 0u);
  EXPECT_TRUE(view.passList.empty());
  RenderView::PopPass(view);  // empty: nothing
  EXPECT_EQ(view.passMask, 0u);
  RenderView::AddPass(view, &far);
  EXPECT_EQ(view.passMask, 1u << 3) << "id 35 sets bit 3";
  RenderView::PopPass(view);
  // The same pass twice, popped once: one instance left, its bit already clear.
  RenderView::AddPass(view, &forward);
  RenderView::AddPass(view, &forward);
  RenderView::PopPass(view);
  EXPECT_EQ(view.passList.size(), 1u);
  EXPECT_EQ(view.passMask, 0u);
  RenderView::Release(view);
}

TEST(RenderView, NinthPassMovesTheListToTheHeapAndReleaseFreesIt) {
  RenderView view;
  RenderView::Reset(view);
  IdPass passes[9] = {IdPass(0), IdPass(1), IdPass(2), IdPass(3), IdPass(4),
                      IdPass(5), IdPass(6), IdPass(7), IdPass(8)};
  for (int i = 0; i < 8; ++i) RenderView::AddPass(view, &passes[i]);
  EXPECT_FALSE(view.passList.on_heap());
  RenderView::AddPass(view, &passes[8]);
  EXPECT_TRUE(view.passList.on_heap());
  EXPECT_EQ(view.passMask, 0x1FFu);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(view.passList[i]->passId, i);
  RenderView::Release(view);
  EXPECT_FALSE(view.passList.on_heap());
  EXPECT_TRUE(view.passList.empty());
}

TEST(RenderView, ResetValues) {
  RenderView view;
  view.clearFlags = 7;
  view.preparePasses = 1;
  view.stippleClipFar[0] = 1750.0f;
  RenderView::Reset(view);
  EXPECT_EQ(view.target, nullptr);
  EXPECT_EQ(view.clearFlags, 0u);
  EXPECT_EQ(view.clearDepth, 1.0f);
  EXPECT_EQ(view.preparePasses, 0);
  EXPECT_EQ(view.stippleClipNear[0], 0.0f);
  EXPECT_EQ(view.stippleClipNear[1], 0.01f);
  EXPECT_EQ(view.stippleClipFar[0], 0.0f);
  EXPECT_EQ(view.stippleClipFar[1], 0.01f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view.viewProjection.m[i], Matrix::kIdentity.m[i]);
}

TEST(ViewMatrices, LookAtFromEyeGivesTheEyeBack) {
  const Vector3 eye(100.0f, 250.0f, -40.0f);
  Matrix view;
  LookAtMatrix(view, eye, Vector3(400.0f, 0.0f, 300.0f), Vector3(0.0f, 1.0f, 0.0f), 0.0f);
  ViewMatrices matrices;
  ViewMatrices::FromViewProjection(matrices, view, Matrix::kIdentity);
  EXPECT_NEAR(matrices.position[0], 100.0f, 1e-2f);
  EXPECT_NEAR(matrices.position[1], 250.0f, 1e-2f);
  EXPECT_NEAR(matrices.position[2], -40.0f, 1e-2f);
}

TEST(ViewMatrices, LookAtAlongAUnitDirection) {
  // Target (0, 1, 0) with distance 500: looks from eye to eye + (0, 500, 0),
  // so +y of the world is +z of view space. With up (1, 0, 0): s = up x f.
  const Vector3 eye(10.0f, 20.0f, 30.0f);
  Matrix view;
  LookAtMatrix(view, eye, Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), 500.0f);
  // f = (0, 1, 0); s = (1,0,0) x (0,1,0) = (0, 0, 1); u = f x s = (1, 0, 0).
  const float expected[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, -30, -10, -20, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view.m[i], expected[i], 1e-4f) << i;
  // A point 500 units above the eye lands on the view axis at depth 500.
  const float point[4] = {10.0f, 520.0f, 30.0f, 1.0f};
  float out[4];
  view.TransformVector4(point, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-3f);
  EXPECT_NEAR(out[1], 0.0f, 1e-3f);
  EXPECT_NEAR(out[2], 500.0f, 1e-2f);
}

TEST(ViewMatrices, FrustumAndTransformsOfAPerspectiveCamera) {
  const Matrix projection = Perspective(50.0f, 20000.0f);
  Matrix view;
  LookAtMatrix(view, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f), 1000.0f);
  ViewMatrices camera;
  ViewMatrices::FromViewProjection(camera, view, projection);
  // A point on the axis at the near plane maps to clip depth -1, at the far plane to +1.
  for (const float depth : {50.0f, 20000.0f}) {
    const float point[4] = {0.0f, 0.0f, depth, 1.0f};
    float clip[4];
    camera.viewProjection.TransformVector4(point, clip);
    EXPECT_NEAR(clip[2] / clip[3], depth == 50.0f ? -1.0f : 1.0f, 1e-4f) << depth;
  }
  // The frustum of the view: a point ahead inside, one behind outside.
  RenderView rv;
  RenderView::Reset(rv);
  RenderView::SetCamera(rv, camera);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rv.frustum.viewProjection.m[i], camera.viewProjection.m[i]);
  auto inside = [&](float x, float y, float z) {
    for (const Plane& plane : rv.frustum.planes) {
      if (plane.a * x + plane.b * y + plane.c * z + plane.d < 0.0f) return false;
    }
    return true;
  };
  EXPECT_TRUE(inside(0.0f, 0.0f, 500.0f));
  EXPECT_FALSE(inside(0.0f, 0.0f, -500.0f));
  EXPECT_FALSE(inside(0.0f, 0.0f, 30000.0f));
  EXPECT_FALSE(inside(600.0f, 0.0f, 500.0f)) << "outside the 45-degree side plane";
  RenderView::Release(rv);
}

}  // namespace
}  // namespace hlx
