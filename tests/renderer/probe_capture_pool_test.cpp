// The probe capture pool: the unit sphere's geometry, the nine sets it makes
// on Mesa, a hand-made cube (six faces of known colours) drawn into a set's
// strip and read back face by face, the shared depth buffer, and how sets
// are taken and returned, also across a device reset.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/device/DeviceReset.h"
#include "render/gl/RenderContext.h"
#include "render/staging/ReadbackRing.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/ProbeCapturePool.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

TEST(ProbeCaptureSphereTest, CountsPolesAndTriangles) {
  std::vector<float> positions, normals;
  std::vector<uint32_t> indices;
  ProbeCapturePool::BuildSphere(positions, normals, indices);
  ASSERT_EQ(positions.size(), 422u * 3);
  ASSERT_EQ(indices.size(), 2520u);
  EXPECT_EQ(ProbeCapturePool::kVertexCount * ProbeCapturePool::kVertexBytes, 10128);
  EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 3), (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(std::vector<uint32_t>(indices.end() - 3, indices.end()), (std::vector<uint32_t>{421, 391, 392}));
  EXPECT_FLOAT_EQ(positions[1], 1.0f);
  EXPECT_FLOAT_EQ(positions[421 * 3 + 1], -1.0f);
  for (size_t v = 0; v < 422; ++v) {
    const float* p = &positions[v * 3];
    const float* n = &normals[v * 3];
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f) << v;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], p[k], 1e-5f) << v;
  }
  for (uint32_t index : indices) EXPECT_LT(index, 422u);
}

class ProbeCapturePoolTest : public test::GlTest {};

TEST_F(ProbeCapturePoolTest, SetupMakesSphereTargetAndNineSets) {
  ReadyMainContext();
  ProbeCapturePool pool;
  ASSERT_TRUE(pool.Setup());
  EXPECT_EQ(pool.FreeSets(), 9u);
  EXPECT_NE(pool.SphereVertices().name, 0u);
  EXPECT_EQ(pool.SphereVertices().size, 10128u);
  EXPECT_NE(pool.SphereIndices().name, 0u);
  EXPECT_EQ(pool.SphereIndices().indexCount, 2520u);
  ASSERT_NE(pool.CaptureTarget(), nullptr);
  EXPECT_EQ(pool.CaptureTarget()->width, 192);
  EXPECT_EQ(pool.CaptureTarget()->height, 32);
  std::shared_ptr<AmbientProbeCapture> set;
  ASSERT_TRUE(pool.TakeSet(set));
  EXPECT_EQ(set->readback->width, 192);
  EXPECT_EQ(set->readback->height, 32);
  EXPECT_EQ(set->readback->byteSize, 24576);
  // A second setup after a device reset starts over.
  pool.Release();
  EXPECT_EQ(pool.FreeSets(), 0u);
  ASSERT_TRUE(pool.Setup());
  EXPECT_EQ(pool.FreeSets(), 9u);
}

TEST_F(ProbeCapturePoolTest, HandMadeCubeComesBackFaceByFace) {
  RenderContext& context = ReadyMainContext();
  ProbeCapturePool pool;
  ASSERT_TRUE(pool.Setup());
  std::shared_ptr<AmbientProbeCapture> set;
  ASSERT_TRUE(pool.TakeSet(set));
  ReadbackRing& ring = *set->readback;
  RenderTarget* slot = ring.GetRenderSlot();
  ASSERT_NE(slot, nullptr);
  // The set draws against the capture target's depth buffer.
  if (device->capabilities.hasDepthTextures) { EXPECT_EQ(slot->depthTexture, pool.CaptureTarget()->depthTexture); }
  // Six faces of the cube, each its own colour, side by side.
  const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  glBindFramebuffer(GL_FRAMEBUFFER, slot->framebuffer);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glEnable(GL_SCISSOR_TEST);
  for (int face = 0; face < 6; ++face) {
    glScissor(face * 32, 0, 32, 32);
    glClearColor(colours[face][0] / 255.0f, colours[face][1] / 255.0f, colours[face][2] / 255.0f, 1.0f);
    glClearDepth(0.25 + 0.1 * face);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  // The depth written through the set is in the capture target's buffer.
  float depth = -1.0f;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pool.CaptureTarget()->framebuffer);
  glReadPixels(5 * 32 + 3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.75f, 1e-4f);
  glBindFramebuffer(GL_FRAMEBUFFER, slot->framebuffer);
  ring.ReadImage();
  context.Finish();
  for (int frame = 0; frame < 100 && ring.countdowns[0] >= 1; ++frame) ring.Tick();
  ASSERT_LT(ring.countdowns[0], 1);
  ReadbackImage image;
  ring.Read(image);
  ASSERT_NE(image.data, nullptr);
  std::shared_ptr<CubeFaceImages> faces = CubeFaceImages::Make(image, CubeFaceImages::Columns::kCubeMap);
  ring.UnmapRead();
  glBindFramebuffer(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    const CpuImage& f = faces->faces[face];
    ASSERT_EQ(f.width, 32);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{31, 31}, std::pair{16, 7}}) {
      const uint8_t* pixel = f.data + y * f.rowPitch + x * 4;
      EXPECT_EQ(pixel[0], colours[face][0]);
      EXPECT_EQ(pixel[1], colours[face][1]);
      EXPECT_EQ(pixel[2], colours[face][2]);
    }
  }
}

TEST_F(ProbeCapturePoolTest, TakingAndReturningSets) {
  ReadyMainContext();
  ProbeCapturePool pool;
  ASSERT_TRUE(pool.Setup());
  std::shared_ptr<AmbientProbeCapture> a;
  ASSERT_TRUE(pool.TakeSet(a));
  EXPECT_EQ(pool.FreeSets(), 8u);
  // An object that holds a usable set keeps it.
  AmbientProbeCapture* held = a.get();
  ASSERT_TRUE(pool.TakeSet(a));
  EXPECT_EQ(a.get(), held);
  EXPECT_EQ(pool.FreeSets(), 8u);
  // Returning appends and empties the holder; the same set comes out next.
  pool.ReturnSet(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(pool.FreeSets(), 9u);
  std::shared_ptr<AmbientProbeCapture> b;
  ASSERT_TRUE(pool.TakeSet(b));
  EXPECT_EQ(b.get(), held);
  // A set whose GPU objects were released is made again when taken.
  pool.ReturnSet(b);
  held->readback->ReleaseGpuObjects();
  std::shared_ptr<AmbientProbeCapture> c;
  ASSERT_TRUE(pool.TakeSet(c));
  ASSERT_NE(c->readback->GetRenderSlot(), nullptr);
  EXPECT_FALSE(c->readback->GetRenderSlot()->colourTextures.empty());
  // An empty free list gives no set.
  std::vector<std::shared_ptr<AmbientProbeCapture>> taken(9);
  size_t got = 0;
  for (auto& holder : taken) got += pool.TakeSet(holder) ? 1 : 0;
  EXPECT_EQ(got, 8u);
  // Returning nothing changes nothing.
  std::shared_ptr<AmbientProbeCapture> none;
  pool.ReturnSet(none);
  EXPECT_EQ(pool.FreeSets(), 0u);
}

// A device reset while an object holds a set: the renderer releases the pool
// before the context goes and sets it up again after. The held set's ring
// remakes its own texture but not the shared depth, so the object's next
// take gives it a set of the new set-up that draws against the new capture
// target's depth, and a held old set given back is not kept: the pool has
// its nine sets, and the GL objects are as many as before the reset.
TEST_F(ProbeCapturePoolTest, AfterADeviceResetAHeldSetIsReplacedAndNotTakenBack) {
  RenderContext& context = ReadyMainContext();
  const auto textures = [] {
    int count = 0;
    for (GLuint name = 1; name < 4096; ++name) count += glIsTexture(name) == GL_TRUE;
    return count;
  };
  ProbeCapturePool pool;
  ASSERT_TRUE(pool.Setup());
  std::shared_ptr<AmbientProbeCapture> drawing, waiting;
  ASSERT_TRUE(pool.TakeSet(drawing));
  ASSERT_TRUE(pool.TakeSet(waiting));
  ASSERT_EQ(pool.FreeSets(), 7u);
  const int before = textures();

  pool.Release();
  ASSERT_TRUE(DeviceReset(context, context.Desc()));
  InstallErrorCallback();
  ASSERT_TRUE(pool.Setup());
  EXPECT_EQ(pool.FreeSets(), 9u);
  RenderTarget* stale = drawing->readback->GetRenderSlot();
  ASSERT_NE(stale, nullptr);
  ASSERT_FALSE(stale->colourTextures.empty()) << "the held ring made its texture again";
  ASSERT_NE(pool.CaptureTarget()->depthTexture, nullptr);
  EXPECT_NE(stale->depthTexture, pool.CaptureTarget()->depthTexture) << "but not the capture target's depth";

  AmbientProbeCapture* old = drawing.get();
  ASSERT_TRUE(pool.TakeSet(drawing));
  EXPECT_NE(drawing.get(), old) << "the object draws into a set of the new set-up";
  RenderTarget* slot = drawing->readback->GetRenderSlot();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->depthTexture, pool.CaptureTarget()->depthTexture);
  EXPECT_EQ(pool.FreeSets(), 8u);
  // The other object goes before it draws again: its old set is dropped.
  pool.ReturnSet(waiting);
  EXPECT_EQ(waiting, nullptr);
  EXPECT_EQ(pool.FreeSets(), 8u);
  pool.ReturnSet(drawing);
  EXPECT_EQ(pool.FreeSets(), 9u);
  EXPECT_EQ(textures(), before) << "the pool's nine sets and its capture target, as before the reset";
}

}  // namespace
}  // namespace hlx
