// The 2-D batcher gives the driver less to do without changing a pixel:
// long untextured stretches of a textured batch drawn with the program that
// samples nothing, quads of alpha 0 under the alpha blend left out, and the
// quad pages of the first frames made at set-up.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "Renderer2DFixture.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderDevice.h"

namespace hlx::test {
namespace {

uint64_t DriverWorkElementDraws() {
  return GlCallCounter::Count(GlFunctionId::DrawElements) + GlCallCounter::Count(GlFunctionId::DrawRangeElements);
}

// A textured quad, a fill bigger than the window, and the textured quad
// again: the fill is drawn apart (three draws in order) and the pixels are
// those of one batch: the fill over the first quad, the second over the fill.
TEST_F(Renderer2DTest, ALargeUntexturedStretchOfATexturedBatchIsDrawnApartWithTheSamePixels) {
  struct Case {
    uint32_t fill;
    std::vector<uint8_t> overFirst;  // the fill over the red quad
    std::vector<uint8_t> elsewhere;  // the fill over the black window
  };
  const Case cases[] = {
      {0x00FF00FFu, Rgba(0, 255, 0), Rgba(0, 255, 0)},     // opaque: drawn without blending
      {0x0000FF80u, Rgba(127, 0, 128), Rgba(0, 0, 128)},  // translucent: still blended
  };
  GlTexture2D* red = MakeTexture(1, 1, {255, 0, 0, 255});
  for (const Case& c : cases) {
    ClearWindow(0, 0, 0);
    GlCallCounter::Install();
    renderer->DrawQuad(0, 0, 10, 10, 0xFFFFFFFFu, 0, 0, 1, 1, red, false);
    renderer->FillRectSimple(-20, -20, 200, 200, c.fill);
    renderer->DrawQuad(40, 0, 50, 10, 0xFFFFFFFFu, 0, 0, 1, 1, red, false);
    EXPECT_EQ(renderer->PendingCount(), 3u) << "still one batch";
    renderer->Flush();
    EXPECT_EQ(DriverWorkElementDraws(), 3u);
    GlCallCounter::Uninstall();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(At(5, 5)[i], c.overFirst[static_cast<size_t>(i)], 1) << "channel " << i;
      EXPECT_NEAR(At(30, 30)[i], c.elsewhere[static_cast<size_t>(i)], 1) << "channel " << i;
    }
    EXPECT_EQ(At(45, 5), Rgba(255, 0, 0)) << "the later textured quad over the fill";
  }
  // A small untextured quad stays in its batch's one draw.
  GlCallCounter::Install();
  renderer->DrawQuad(0, 0, 10, 10, 0xFFFFFFFFu, 0, 0, 1, 1, red, false);
  renderer->FillRectSimple(0, 20, 30, 1, 0x00FF00FFu);
  renderer->Flush();
  EXPECT_EQ(DriverWorkElementDraws(), 1u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(At(10, 20), Rgba(0, 255, 0));
}

TEST_F(Renderer2DTest, AQuadOfAlphaZeroIsLeftOutOfABlendedBatchButWrittenByAnOpaqueOne) {
  ClearWindow(0, 0, 1);
  GlTexture2D* white = MakeTexture(1, 1, {255, 255, 255, 255});
  renderer->DrawQuad(0, 0, 10, 10, 0xFF0000FFu, 0, 0, 1, 1, white, false);  // starts a blended batch
  renderer->FillRectSimple(10, 0, 10, 10, 0x00FF0000u);
  EXPECT_EQ(renderer->PendingCount(), 1u);
  // Admitted all the same: a quad of another texture starts its own batch.
  GlTexture2D* other = MakeTexture(1, 1, {255, 255, 255, 255});
  renderer->DrawQuad(20, 0, 30, 10, 0x00FF0000u, 0, 0, 1, 1, other, false);
  EXPECT_EQ(renderer->DrawCount(), 1u);
  EXPECT_EQ(renderer->BatchTexture(), other);
  EXPECT_EQ(renderer->PendingCount(), 0u);
  renderer->Flush();
  EXPECT_EQ(At(5, 5), Rgba(255, 0, 0));
  EXPECT_EQ(At(15, 5), Rgba(0, 0, 255));
  EXPECT_EQ(At(25, 5), Rgba(0, 0, 255));
  // Blending off: the colour is written as it is.
  renderer->DrawQuad(0, 0, 10, 10, 0x00FF0000u, 0, 0, 1, 1, white, true);
  EXPECT_EQ(renderer->PendingCount(), 1u);
  renderer->Flush();
  EXPECT_EQ(At(5, 5)[1], 255);
}

// Set-up makes the quad pages ahead of need, so the first frames of a screen
// of interfaces take pages from the pool instead of making new ones.
TEST_F(Renderer2DTest, TheFirstFramesTakeTheirQuadPagesFromSetUp) {
  EXPECT_GE(renderer->BuffersCreated(), uint64_t{Renderer2D::kPrewarmQuadPages});
  const uint64_t made = renderer->BuffersCreated();
  GlCallCounter::Install();
  for (int frame = 0; frame < 30; ++frame) {
    for (int i = 0; i < 100; ++i) renderer->FillRectSimple(i % 60, 0, 4, 4, 0xFFFFFFFFu);
    renderer->Flush();
    renderer->OnFrame();
    context->EndFrame();
    device->NotifyFrameListeners();
    ASSERT_TRUE(context->BeginFrame());
  }
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::GenBuffers), 0u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(renderer->BuffersCreated(), made);
}

}  // namespace
}  // namespace hlx::test
