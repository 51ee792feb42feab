// A scene view over one flat grey square of ground on Mesa: the square (1, 1)
// of the world, built by the scene-build job from terrain files and drawn by
// its own render object as the world's squares are, lit by the sun. A test
// gives the camera, may add render objects of its own to the view, and
// reads the frame's colours once the programs it needs are ready.
//
// The fixture owns the ground and the view; a test's own meshes go in its
// TearDown before this one's, as with SceneRendererGlTest.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "render/passes/RenderPassBase.h"
#include "render/textures/RenderTarget.h"
#include "render/views/ViewMatrices.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "renderer/views/SceneView.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/MinimapFlatScenes.h"
#include "tests/renderer/SceneRendererGlTest.h"

namespace hlx::test {

class FlatGroundSceneGlTest : public SceneRendererGlTest {
 protected:
  // The ground square (1, 1) spans 32768 .. 65536 in x and z; its centre.
  static constexpr float kGroundCentre = 49152.0f;

  // The renderer (started with `build`), the ground in a new scene view,
  // and the view transforms and the sun's direct light requested.
  void StartFlatGround(uint64_t build) {
    host.now = 1000;
    StartRenderer(4, build);
    if (HasFatalFailure()) return;
    ground = FlatSquareLevelMesh(kFlatGreyHsl);
    ASSERT_NE(ground, nullptr);
    groundMatrix[12] = 32768.0f;
    groundMatrix[14] = 32768.0f;
    ground->worldMatrix = groundMatrix;
    ground->fade = &fade;
    groundObject = GeometryObjectOf(*ground);
    ASSERT_NE(groundObject, nullptr);
    sceneView = std::make_unique<SceneView>(renderer.get());
    sceneView->renderObjects.AddPersistent(groundObject);
    EffectDefineSet& defines = renderer->effectDefines;
    defines.Enable(kViewTransforms);
    defines.Enable(kSunlightDirectLighting);
  }
  void TearDown() override {
    sceneView.reset();
    ground.reset();
    SceneRendererGlTest::TearDown();
  }

  virtual ViewMatrices Camera() const = 0;
  // Whether every program the frame draws with is ready.
  virtual bool ProgramsReady() const { return groundObject->material.slots[kForwardPassId].Ready(); }

  // Frames until the programs are ready (at least three, at most 30); the
  // colours of the screen's centre and of a point well beside it, an eighth
  // of the width in from the left.
  void DrawFrames(std::vector<uint8_t>& centre, std::vector<uint8_t>& beside) {
    RenderTarget& target = *renderer->forwardTarget;
    const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
    for (int frame = 0; frame < 30; ++frame) {
      context->BeginFrame();
      SceneView::Render(*sceneView, &target, nullptr, 100 + frame, -1, renderer->effectDefines, Camera(), full, 0);
      glFinish();
      glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.load());
      centre = ReadPixel(static_cast<int>(target.width / 2), static_cast<int>(target.height / 2));
      beside = ReadPixel(static_cast<int>(target.width / 8), static_cast<int>(target.height / 2));
      context->cache.BindFramebuffer(nullptr);
      context->EndFrame();
      if (ProgramsReady() && frame >= 2) break;
    }
  }

  // The whole forward target as floats, as the last frame left it.
  std::vector<float> ForwardImage() {
    RenderTarget& target = *renderer->forwardTarget;
    std::vector<float> image(static_cast<size_t>(target.width) * target.height * 4, -1.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.load());
    glReadPixels(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height), GL_RGBA, GL_FLOAT,
                 image.data());
    context->cache.BindFramebuffer(nullptr);
    return image;
  }

  std::unique_ptr<MapSquareLevelMesh> ground;
  SceneGeometryObject* groundObject = nullptr;
  std::unique_ptr<SceneView> sceneView;
  float groundMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float fade = 0.0f;
};

}  // namespace hlx::test
