// The scene view: the forward-or-deferred decision (a table), the main view
// it builds for full and cheap views, and a call without a renderer or
// target that still writes the camera history and its visibility class.
#include <gtest/gtest.h>

#include "core/math/Matrix.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/views/SceneView.h"

namespace hlx {
namespace {

TEST(SceneView, DeferredOnlyWhenEveryInputHolds) {
  struct Case {
    DeferredInputs inputs;
    bool deferred;
  };
  // The all-true row is the one case that draws deferred. The five rows after it clear one input
  // apiece, and between them they cover all five, so a failing row points straight at the input
  // that was ignored.
  const Case cases[] = {
      {{true, true, true, true, true}, true},
      {{true, false, true, true, true}, false},  // no target: forward even with SSAO
      {{true, true, true, false, true}, false},  // a target of another size than the G-buffer
      {{true, true, false, true, true}, false},
      {{false, true, true, true, true}, false},
      {{true, true, true, true, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawsDeferred(c.inputs), c.deferred);
}

TEST(SceneView, MainViewOfFullAndCheapViews) {
  ViewMatrices camera;
  camera.SetIdentity();
  camera.position[0] = 5.0f;
  Viewport rect;
  rect.x = 10;
  rect.y = 20;
  rect.width = 640;
  rect.height = 480;
  // Set to something other than 1 on purpose: the built view must report a far value of 1.0, which
  // shows that the builder replaces the caller's depth range while it keeps the width of 640.
  rect.farValue = 0.5f;
  RenderView view;
  SceneView::BuildMainView(view, camera, rect, 0);
  EXPECT_EQ(view.preparePasses, 1);
  ASSERT_EQ(view.viewports.size(), 1u);
  EXPECT_EQ(view.viewports[0].width, 640);
  EXPECT_EQ(view.viewports[0].farValue, 1.0f);
  EXPECT_EQ(view.minObjectExtent, 100.0f);
  EXPECT_EQ(view.objectExtentLimit, 200.0f);
  EXPECT_EQ(view.stippleClipNear[1], 50.0f);
  EXPECT_EQ(view.stippleClipFar[0], 1750.0f);
  EXPECT_EQ(view.stippleClipFar[1], 1250.0f);
  EXPECT_EQ(view.cameraPosition[0], 5.0f);
  // The same view object is built a second time below, so it is released first and nothing from
  // the full view carries over into the cheap one.
  RenderView::Release(view);
  SceneView::BuildMainView(view, camera, rect, SceneView::kCheapView);
  EXPECT_EQ(view.preparePasses, 0) << "a cheap view does no occlusion work";
  RenderView::Release(view);
  // A negative class falls back to 1, while 8 comes back unchanged.
  EXPECT_EQ(SceneView::VisibilityClass(-1), 1);
  EXPECT_EQ(SceneView::VisibilityClass(8), 8);
}

TEST(SceneView, RenderWithoutTargetDrawsForwardAndKeepsHistory) {
  SceneView sceneView(nullptr);
  EffectDefineSet defines;
  ViewMatrices camera;
  Matrix view;
  // A view matrix moves the world opposite to the camera. With no rotation, a translation of -100
  // therefore puts the camera at +100, the position expected in the history below.
  view.m[12] = -100.0f;  // camera at x = 100
  ViewMatrices::FromViewProjection(camera, view, Matrix::kIdentity);
  Viewport rect;
  rect.width = 320;
  rect.height = 200;
  SceneView::Render(sceneView, nullptr, nullptr, 7, 8, defines, camera, rect, 0);
  EXPECT_FALSE(sceneView.lastDeferred);
  EXPECT_EQ(sceneView.lastVisibilityClass, 8);
  EXPECT_FLOAT_EQ(sceneView.previousCamera.position[0], 100.0f);
  // The projection is the identity, so the view-projection is a pure translation by -100 and its
  // inverse translates by +100.
  EXPECT_FLOAT_EQ(sceneView.previousInverseViewProjection.m[12], 100.0f) << "the inverse of the view-projection";
  EXPECT_FALSE(defines.IsRequested(75)) << "a single-sampled (absent) target leaves MSAA off";
}

}  // namespace
}  // namespace hlx

#include "render/passes/RenderPassBase.h"

namespace hlx {
namespace {

TEST(SceneView, CausticsCameraLooksDownOnTheWaterAhead) {
  ViewMatrices main;
  Matrix view;
  LookAtMatrix(view, Vector3(1000.0f, 300.0f, 2000.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f), 10.0f);
  ViewMatrices::FromViewProjection(main, view, Matrix::kIdentity);
  RenderView mainView;
  RenderView::Reset(mainView);
  RenderView::SetCamera(mainView, main);
  // With water at height 150 the eye belongs at 150 + 10000 = 10150, so the main camera's own
  // height of 300 does not enter. Its z is 2000 + 7500 = 9500, since the main camera looks along
  // +z.
  const CausticsCamera caustics = CausticsCamera::Build(mainView, 150);
  EXPECT_NEAR(caustics.eye.x, 1000.0f, 1e-2f);
  EXPECT_NEAR(caustics.eye.y, 10150.0f, 1e-2f);
  EXPECT_NEAR(caustics.eye.z, 9500.0f, 1e-2f) << "7500 units along the forward axis";
  EXPECT_NEAR(caustics.camera.position[1], 10150.0f, 0.1f);
  // Straight down: the water point below the eye is on the view axis.
  const float point[4] = {caustics.eye.x, 150.0f, caustics.eye.z, 1.0f};
  float out[4];
  caustics.lookAt.TransformVector4(point, out);
  // Zero in x and y means the point lies on the view axis, and z is its distance from the eye:
  // 10150 - 150 = 10000.
  EXPECT_NEAR(out[0], 0.0f, 1e-2f);
  EXPECT_NEAR(out[1], 0.0f, 1e-2f);
  EXPECT_NEAR(out[2], 10000.0f, 0.5f);
  RenderView::Release(mainView);
}

TEST(PassNames, CascadeAndReadbackTargetNames) {
  EXPECT_EQ(CascadeOcclusionName(0), "Cascade0Occlusion");
  EXPECT_EQ(CascadeOcclusionName(3), "Cascade3Occlusion");
  // The index is appended to the name as it stands, with no separator.
  EXPECT_EQ(OcclusionTargetName("QueryOcclusion", 1), "QueryOcclusion1");
  EXPECT_EQ(OcclusionTargetName("", 2), "2") << "an empty occlusion name gives the bare number";
}

}  // namespace
}  // namespace hlx
