// The occlusion read-back of a pass on Mesa: a hand-made depth image (a wall
// over the left half, open far depth on the right) is written into the
// pass's read-back slots as the depth-copy texels would be, read back through
// the ring, decoded, and then decides which records of a draw list are drawn:
// a box behind the wall is skipped, one in front of it and one behind open
// ground are drawn, and a never-tested record is drawn whatever the image says.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "renderer/passes/RenderPass.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

class OcclusionPass : public RenderPass {
 public:
  OcclusionPass() : RenderPass(8, nullptr) {}
  void Execute(SceneRenderer*, PipelineState&, EffectDefineSet*, RenderView&, DrawQueueTable&) override {}
  std::string GetOcclusionName() const override { return "QueryOcclusion"; }
};

class OcclusionReadbackGlTest : public GlTest {};

struct DrawnLog {
  std::vector<int> drawn;
};

class BoxRecord : public DrawItem {
 public:
  BoxRecord(DrawnLog& log, int tag, float x, float z) : log_(log), tag_(tag) {
    box_.centre = Vector3(x, 0.0f, z);
    box_.halfExtents = Vector3(0.1f, 0.1f, 0.1f);
  }
  void Release() override { delete this; }
  void Draw(const QueueDrawArguments&) override { log_.drawn.push_back(tag_); }
  bool OcclusionBounds(Obb& out) const override {
    out = box_;
    return true;
  }

 private:
  DrawnLog& log_;
  int tag_;
  Obb box_;
};

// Two values per texel; a value v is stored as x = 1 - v split into a coarse
// byte (x * 254) and a fine byte (the rest * 255).
void Encode(float value, uint8_t& coarse, uint8_t& fine) {
  const float x = (1.0f - value) * 254.0f;
  const float whole = std::floor(x);
  coarse = static_cast<uint8_t>(whole);
  fine = static_cast<uint8_t>(std::lround((x - whole) * 255.0f));
}

std::vector<uint8_t> HandMadeTexels(int32_t format, int32_t texelsWide, int32_t rows, float wall, float open) {
  std::vector<uint8_t> bytes(static_cast<size_t>(texelsWide) * rows * 4);
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t t = 0; t < texelsWide; ++t) {
      const float value = t < texelsWide / 2 ? wall : open;  // both values of the texel alike
      uint8_t c = 0;
      uint8_t f = 0;
      Encode(value, c, f);
      uint8_t* texel = &bytes[(static_cast<size_t>(row) * texelsWide + t) * 4];
      if (format == 30) {  // read as BGRA: first value from bytes 2 and 1, second from 0 and 3
        texel[2] = c, texel[1] = f, texel[0] = c, texel[3] = f;
      } else {
        texel[0] = c, texel[1] = f, texel[2] = c, texel[3] = f;
      }
    }
  }
  return bytes;
}

TEST_F(OcclusionReadbackGlTest, SkipsABoxBehindAWall) {
  RenderContext& context = ReadyMainContext();
  if (!OcclusionReadbackSupported()) GTEST_SKIP() << "no asynchronous read-back on this device";
  gOcclusionAsyncReadback = true;
  gSceneFrameNumber = 500;
  OcclusionPass pass;
  pass.SetEnabled(true);
  ASSERT_NE(pass.readbackTarget, nullptr);
  EXPECT_EQ(pass.readback.width, 192);
  EXPECT_EQ(pass.readback.height, 108);
  ReadbackRing& ring = *pass.readbackTarget;
  EXPECT_EQ(ring.width, 96) << "two values per texel";
  EXPECT_EQ(ring.slotCount, 3);

  // Every slot gets the image, the way the depth copy would draw it.
  const float wall = 0.8f;  // 1 - depth: the wall is near
  const float open = 0.0f;  // far plane
  const std::vector<uint8_t> texels = HandMadeTexels(pass.readbackFormat, 96, 108, wall, open);
  const TextureFormatInfo& info = TextureFormatTable(pass.readbackFormat);
  for (int slot = 0; slot < 3; ++slot) {
    RenderTarget* target = ring.GetRenderSlot();
    ASSERT_NE(target, nullptr);
    ASSERT_FALSE(target->colourTextures.empty());
    glBindTexture(GL_TEXTURE_2D, target->colourTextures.front()->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 96, 108, info.format, info.type, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    ring.ReadImage();
  }
  context.Finish();

  // Identity camera: screen x = (x + 1) * 96, value = (1 - z) / 2.
  RenderView view;
  RenderView::Reset(view);
  view.preparePasses = 1;
  DrawnLog log;
  DrawQueueTable table;
  uint32_t tested = 0;
  uint32_t untested = kNeverOcclusionTested;
  table.Push(1, new BoxRecord(log, 0, -0.5f, 0.5f), nullptr, &tested, 0, 8);    // behind the wall
  table.Push(2, new BoxRecord(log, 1, -0.5f, -0.7f), nullptr, &tested, 0, 8);   // in front of it
  table.Push(3, new BoxRecord(log, 2, 0.5f, 0.5f), nullptr, &tested, 0, 8);     // behind open ground
  table.Push(4, new BoxRecord(log, 3, -0.5f, 0.5f), nullptr, &untested, 0, 8);  // behind the wall, never tested
  table.Queue(8, 0).sortMode = 0;

  pass.Prepare(nullptr, nullptr, view, table);
  EXPECT_EQ(pass.hasEnoughBatches, 1);
  EXPECT_NEAR(pass.readback.depthMinimum, 0.0f, 1e-5f);
  ASSERT_EQ(pass.readback.images.depth.size(), 192u * 108u);
  EXPECT_NEAR(pass.readback.images.depth[0], wall, 1e-5f) << "the wall came back";
  EXPECT_NEAR(pass.readback.images.depth[191], open, 1e-5f);
  EXPECT_EQ(pass.readback.changeFrame, 500u) << "a range above 0.05 replaces the stable image";
  ASSERT_TRUE(pass.IsActiveForView(view));
  ASSERT_TRUE(pass.readback.ChangedRecently());

  const bool occlusionTest = pass.IsActive() && view.preparePasses != 0 && pass.readback.ChangedRecently();
  pass.DrawList(QueueDrawArguments{}, view, table, 1.0f, 0, occlusionTest);
  EXPECT_EQ(log.drawn, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(pass.readback.culler.tested.load(), 3) << "the never-tested record is not tested";

  // ChangedRecently holds through the fourth frame after the change.
  gSceneFrameNumber = 504;
  EXPECT_TRUE(pass.readback.ChangedRecently());
  gSceneFrameNumber = 505;
  EXPECT_FALSE(pass.readback.ChangedRecently());

  // Switching off releases the ring and zeroes the read-back size.
  pass.SetEnabled(false);
  EXPECT_EQ(pass.readbackTarget, nullptr);
  EXPECT_EQ(pass.readback.width, 0);
  EXPECT_FALSE(pass.IsActive());
  pass.OnDeviceReset(1);
  EXPECT_EQ(pass.readbackTarget, nullptr) << "a disabled pass makes nothing after a reset";
  pass.SetEnabled(true);
  EXPECT_NE(pass.readbackTarget, nullptr);
  pass.OnDeviceReset(0);
  EXPECT_EQ(pass.readbackTarget, nullptr);
  pass.OnDeviceReset(2);
  EXPECT_EQ(pass.readbackTarget, nullptr);
  pass.OnDeviceReset(1);
  EXPECT_NE(pass.readbackTarget, nullptr);
  gOcclusionAsyncReadback = false;
  EXPECT_FALSE(pass.IsActive()) << "the switch off makes every pass inactive";
  EXPECT_NE(pass.readbackTarget, nullptr) << "and releases nothing";
  gOcclusionAsyncReadback = true;
}

TEST_F(OcclusionReadbackGlTest, KeepsTheStableImageForAFlatImage) {
  RenderContext& context = ReadyMainContext();
  if (!OcclusionReadbackSupported()) GTEST_SKIP() << "no asynchronous read-back on this device";
  gOcclusionAsyncReadback = true;
  gSceneFrameNumber = 40;
  OcclusionPass pass;
  pass.SetEnabled(true);
  ASSERT_NE(pass.readbackTarget, nullptr);
  ReadbackRing& ring = *pass.readbackTarget;
  const std::vector<uint8_t> texels = HandMadeTexels(pass.readbackFormat, 96, 108, 0.5f, 0.5f);
  const TextureFormatInfo& info = TextureFormatTable(pass.readbackFormat);
  for (int slot = 0; slot < 3; ++slot) {
    glBindTexture(GL_TEXTURE_2D, ring.GetRenderSlot()->colourTextures.front()->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 96, 108, info.format, info.type, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    ring.ReadImage();
  }
  context.Finish();
  RenderView view;
  RenderView::Reset(view);
  view.preparePasses = 1;
  DrawQueueTable table;
  pass.Prepare(nullptr, nullptr, view, table);
  EXPECT_NEAR(pass.readback.depthMinimum, 0.5f, 1e-5f);
  EXPECT_EQ(pass.readback.changeFrame, 0u) << "the stable image stays";
  EXPECT_EQ(pass.readback.images.depth[0], 0.0f);
  EXPECT_FALSE(pass.readback.ChangedRecently());
}

}  // namespace
}  // namespace hlx::test
