// The occlusion depth, object highlight, reflection and caustics passes on
// Mesa, each drawing real meshes through its Prepare, Begin and Execute and
// read back pixel by pixel: the occlusion depth of two overlapping quads and
// its read-back occlusion image against a CPU reference, the softened
// outline of a highlighted mesh half hidden behind the scene's depth, the
// mirrored image of a mesh above a water plane, and the caustics target
// filled in list order. (The read-back of the occlusion image needs the
// renderer's depth copy: see secondary_views_gl_test.)
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/GpuCapabilities.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/ReflectionPass.h"
#include "render/shaders/SharedProgramCache.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/ScenePassTestSupport.h"
#include "tests/renderer/SceneRendererGlTest.h"

namespace hlx::test {
namespace {

// The passes here are made by the tests themselves: no scene renderer.
class SecondaryPassesGlTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    meshes = std::make_unique<FlatMeshes>();
    meshes->buffers.reserve(16);
    ASSERT_TRUE(meshes->Build());
  }
  void TearDown() override {
    meshes.reset();
    SceneRendererGlTest::TearDown();
  }

  // A target of w x h with an RGBA8 colour texture and a depth texture.
  static std::shared_ptr<RenderTarget> SceneTarget(int32_t w, int32_t h, int depthBits = 24) {
    std::shared_ptr<RenderTarget> target = MakeSharedFramebuffer();
    EXPECT_TRUE(RenderTarget::CreateRenderTarget(*target, w, h, kRgba8, 0, 0, depthBits, RenderTargetFlags::kDiscardContents));
    return target;
  }
  static std::vector<uint8_t> ReadColour(RenderTarget& target, int32_t w, int32_t h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }
  static const uint8_t* At(const std::vector<uint8_t>& pixels, int32_t w, int x, int y) {
    return &pixels[(static_cast<size_t>(y) * w + x) * 4];
  }
  static RenderView FullView(RenderTarget* target, int32_t w, int32_t h) {
    RenderView view;
    RenderView::Reset(view);
    view.target = target;
    view.viewports.push_back(Viewport{0, 0, w, h, 0.0f, 1.0f});
    return view;
  }
  void RunPass(RenderPassBase& pass, RenderView& view, DrawQueueTable& table) {
    pass.Prepare(nullptr, nullptr, view, table);
    PipelineState state;
    pass.Begin(state, context, nullptr, view, table);
    pass.Execute(nullptr, state, nullptr, view, table);
    pass.End(state, context, nullptr, table);
    pass.AfterDraw(table);
  }

  std::unique_ptr<FlatMeshes> meshes;
};

const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const float kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
const float kOrange[4] = {1.0f, 0.5f, 0.0f, 1.0f};

// Depth in the window of a point at clip z with the identity camera.
float WindowDepth(float z) { return (z + 1.0f) * 0.5f; }

TEST_F(SecondaryPassesGlTest, OcclusionDepthOfASmallSceneMatchesTheCpuReference) {
  GlobalRTManager manager;
  OcclusionDepthPass pass(&manager);
  pass.depthMode = 1;
  pass.depthTargetSize = {64, 48};
  // A wall over the left half, a nearer box in the middle.
  const size_t wall = meshes->AddQuad(-1.0f, -1.0f, 0.0f, 1.0f, -0.5f);
  const size_t box = meshes->AddQuad(-0.5f, -0.5f, 0.5f, 0.5f, -0.8f);
  DrawQueueTable table;
  uint32_t stamps[2][9] = {};
  uint32_t flags[2] = {0, 0};
  gSceneFrameNumber = 100;
  table.Push(1, new MeshRecord(*meshes, wall, kRed), nullptr, &flags[0], 0, 8, stamps[0]);
  table.Push(2, new MeshRecord(*meshes, box, kRed), nullptr, &flags[1], 0, 8, stamps[1]);
  RenderView view = FullView(nullptr, 64, 64);
  view.preparePasses = 1;
  RunPass(pass, view, table);
  ASSERT_TRUE(pass.occlusionDepth) << "mode 1 makes its own depth target";
  EXPECT_EQ(manager.Entries().front().name, "OcclusionDepth");
  EXPECT_EQ(stamps[0][8], 130u) << "without a read-back every queued owner counts as visible 30 frames on";
  EXPECT_EQ(flags[1] & kDrawExecutedFlag, kDrawExecutedFlag);

  std::vector<float> depth(64 * 48);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pass.occlusionDepth->framebuffer);
  glReadPixels(0, 0, 64, 48, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  auto reference = [](float x, float y) {
    float d = 1.0f;
    if (x < 0.0f) d = std::min(d, WindowDepth(-0.5f));
    if (x > -0.5f && x < 0.5f && y > -0.5f && y < 0.5f) d = std::min(d, WindowDepth(-0.8f));
    return d;
  };
  int mismatches = 0;
  for (int py = 0; py < 48; ++py) {
    for (int px = 0; px < 64; ++px) {
      const float x = (px + 0.5f) / 64.0f * 2.0f - 1.0f;
      const float y = (py + 0.5f) / 48.0f * 2.0f - 1.0f;
      mismatches += std::fabs(depth[py * 64 + px] - reference(x, y)) > 1e-3f;
    }
  }
  EXPECT_EQ(mismatches, 0);

}

TEST_F(SecondaryPassesGlTest, ModeZeroDrawsNothingButKeepsTheStamps) {
  GlobalRTManager manager;
  OcclusionDepthPass pass(&manager);
  const size_t wall = meshes->AddQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
  DrawQueueTable table;
  uint32_t stamps[9] = {};
  uint32_t flags = 0;
  gSceneFrameNumber = 7;
  table.Push(1, new MeshRecord(*meshes, wall, kRed), nullptr, &flags, 0, 8, stamps);
  RenderView view = FullView(nullptr, 64, 64);
  view.preparePasses = 1;
  RunPass(pass, view, table);
  EXPECT_FALSE(pass.occlusionDepth);
  EXPECT_EQ(flags, 0u) << "nothing drawn in mode 0";
  EXPECT_EQ(stamps[8], 37u);
}

TEST_F(SecondaryPassesGlTest, HighlightedMeshLeavesASoftOutlineOnlyWhereTheSceneDepthLetsItThrough) {
  GlobalRTManager manager;
  ObjectHighlightPass pass(&manager);
  std::shared_ptr<RenderTarget> scene = SceneTarget(64, 64);
  ASSERT_NE(scene->depthTexture, nullptr);
  // The lit scene's depth: a wall over the left half, nearer than the mesh.
  context->ClearDepthStencil(scene.get(), 2, 1.0f, 0);
  {
    const size_t wall = meshes->AddQuad(-1.0f, -1.0f, 0.0f, 1.0f, -0.5f);
    PipelineState state;
    state.GetOutput().framebuffer = scene.get();
    const Viewport full{0, 0, 64, 64, 0.0f, 1.0f};
    state.GetOutput().SetViewports(&full, 1);
    SetPassPresets(state, 0, 3, 0);
    meshes->Draw(state, wall, Matrix::kIdentity, kRed);
  }
  pass.sourceTarget = scene;
  // An NPC-like mesh straddling the wall's edge, outlined and silhouetted.
  const size_t npc = meshes->AddQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
  DrawQueueTable table;
  table.Push(1, new MeshRecord(*meshes, npc, kOrange), nullptr, nullptr, 7, 7);
  table.Push(1, new MeshRecord(*meshes, npc, kGreen), nullptr, nullptr, 8, 7);
  RenderView view = FullView(scene.get(), 64, 64);
  RunPass(pass, view, table);
  ASSERT_TRUE(pass.TargetsReady());
  EXPECT_EQ(pass.unresolvedTarget, pass.outlineTarget) << "a single-sample scene shares its depth directly";
  EXPECT_EQ(TargetDepth(pass.outlineTarget.get()), scene->depthTexture);
  EXPECT_EQ(TargetDepth(pass.silhouetteTarget.get()), scene->depthTexture);
  EXPECT_EQ(pass.blurOn, 1);
  ASSERT_TRUE(pass.blurProgram);
  EXPECT_EQ(pass.blurProgram->State(), ShaderProgram::kLinked) << pass.blurProgram->infoLog;

  const std::vector<uint8_t> outline = ReadColour(*pass.outlineTarget, 64, 64);
  // Inside the visible half the outline is the mesh's colour.
  EXPECT_GE(At(outline, 64, 40, 32)[0], 250);
  EXPECT_NEAR(At(outline, 64, 40, 32)[1], 128, 3);
  // Behind the wall nothing passes the depth test, and the blur does not
  // carry the colour across the depth edge.
  EXPECT_EQ(At(outline, 64, 24, 32)[0], 0);
  // Beyond the mesh's right edge (pixel 47) the blur softens the outline.
  EXPECT_GT(At(outline, 64, 49, 32)[0], 10);
  EXPECT_LT(At(outline, 64, 49, 32)[0], 128);
  EXPECT_EQ(At(outline, 64, 60, 32)[0], 0);
  // The silhouette ignores the scene's depth.
  const std::vector<uint8_t> silhouette = ReadColour(*pass.silhouetteTarget, 64, 64);
  EXPECT_EQ(At(silhouette, 64, 24, 32)[1], 255);
  EXPECT_EQ(At(silhouette, 64, 40, 32)[1], 255);
  EXPECT_EQ(At(silhouette, 64, 60, 32)[1], 0);

  // Without the blur the outline keeps a hard edge.
  pass.blurOn = 0;
  RunPass(pass, view, table);
  EXPECT_FALSE(pass.blurFramebuffers[0]);
  const std::vector<uint8_t> hard = ReadColour(*pass.outlineTarget, 64, 64);
  EXPECT_EQ(At(hard, 64, 49, 32)[0], 0);
  EXPECT_EQ(At(hard, 64, 46, 32)[0], 255);

  // A new scene size makes the targets again; no source turns the pass off.
  std::shared_ptr<RenderTarget> larger = SceneTarget(96, 80);
  pass.sourceTarget = larger;
  RunPass(pass, view, table);
  ASSERT_TRUE(pass.TargetsReady());
  EXPECT_EQ(TargetColour(pass.outlineTarget.get())->desc.width, 96);
  pass.sourceTarget.reset();
  RunPass(pass, view, table);
  EXPECT_EQ(pass.highlightOn, 0);
  EXPECT_FALSE(pass.outlineTarget);
}

TEST_F(SecondaryPassesGlTest, AMultisampledSceneDepthIsCopiedIntoTheOutlineTargetsOwnDepth) {
  if (!device->capabilities.hasMultisampleTextures) GTEST_SKIP() << "no multisample textures";
  GlobalRTManager manager;
  TextureDesc colour;
  colour.width = colour.height = 64;
  colour.format = kRgba8;
  colour.samples = 4;
  TextureDesc depth = colour;
  depth.format = 15;  // 24-bit depth
  std::shared_ptr<RenderTarget> scene = manager.CreateNamedRenderTarget("Scene", 0x0DE1, &colour, 1, depth, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(scene);
  ASSERT_EQ(TargetDepth(scene.get())->desc.samples, 4);
  context->ClearDepthStencil(scene.get(), 2, 1.0f, 0);
  {
    const size_t wall = meshes->AddQuad(-1.0f, -1.0f, 0.0f, 1.0f, -0.5f);
    PipelineState state;
    state.GetOutput().framebuffer = scene.get();
    const Viewport full{0, 0, 64, 64, 0.0f, 1.0f};
    state.GetOutput().SetViewports(&full, 1);
    SetPassPresets(state, 0, 3, 0);
    meshes->Draw(state, wall, Matrix::kIdentity, kRed);
  }
  ObjectHighlightPass pass(&manager);
  pass.sourceTarget = scene;
  pass.blurOn = 0;
  const size_t npc = meshes->AddQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
  DrawQueueTable table;
  table.Push(1, new MeshRecord(*meshes, npc, kOrange), nullptr, nullptr, 7, 7);
  RenderView view = FullView(scene.get(), 64, 64);
  RunPass(pass, view, table);
  ASSERT_TRUE(pass.TargetsReady());
  ASSERT_NE(pass.unresolvedTarget, pass.outlineTarget) << "three targets for a multisampled source";
  EXPECT_EQ(TargetDepth(pass.unresolvedTarget.get()), TargetDepth(scene.get()));
  GlTexture* outlineDepth = TargetDepth(pass.outlineTarget.get());
  ASSERT_NE(outlineDepth, nullptr);
  EXPECT_EQ(outlineDepth->desc.samples, 1);
  EXPECT_EQ(TargetDepth(pass.silhouetteTarget.get()), outlineDepth);
  const std::vector<uint8_t> outline = ReadColour(*pass.outlineTarget, 64, 64);
  EXPECT_EQ(At(outline, 64, 40, 32)[0], 255) << "in front of the copied far depth";
  EXPECT_EQ(At(outline, 64, 24, 32)[0], 0) << "behind the wall the copied depth hides it";
  pass.ReleaseTargets();
  EXPECT_FALSE(pass.unresolvedTarget);
}

TEST_F(SecondaryPassesGlTest, ADeviceResetGivesTheHighlightTargetsBackAndTheNextPrepareMakesThemAgain) {
  GlobalRTManager manager;
  ObjectHighlightPass pass(&manager);
  ASSERT_TRUE(pass.blurProgram);
  std::shared_ptr<RenderTarget> scene = SceneTarget(32, 32);
  pass.sourceTarget = scene;
  DrawQueueTable table;
  RenderView view = FullView(scene.get(), 32, 32);
  pass.Prepare(nullptr, nullptr, view, table);
  ASSERT_TRUE(pass.TargetsReady());
  pass.OnDeviceReset(0);
  EXPECT_FALSE(pass.outlineTarget);
  EXPECT_FALSE(pass.blurFramebuffers[0]);
  pass.OnDeviceReset(1);
  EXPECT_TRUE(pass.blurProgram) << "the blur program is built again";
  EXPECT_FALSE(pass.outlineTarget) << "targets wait for the next Prepare";
  pass.OnDeviceReset(2);
  pass.Prepare(nullptr, nullptr, view, table);
  EXPECT_TRUE(pass.TargetsReady());
  EXPECT_EQ(pass.highlightOn, 1);
}

uint64_t HighlightDraws() {
  return GlCallCounter::Count(GlFunctionId::DrawArrays) + GlCallCounter::Count(GlFunctionId::DrawElements) +
         GlCallCounter::Count(GlFunctionId::DrawRangeElements);
}

bool AllZero(const std::vector<uint8_t>& pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [](uint8_t value) { return value == 0; });
}

TEST_F(SecondaryPassesGlTest, FramesWithNothingHighlightedClearWhatWasLeftOnceAndThenLeaveTheTargetsAlone) {
  GlobalRTManager manager;
  ObjectHighlightPass pass(&manager);
  std::shared_ptr<RenderTarget> scene = SceneTarget(64, 64);
  context->ClearDepthStencil(scene.get(), 2, 1.0f, 0);
  pass.sourceTarget = scene;
  const size_t npc = meshes->AddQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
  RenderView view = FullView(scene.get(), 64, 64);
  DrawQueueTable highlighted;
  highlighted.Push(1, new MeshRecord(*meshes, npc, kOrange), nullptr, nullptr, 7, 7);
  highlighted.Push(1, new MeshRecord(*meshes, npc, kGreen), nullptr, nullptr, 8, 7);
  RunPass(pass, view, highlighted);
  ASSERT_TRUE(pass.TargetsReady());
  EXPECT_FALSE(pass.targetsHoldNothing);
  EXPECT_GE(At(ReadColour(*pass.outlineTarget, 64, 64), 64, 32, 32)[0], 250);

  // The first frame without a highlight clears both images of the last one.
  DrawQueueTable empty;
  GlCallCounter::Install();
  RunPass(pass, view, empty);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::Clear), 2u) << "outline and silhouette cleared";
  EXPECT_EQ(HighlightDraws(), 0u) << "no outline: no blur";
  GlCallCounter::Uninstall();
  EXPECT_TRUE(pass.targetsHoldNothing);
  EXPECT_TRUE(AllZero(ReadColour(*pass.outlineTarget, 64, 64)));
  EXPECT_TRUE(AllZero(ReadColour(*pass.silhouetteTarget, 64, 64)));

  // Later frames without one leave the cleared images as they are.
  GlCallCounter::Install();
  RunPass(pass, view, empty);
  RunPass(pass, view, empty);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::Clear), 0u);
  EXPECT_EQ(HighlightDraws(), 0u);
  GlCallCounter::Uninstall();
  EXPECT_TRUE(AllZero(ReadColour(*pass.outlineTarget, 64, 64)));

  // A silhouette alone is drawn without the outline's blur.
  DrawQueueTable silhouetteOnly;
  silhouetteOnly.Push(1, new MeshRecord(*meshes, npc, kGreen), nullptr, nullptr, 8, 7);
  GlCallCounter::Install();
  RunPass(pass, view, silhouetteOnly);
  EXPECT_EQ(HighlightDraws(), 1u) << "the silhouette's mesh, no blur passes";
  GlCallCounter::Uninstall();
  EXPECT_FALSE(pass.targetsHoldNothing);
  EXPECT_EQ(At(ReadColour(*pass.silhouetteTarget, 64, 64), 64, 32, 32)[1], 255);
  EXPECT_TRUE(AllZero(ReadColour(*pass.outlineTarget, 64, 64)));

  // A highlight again draws and blurs as before.
  GlCallCounter::Install();
  RunPass(pass, view, highlighted);
  EXPECT_EQ(HighlightDraws(), 4u) << "outline, two blur passes, silhouette";
  GlCallCounter::Uninstall();
  const std::vector<uint8_t> outline = ReadColour(*pass.outlineTarget, 64, 64);
  EXPECT_GE(At(outline, 64, 32, 32)[0], 250);
  EXPECT_GT(At(outline, 64, 49, 32)[0], 10) << "the blur softened the edge";

  // Targets made again (a new scene size) are cleared on their first frame.
  std::shared_ptr<RenderTarget> larger = SceneTarget(96, 80);
  pass.sourceTarget = larger;
  GlCallCounter::Install();
  RunPass(pass, view, empty);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::Clear), 2u);
  GlCallCounter::Uninstall();
  EXPECT_TRUE(pass.targetsHoldNothing);
}

TEST_F(SecondaryPassesGlTest, ReflectionPassDrawsTheMirroredMeshOverTheWaterPlane) {
  GlobalRTManager manager;
  ReflectionPass pass(&manager);
  std::shared_ptr<RenderTarget> reflection = SceneTarget(64, 64);
  // The water plane's record lays down the lower half; the mesh stands
  // above the water (y 0.2 to 0.8), seen through the camera mirrored at y 0.
  const size_t water = meshes->AddQuad(-1.0f, -1.0f, 1.0f, 0.0f, 0.9f);
  const size_t mesh = meshes->AddQuad(-0.5f, 0.2f, 0.5f, 0.8f, 0.0f);
  Matrix mirror = Matrix::kIdentity;
  mirror.m[5] = -1.0f;
  DrawQueueTable table;
  DrawLog log;
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  table.Push(uint64_t{2} << 56, new MeshRecord(*meshes, water, blue, &log, 1), nullptr, nullptr, 3, 5);
  table.Push(0, new MeshRecord(*meshes, water, kRed, &log, 2), nullptr, nullptr, 3, 5);  // no flag: not here
  table.Push(5, new MeshRecord(*meshes, mesh, kOrange, &log, 3, mirror), nullptr, nullptr, 0, 1);
  RenderView view = FullView(reflection.get(), 64, 64);
  view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
  view.clearColour[1] = 0.25f;
  RunPass(pass, view, table);
  EXPECT_EQ(log.drawn, (std::vector<int>{1, 3}));
  const std::vector<uint8_t> image = ReadColour(*reflection, 64, 64);
  // Mirrored: the mesh shows below the water line (y -0.8 to -0.2), over
  // the water plane that an always-passing depth test laid down first.
  EXPECT_EQ(At(image, 64, 32, 16)[0], 255);
  EXPECT_NEAR(At(image, 64, 32, 16)[1], 128, 3);
  EXPECT_EQ(At(image, 64, 4, 16)[2], 255) << "the water plane beside the reflection";
  // Where the unmirrored mesh would be there is only the clear colour.
  EXPECT_EQ(At(image, 64, 32, 48)[0], 0);
  EXPECT_NEAR(At(image, 64, 32, 48)[1], 64, 2);
}

TEST_F(SecondaryPassesGlTest, ClearViewTargetScissorsToAPartialViewportAndFlagsZeroClearNothing) {
  std::shared_ptr<RenderTarget> target = SceneTarget(32, 32);
  RenderView view = FullView(target.get(), 32, 32);
  view.clearFlags = RenderView::kClearColour;
  view.clearColour[0] = 1.0f;
  ClearViewTarget(*context, view);
  view.viewports.clear();
  view.viewports.push_back(Viewport{0, 0, 16, 32, 0.0f, 1.0f});
  view.clearColour[0] = 0.0f;
  view.clearColour[2] = 1.0f;
  ClearViewTarget(*context, view);
  view.clearFlags = 0;
  view.clearColour[1] = 1.0f;
  ClearViewTarget(*context, view);
  const std::vector<uint8_t> image = ReadColour(*target, 32, 32);
  EXPECT_EQ(At(image, 32, 4, 4)[2], 255) << "inside the partial viewport";
  EXPECT_EQ(At(image, 32, 4, 4)[1], 0) << "flags 0 cleared nothing";
  EXPECT_EQ(At(image, 32, 28, 4)[0], 255) << "the scissor kept the rest";
  EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
}

TEST_F(SecondaryPassesGlTest, CausticsPassFillsItsTargetInListOrder) {
  GlobalRTManager manager;
  CausticsPass pass(&manager);
  EXPECT_EQ(pass.enabled, 0);
  std::shared_ptr<RenderTarget> caustics = SceneTarget(32, 32, 0);
  RenderView view = FullView(caustics.get(), 32, 32);
  view.clearFlags = RenderView::kClearColour;
  view.clearColour[2] = 1.0f;
  DrawQueueTable table;
  RunPass(pass, view, table);
  std::vector<uint8_t> image = ReadColour(*caustics, 32, 32);
  EXPECT_EQ(At(image, 32, 16, 16)[2], 255) << "an empty list still clears";

  const size_t whole = meshes->AddQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
  const size_t left = meshes->AddQuad(-1.0f, -1.0f, 0.0f, 1.0f, 0.5f);
  DrawLog log;
  // Keys in the opposite order: the list order decides.
  table.Push(9, new MeshRecord(*meshes, whole, kRed, &log, 1), nullptr, nullptr, 3, 6);
  table.Push(1, new MeshRecord(*meshes, left, kGreen, &log, 2), nullptr, nullptr, 3, 6);
  RunPass(pass, view, table);
  EXPECT_EQ(log.drawn, (std::vector<int>{1, 2}));
  image = ReadColour(*caustics, 32, 32);
  EXPECT_EQ(At(image, 32, 8, 16)[1], 255) << "the later record on top, without depth test";
  EXPECT_EQ(At(image, 32, 24, 16)[0], 255);
  EXPECT_EQ(At(image, 32, 24, 16)[2], 0) << "every pixel filled";
}

}  // namespace
}  // namespace hlx::test
