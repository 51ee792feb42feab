// Particle batch sets drawn on Mesa: a set of the scene renderer's particle
// context submits into a view's draw lists, its forward-pass record draws
// camera-facing quads with the particle program, and the pixels are read
// back from the window.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/RenderObjectList.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/SceneRendererGlTest.h"

namespace hlx::test {
namespace {

class ParticleDrawTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    host.windowed = false;
    StartRenderer();
    if (HasFatalFailure()) return;
    system.particleTypes.push_back(ParticleType{});
    system.effectorTypes.push_back(EffectorType{});
    renderer->particleContext.system = &system;
  }
  void TearDown() override {
    handles.clear();
    SceneRendererGlTest::TearDown();
  }

  // One set with the given particles in one emitter.
  ParticleBatchSet& MakeSet(const std::vector<Particle>& particles) {
    ModelAnchor anchor;
    anchor.kind = 1;
    const int64_t index = renderer->AcquireBatchSet(handles, anchor);
    EXPECT_GE(index, 0);
    ParticleBatchSet& set = *handles[static_cast<size_t>(index)].get();
    set.emitters.emplace_back();
    set.emitters.back().type = &system.particleTypes[0];
    set.emitters.back().particles = particles;
    set.changed = 1;
    for (const Particle& p : particles) {
      set.bounds.ExtendPoint({p.position[0] - p.size, p.position[1] - p.size, p.position[2] - p.size});
      set.bounds.ExtendPoint({p.position[0] + p.size, p.position[1] + p.size, p.position[2] + p.size});
    }
    return set;
  }

  static Particle At(float x, float y, float z, float size, uint32_t rgba) {
    Particle p;
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.size = size;
    p.colour = rgba;
    return p;
  }

  // Submits every live set for a view with the forward pass and draws its
  // sub-list 2 into the window; the window's pixels.
  // `between` runs after the view's submission and before its draw, as
  // the views a frame draws in between do.
  std::vector<uint8_t> DrawForward(uint32_t* drawn = nullptr, const std::function<void()>& between = {}) {
    EffectDefineSet& defines = renderer->effectDefines;
    defines.Enable(kViewTransforms);
    // Identity camera: x and y map 32 units to the window's half, view
    // depth 100 to the far plane.
    Matrix projection = Matrix::kIdentity;
    projection.m[0] = 1.0f / 32.0f;
    projection.m[5] = 1.0f / 32.0f;
    projection.m[10] = -0.01f;
    auto* transforms = defines.BlockAs<ViewTransformsBlock>(kViewTransforms);
    EXPECT_NE(transforms, nullptr);
    const float camera[3] = {0, 0, 0};
    if (transforms != nullptr) transforms->Write(camera, Matrix::kIdentity, projection, projection);

    RenderView view;
    RenderView::Reset(view);
    view.passes.push_back(ViewPass{kParticleForwardPass});
    view.passMask = 1u << kParticleForwardPass;
    DrawQueueTable lists;
    SubmitParticleSets(renderer->particleContext, lists, view, &defines);
    if (between) between();

    EXPECT_TRUE(context->BeginFrame());
    context->cache.BindFramebuffer(nullptr);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PipelineState descriptor;
    const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    descriptor.GetOutput().SetViewports(&full, 1);
    QueueDrawArguments arguments;
    arguments.pipelineState = &descriptor;
    arguments.passKind = kParticleForwardPass;
    lists.SortQueue(kParticleForwardPass, kParticleSubList);
    DrawQueue& queue = lists.Queue(kParticleForwardPass, kParticleSubList);
    for (DrawQueueEntry& entry : queue.entries) entry.record->Draw(arguments);
    if (drawn != nullptr) *drawn = static_cast<uint32_t>(queue.Size());
    descriptor.Release();
    glFinish();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    context->EndFrame();
    context->BindDefaultVertexArray();
    lists.ReleaseAll();
    return pixels;
  }

  static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) {
    return &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
  }

  ParticleSystem system;
  std::vector<BatchSetHandle> handles;
};

TEST_F(ParticleDrawTest, ForwardRecordDrawsCameraFacingQuadsInTheirColours) {
  // Red on the left, green on the right, both 6 units around their centre.
  ParticleBatchSet& set =
      MakeSet({At(-16, 0, -10, 6, 0xFF0000FFu), At(16, 0, -20, 6, 0x00FF00FFu), At(0, 16, -5, 1.0f, 0xFFFFFFFFu)});
  uint32_t drawn = 0;
  const std::vector<uint8_t> pixels = DrawForward(&drawn);
  ASSERT_EQ(drawn, 1u);
  ASSERT_TRUE(set.material.slots[kParticleForwardPass].Ready());
  const uint8_t* left = Pixel(pixels, 16, 32);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[1], 40);
  const uint8_t* right = Pixel(pixels, 48, 32);
  EXPECT_LT(right[0], 40);
  EXPECT_GT(right[1], 200);
  // Outside the quads, and where the particle of size 1 would be, the clear colour stays.
  for (const auto& xy : {std::pair{32, 32}, std::pair{16, 45}, std::pair{32, 48}, std::pair{2, 2}}) {
    const uint8_t* p = Pixel(pixels, xy.first, xy.second);
    EXPECT_LT(p[0], 20) << xy.first << "," << xy.second;
    EXPECT_LT(p[1], 20) << xy.first << "," << xy.second;
    EXPECT_NEAR(p[2], 64, 2) << xy.first << "," << xy.second;
  }
  // The quad spans its size on each side of the centre: 6 units = 6 pixels.
  EXPECT_GT(Pixel(pixels, 11, 32)[0], 200);
  EXPECT_LT(Pixel(pixels, 8, 32)[0], 20);
}

TEST_F(ParticleDrawTest, NearerParticlesOfOneSetDrawOverFartherOnes) {
  // Two overlapping particles with blending off: the one drawn last covers
  // the other, and submission orders far to near.
  MakeSet({At(0, 0, -10, 8, 0xFF0000FFu), At(0, 0, -60, 8, 0x0000FFFFu)});
  const std::vector<uint8_t> pixels = DrawForward();
  const uint8_t* centre = Pixel(pixels, 32, 32);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[2], 40);
}

TEST_F(ParticleDrawTest, AViewSubmittedBetweenLeavesTheDrawnViewsOrder) {
  // A mirrored camera (the water's reflection) submits the set after the
  // forward view and sees the two particles the other way round; the
  // forward view's draw still puts its nearer particle over the farther.
  ParticleBatchSet& set = MakeSet({At(0, 0, -10, 8, 0xFF0000FFu), At(0, 0, -60, 8, 0x0000FFFFu)});
  auto mirrored = [&] {
    RenderView other;
    RenderView::Reset(other);
    other.viewMatrix.m[10] = -1.0f;
    other.viewMatrix.m[14] = -100.0f;
    other.passes.push_back(ViewPass{kParticleReflectionPass});
    other.passMask = 1u << kParticleReflectionPass;
    DrawQueueTable otherLists;
    set.Submit(otherLists, other, &renderer->effectDefines);
    EXPECT_EQ(otherLists.Queue(kParticleReflectionPass, kParticleSubList).Size(), 1u);
    EXPECT_FLOAT_EQ(set.emitters[0].particles.back().position[2], -60.0f) << "ordered for the mirrored camera";
    otherLists.ReleaseAll();
  };
  const std::vector<uint8_t> pixels = DrawForward(nullptr, mirrored);
  const uint8_t* centre = Pixel(pixels, 32, 32);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[2], 40);
  EXPECT_FLOAT_EQ(set.emitters[0].particles.back().position[2], -10.0f) << "ordered for the drawn view again";
}

TEST_F(ParticleDrawTest, SmallParticlesOnlyIssueNoDraw) {
  MakeSet({At(0, 0, -10, 1.0f, 0xFF0000FFu), At(5, 0, -10, 0.5f, 0xFF0000FFu)});
  const uint64_t before = renderer->particleGeometry->drawCount;
  const std::vector<uint8_t> pixels = DrawForward();
  EXPECT_EQ(renderer->particleGeometry->drawCount, before);
  EXPECT_LT(Pixel(pixels, 32, 32)[0], 20);
}

TEST_F(ParticleDrawTest, TheMainViewsSubmissionFilesTheLiveSetsForTheForwardPass) {
  MakeSet({At(0, 0, -10, 8, 0xFF0000FFu)});
  renderer->effectDefines.Enable(kViewTransforms);
  RenderView view;
  RenderView::Reset(view);
  DrawQueueTable lists;
  RenderObjectList objects;
  SubmitMainView(objects, lists, *renderer, view, renderer->effectDefines, nullptr, false);
  EXPECT_EQ(lists.Queue(kParticleForwardPass, kParticleSubList).Size(), 1u);
  EXPECT_TRUE(view.passes.empty()) << "the view's own pass list is restored";
  lists.ReleaseAll();
}

}  // namespace
}  // namespace hlx::test
