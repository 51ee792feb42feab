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

// A textured quad blends whatever the batch before it was: its transparent
// texels leave what lies under them (a model sprite's whole-screen blit
// after an opaque draw once wiped the screen).
TEST_F(Renderer2DTest, ATexturedQuadAfterAnOpaqueDrawStillBlends) {
  ClearWindow(0, 0, 1);
  GlTexture2D* white = MakeTexture(1, 1, {255, 255, 255, 255});
  renderer->DrawQuad(0, 0, 20, 10, 0xFF0000FFu, 0, 0, 1, 1, white, true);
  renderer->Flush();
  GlTexture2D* clear = MakeTexture(2, 1, {0, 0, 0, 0, 0, 255, 0, 255});
  renderer->DrawTexturedQuad(0, 0, 20, 10, clear, 0, 0, 1, 1);
  renderer->Flush();
  EXPECT_EQ(At(5, 5), Rgba(255, 0, 0)) << "a transparent texel leaves the opaque draw under it";
  EXPECT_EQ(At(15, 5), Rgba(0, 255, 0)) << "an opaque texel covers it";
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

namespace hlx::test {
namespace {

// A filtered texture laid texel for pixel onto the screen is sampled at its
// texel centres: the batch is drawn with point sampling and every pixel is
// its texel. Scaled, on a virtual screen of another size, or repeated, the
// texture keeps its own filtering, which blends neighbouring texels.
TEST_F(Renderer2DTest, ATextureLaidTexelForPixelIsPointSampledWithTheSamePixels) {
  std::vector<uint8_t> texels;
  for (int i = 0; i < 16; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 16);
    texels.insert(texels.end(), {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i % 2 ? 255 : 0), 255});
  }
  GlTexture2D* texture = MakeTexture(4, 4, texels);
  texture->ApplySampler(SamplerState::TrilinearClamp(), true);
  const auto texel = [&](int x, int y) {
    const size_t at = static_cast<size_t>((y * 4 + x) * 4);
    return std::vector<uint8_t>(texels.begin() + static_cast<std::ptrdiff_t>(at),
                                texels.begin() + static_cast<std::ptrdiff_t>(at + 4));
  };
  struct Case {
    const char* what;
    int32_t right;       // the quad spans 8 .. right in both directions
    int32_t virtualSize; // 0: the window's
    bool pointSampled;
  };
  const Case cases[] = {
      {"texel for pixel", 12, 0, true},
      {"twice the size", 16, 0, false},
      {"a virtual screen of half the window", 12, 32, false},
  };
  for (const Case& c : cases) {
    ClearWindow(0, 0, 0);
    if (c.virtualSize > 0) renderer->SetVirtualSize(c.virtualSize, c.virtualSize);
    renderer->DrawQuad(8, 8, c.right, c.right, 0xFFFFFFFFu, 0, 0, 1, 1, texture, false);
    renderer->Flush();
    EXPECT_EQ(texture->sampler.filter == 0, c.pointSampled) << c.what;
    if (c.pointSampled) {
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(8 + x, 8 + y), texel(x, y)) << c.what << " " << x << "," << y;
      }
    } else if (c.virtualSize == 0) {
      // Between texels 0 and 1 of the first row: their blend.
      EXPECT_NE(At(9, 8), texel(0, 0)) << c.what;
      EXPECT_NE(At(9, 8), texel(1, 0)) << c.what;
    }
    if (c.virtualSize > 0) {
      renderer->SetVirtualSize(kWidth, kHeight);
      renderer->UpdateViewport(true);
    }
  }
  // A clipped quad keeps its texels on whole pixels; a repeated one wraps
  // through rounded atlas fields and keeps the texture's filter.
  ClearWindow(0, 0, 0);
  SetClipRect(owner, 10, 10, 20, 20);
  renderer->DrawQuad(8, 8, 12, 12, 0xFFFFFFFFu, 0, 0, 1, 1, texture, false);
  renderer->Flush();
  EXPECT_EQ(texture->sampler.filter, 0u) << "clipped";
  EXPECT_EQ(At(10, 10), texel(2, 2));
  ClearClipRect(owner);
  renderer->AddQuad(8, 8, 12, 12, 0xFFFFFFFFu, 0, 0, 1, 1, texture, false, 2, 1);
  renderer->Flush();
  EXPECT_EQ(texture->sampler.filter, SamplerState::TrilinearClamp().filter) << "repeated";
}

}  // namespace
}  // namespace hlx::test
