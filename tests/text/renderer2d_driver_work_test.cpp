// The 2-D batcher gives the driver less to do without changing a pixel:
// long untextured stretches of a textured batch drawn with the program that
// samples nothing, quads of alpha 0 under the alpha blend left out, the quad
// pages of the first frames made at set-up, the driver's code for the common
// batch states built at set-up, and the recorded draws handed to the driver
// every few thousand quads.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "Renderer2DFixture.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderSource.h"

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
// of interfaces take pages from the pool instead of making new ones, even
// before idle time has made the rest.
TEST_F(Renderer2DTest, TheFirstFramesTakeTheirQuadPagesFromSetUp) {
  EXPECT_GE(renderer->BuffersCreated(), uint64_t{Renderer2D::kSetupQuadPages});
  ASSERT_TRUE(renderer->QuadPrewarmPending());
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

// Set-up leaves the pages only heavier screens need to idle time: each step
// makes one until all are made, then steps make nothing.
TEST_F(Renderer2DTest, IdleStepsMakeTheQuadPagesSetUpLeft) {
  const uint64_t atSetUp = renderer->BuffersCreated();
  uint32_t steps = 0;
  while (renderer->PrewarmQuadPageStep()) ++steps;
  EXPECT_EQ(steps, Renderer2D::kPrewarmQuadPages - Renderer2D::kSetupQuadPages);
  EXPECT_EQ(renderer->BuffersCreated(), atSetUp + steps);
  EXPECT_FALSE(renderer->QuadPrewarmPending());
  EXPECT_FALSE(renderer->PrewarmQuadPageStep());
  EXPECT_EQ(renderer->BuffersCreated(), atSetUp + steps);
}

// A full screen of text fills three pages a frame; the pages made at set-up
// and in the idle time after it carry it until the first ones come back
// from the pool.
TEST_F(Renderer2DTest, AFullScreenOfTextTakesItsQuadPagesFromSetUp) {
  while (renderer->PrewarmQuadPageStep()) {
  }
  const uint64_t made = renderer->BuffersCreated();
  GlTexture2D* sheet = MakeTexture(8, 8, std::vector<uint8_t>(8 * 8 * 4, 255));
  for (int frame = 0; frame < 16; ++frame) {
    for (uint32_t i = 0; i < 3 * Renderer2D::kQuadCapacity; ++i) {
      const int32_t x = static_cast<int32_t>(i % 60);
      renderer->DrawQuad(x, 0, x + 1, 1, 0xFFFFFFFFu, 0, 0, 0.125f, 0.125f, sheet, false);
    }
    renderer->Flush();
    renderer->OnFrame();
    context->EndFrame();
    device->NotifyFrameListeners();
    ASSERT_TRUE(context->BeginFrame());
  }
  EXPECT_EQ(renderer->BuffersCreated(), made);
}

// Set-up has the driver build its code for the common batch states with
// quads of no area: the window keeps its pixels, the renderer its batch
// state and draw count, the context its frame counts, and the program cache
// holds the textured and the untextured quad programs.
TEST_F(Renderer2DTest, SetUpWarmsTheDriverWithoutDrawingAnything) {
  ClearWindow(0, 0, 1);
  const int32_t triangles = context->cache.frame.triangles;
  ProgramCache cache;
  Renderer2DOwner warmOwner;
  warmOwner.context = context;
  warmOwner.programCache = &cache;
  Renderer2D warm(warmOwner);
  GlCallCounter::Install();
  ASSERT_TRUE(warm.Setup());
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::DrawElements) + GlCallCounter::Count(GlFunctionId::DrawRangeElements),
            4u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(warm.DrawCount(), 0u);
  EXPECT_EQ(warm.BatchTexture(), nullptr);
  EXPECT_FALSE(warm.Opaque());
  EXPECT_EQ(warm.PendingCount(), 0u);
  EXPECT_EQ(warm.StateDepth(), 0u);
  EXPECT_EQ(context->cache.frame.triangles, triangles);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{kWidth - 1, kHeight - 1}}) {
    EXPECT_EQ(At(x, y), Rgba(0, 0, 255)) << x << "," << y;
  }
  bool textured = false;
  bool plain = false;
  for (const ProgramCache::Entry& entry : cache.Entries()) {
    if (!entry.variant || entry.variant->kind != static_cast<uint32_t>(Renderer2D::kGuiProgramKind)) continue;
    (entry.variant->effects.Has(kEffectDiffuseMap) ? textured : plain) = true;
  }
  EXPECT_TRUE(textured);
  EXPECT_TRUE(plain);
  // A renderer without a program cache has nothing to warm and still sets up.
  Renderer2DOwner bare;
  bare.context = context;
  Renderer2D cold(bare);
  EXPECT_TRUE(cold.Setup());
  EXPECT_EQ(cold.DrawCount(), 0u);
  cold.ReleaseResources();
  warm.ReleaseResources();
  cache.Clear();
}

// Every kHandOverQuads quads drawn, the recorded draws go to the driver
// (a flush without a wait); a frame of fewer quads is never cut, and the
// pixels are those of the draws alone.
TEST_F(Renderer2DTest, DrawsAreHandedToTheDriverEveryFewThousandQuads) {
  ClearWindow(0, 0, 0);
  GlTexture2D* red = MakeTexture(1, 1, {255, 0, 0, 255});
  const uint64_t before = renderer->HandOverCount();
  GlCallCounter::Install();
  // Batches of 300 quads (a texture change between them), as rows of text
  // with a sprite after each.
  GlTexture2D* green = MakeTexture(1, 1, {0, 255, 0, 255});
  uint32_t drawn = 0;
  while (drawn < 2 * Renderer2D::kHandOverQuads + 100) {
    for (int i = 0; i < 300; ++i) renderer->DrawQuad(0, 0, 10, 10, 0xFFFFFFFFu, 0, 0, 1, 1, red, false);
    renderer->DrawQuad(20, 0, 30, 10, 0xFFFFFFFFu, 0, 0, 1, 1, green, false);
    drawn += 301;
  }
  renderer->Flush();
  // 8 rounds of 301 quads: the fourth and the eighth row pass 1024 quads
  // since the last hand-over.
  ASSERT_EQ(drawn, 8u * 301u);
  EXPECT_EQ(renderer->HandOverCount() - before, 2u);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::Flush), 2u);
  EXPECT_EQ(At(5, 5), Rgba(255, 0, 0));
  EXPECT_EQ(At(25, 5), Rgba(0, 255, 0));
  // A new frame starts its count again: a few hundred quads a frame never
  // reach a hand-over.
  GlCallCounter::Reset();
  for (int frame = 0; frame < 5; ++frame) {
    renderer->OnFrame();
    for (int i = 0; i < 900; ++i) renderer->DrawQuad(40, 0, 50, 10, 0xFFFFFFFFu, 0, 0, 1, 1, red, false);
    renderer->Flush();
  }
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::Flush), 0u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(At(45, 5), Rgba(255, 0, 0));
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
