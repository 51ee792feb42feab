/*
 * Checks the occlusion culler by arithmetic that can be followed by hand. A scene joins a culler,
 * a small depth image and a camera, and a test changes their fields between calls to IsVisible.
 * Larger depths are nearer, so a box is hidden when its nearest depth is below what it is compared
 * with: the stored pixels it covers, or the threshold when it is off the image or covers all of
 * it. The counters tell whether an answer came early or from projecting the box. The last test
 * needs a GL context and covers the debug texture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/culling/OcclusionCuller.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Identity view-projection: clip = world, w = 1; an 8 x 8 image.
struct CullerScene {
  CullerScene() : buffer(8, 8) {
    std::fill(buffer.depth.begin(), buffer.depth.end(), 0.9f);
    // The culler reads this buffer through a pointer, so a depth written by a test counts in the
    // next IsVisible call.
    culler.depthBuffer = &buffer;
    culler.width = 8;
    culler.height = 8;
    for (int a = 0; a < 3; ++a) {
      // Keeps the viewer region away from the boxes around the origin, which would otherwise be
      // answered as visible before any projection.
      culler.nearMin[a] = 100.0f;
      culler.nearMax[a] = 101.0f;
    }
    culler.depthThreshold = 0.45f;
  }
  OcclusionBox Box(float cx, float cy, float cz, float hx, float hy, float hz) const {
    OcclusionBox box;
    box.centre[0] = cx;
    box.centre[1] = cy;
    box.centre[2] = cz;
    box.halfExtents[0] = hx;
    box.halfExtents[1] = hy;
    box.halfExtents[2] = hz;
    return box;
  }
  OcclusionDepthBuffer buffer;
  OcclusionCuller culler;
  OcclusionCamera camera;
};

TEST(OcclusionCuller, EarlyAnswers) {
  CullerScene scene;
  // Enclosing the viewer region: visible without projection.
  EXPECT_TRUE(scene.culler.IsVisible(scene.Box(100.5f, 100.5f, 100.5f, 2, 2, 2), scene.camera, 1.0f));
  EXPECT_EQ(scene.culler.rasterised.load(), 0);
  // A corner behind the near plane.
  EXPECT_TRUE(scene.culler.IsVisible(scene.Box(0, 0, -1.5f, 0.1f, 0.1f, 1.0f), scene.camera, 1.0f));
  EXPECT_EQ(scene.culler.rasterised.load(), 0);
  // Not-a-number bounds are not ordered: visible.
  EXPECT_TRUE(scene.culler.IsVisible(scene.Box(NAN, 0, 0, 1, 1, 1), scene.camera, 1.0f));
  EXPECT_EQ(scene.culler.tested.load(), 3);
}

TEST(OcclusionCuller, OffImageBoxesFollowTheThreshold) {
  CullerScene scene;
  // Left of the image, nearest depth (1 - 0) / 2 = 0.5.
  const OcclusionBox left = scene.Box(-3.0f, 0.0f, 0.1f, 0.5f, 0.5f, 0.1f);
  // 0.5 is nearer than the threshold 0.45, so the box shows; at 0.6 the same box is hidden.
  EXPECT_TRUE(scene.culler.IsVisible(left, scene.camera, 1.0f));
  scene.culler.depthThreshold = 0.6f;
  EXPECT_FALSE(scene.culler.IsVisible(left, scene.camera, 1.0f));
  // Covering the whole image.
  const OcclusionBox whole = scene.Box(0.0f, 0.0f, 0.5f, 3.0f, 3.0f, 0.1f);
  // The box starts at z 0.4, so its nearest depth is (1 - 0.4) / 2 = 0.3: behind 0.6, in front of
  // 0.1.
  EXPECT_FALSE(scene.culler.IsVisible(whole, scene.camera, 1.0f));
  scene.culler.depthThreshold = 0.1f;
  EXPECT_TRUE(scene.culler.IsVisible(whole, scene.camera, 1.0f));
}

TEST(OcclusionCuller, PixelScanOfASmallRectangle) {
  CullerScene scene;
  // Projects onto columns 2..4 and rows 3..4; nearest depth (1 - 0.2) / 2 = 0.4.
  const OcclusionBox box = scene.Box(-0.15f, 0.025f, 0.3f, 0.3f, 0.175f, 0.1f);
  EXPECT_FALSE(scene.culler.IsVisible(box, scene.camera, 1.0f));
  // Pixels are stored row by row, at row * 8 + column. This is row 5, and the next write is column
  // 5, each one step past the rectangle, so a scan that runs too far would find 0.3 and answer
  // visible.
  scene.buffer.depth[5 * 8 + 4] = 0.3f;  // outside the rectangle
  scene.buffer.depth[3 * 8 + 5] = 0.3f;
  EXPECT_FALSE(scene.culler.IsVisible(box, scene.camera, 1.0f));
  // The last column and row of the rectangle: one pixel farther than 0.4 is enough to make the box
  // visible.
  scene.buffer.depth[4 * 8 + 4] = 0.39f;
  EXPECT_TRUE(scene.culler.IsVisible(box, scene.camera, 1.0f));
  EXPECT_EQ(scene.culler.rasterised.load(), 3);
  EXPECT_EQ(scene.culler.visible.load(), 1);
}

TEST(OcclusionCuller, ThinBoxesAreEnlarged) {
  CullerScene scene;
  // The region starts at x = 0.4, out of reach of a half extent of 0.1 but within reach of the
  // enlarged 0.5.
  scene.culler.nearMin[0] = 0.4f;
  scene.culler.nearMax[0] = 0.45f;
  for (int a = 1; a < 3; ++a) {
    scene.culler.nearMin[a] = -1.0f;
    scene.culler.nearMax[a] = 1.0f;
  }
  scene.camera.minHalfExtent = 0.5f;
  scene.camera.enlargementLimit = 1.0f;
  // (0.1, 5, 5) is tested as (0.5, 5, 5): it reaches the viewer region.
  EXPECT_TRUE(scene.culler.IsVisible(scene.Box(0, 0, 0.5f, 0.1f, 5, 5), scene.camera, 1.0f));
  EXPECT_EQ(scene.culler.rasterised.load(), 0);
  // Without a minimum the box keeps its 0.1 and misses the region, so it goes on to be projected
  // and the counter moves.
  scene.camera.minHalfExtent = 0.0f;
  scene.culler.IsVisible(scene.Box(0, 0, 0.5f, 0.1f, 0.2f, 0.2f), scene.camera, 1.0f);
  EXPECT_EQ(scene.culler.rasterised.load(), 1);
  // The predicates.
  EXPECT_TRUE(scene.culler.TestRenderObject(4, 0, 0, scene.Box(0, 0, -5, 1, 1, 1), scene.camera));
  EXPECT_TRUE(scene.culler.TestRenderObject(0, 10, 5, scene.Box(0, 0, 0.5f, 0.1f, 0.1f, 0.1f), scene.camera));
  auto scaled = scene.culler.TestScaled(1.0f);
  EXPECT_EQ(scaled(scene.Box(-3.0f, 0.0f, 0.1f, 0.5f, 0.5f, 0.1f), scene.camera), true);
}

class OcclusionDebugViewTest : public test::GlTest {};

TEST_F(OcclusionDebugViewTest, UploadsTheSquareRootTimesFour) {
  ReadyMainContext();
  OcclusionDepthBuffer buffer(4, 2);
  ASSERT_TRUE(buffer.debugTexture.Allocate2D(4, 2, OcclusionDepthBuffer::kDebugFormat, 1));
  // The square root of 0.01 * i * i is 0.1 * i, and four times that is the 0.4 * i expected below.
  for (size_t i = 0; i < buffer.depth.size(); ++i) buffer.depth[i] = 0.01f * static_cast<float>(i * i);
  gOcclusionAsyncReadback = true;
  buffer.UploadDebugView();
  gOcclusionAsyncReadback = false;
  // Starts at -1, which no expected value equals, so a texel that is not read back fails the
  // comparison.
  std::vector<float> pixels(8, -1.0f);
  glBindTexture(GL_TEXTURE_2D, buffer.debugTexture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, pixels.data());
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(pixels[i], 0.4f * static_cast<float>(i), 1e-5f) << i;
  // The holder releases its buffer's texture and its own.
  auto holder = std::make_unique<OcclusionDepthHolder>();
  holder->buffer = std::make_unique<OcclusionDepthBuffer>(2, 2);
  ASSERT_TRUE(holder->buffer->debugTexture.Allocate2D(2, 2, OcclusionDepthBuffer::kDebugFormat, 1));
  ASSERT_TRUE(holder->debugTexture.Allocate2D(2, 2, OcclusionDepthBuffer::kDebugFormat, 1));
  // The names are copied first because the reset destroys the objects that hold them.
  const GLuint names[2] = {holder->buffer->debugTexture.name, holder->debugTexture.name};
  holder.reset();
  glFinish();
  EXPECT_FALSE(glIsTexture(names[0]));
  EXPECT_FALSE(glIsTexture(names[1]));
}

}  // namespace
}  // namespace hlx
