// The 2-D batcher on Mesa: what joins a batch, what flushes it, CPU clipping,
// the vertex contents, streamed buffers and the pixels drawn.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "Renderer2DFixture.h"
#include "render/gl/GlFunctions.h"

namespace hlx::test {
namespace {

std::vector<uint8_t> Texels(int32_t count, std::vector<uint8_t> rgba) {
  std::vector<uint8_t> texels;
  for (int32_t i = 0; i < count; ++i) texels.insert(texels.end(), rgba.begin(), rgba.end());
  return texels;
}

TEST_F(Renderer2DTest, SameTextureAroundAnUntexturedQuadIsOneDrawOfEighteenIndices) {
  ClearWindow(0, 0, 0);
  GlTexture2D* a = MakeTexture(2, 2, Texels(4, {255, 0, 0, 255}));
  GlCallCounter::Install();
  renderer->DrawTexturedQuad(0, 0, 10, 10, a, 0, 0, 1, 1);
  renderer->FillRectSimple(20, 0, 10, 10, 0x00FF00FFu);
  renderer->DrawTexturedQuad(40, 0, 10, 10, a, 0, 0, 1, 1);
  EXPECT_EQ(renderer->PendingCount(), 3u);
  renderer->Flush();
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::DrawElements) + GlCallCounter::Count(GlFunctionId::DrawRangeElements),
            1u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(context->cache.frame.triangles, 6) << "18 indices";
  EXPECT_EQ(At(5, 5), Rgba(255, 0, 0));
  EXPECT_EQ(At(25, 5), Rgba(0, 255, 0));
  EXPECT_EQ(At(45, 5), Rgba(255, 0, 0));
  EXPECT_EQ(At(35, 5), Rgba(0, 0, 0));
}

TEST_F(Renderer2DTest, ADifferentTextureFlushesAndItsQuadDecidesTheBlending) {
  GlTexture2D* a = MakeTexture(1, 1, {255, 0, 0, 255});
  GlTexture2D* b = MakeTexture(1, 1, {0, 0, 255, 128});
  ClearWindow(0, 1, 0);
  renderer->DrawQuad(0, 0, 20, 20, 0xFFFFFFFFu, 0, 0, 1, 1, a, false);
  renderer->DrawQuad(20, 0, 40, 20, 0xFFFFFFFFu, 0, 0, 1, 1, b, true);
  EXPECT_EQ(renderer->DrawCount(), 1u) << "the texture change flushed the first batch";
  EXPECT_TRUE(renderer->Opaque());
  renderer->Flush();
  EXPECT_EQ(renderer->DrawCount(), 2u);
  EXPECT_EQ(At(5, 5), Rgba(255, 0, 0));
  EXPECT_EQ(At(25, 5), Rgba(0, 0, 255)) << "the opaque batch wrote without blending";
}

TEST_F(Renderer2DTest, AnOpaqueBatchStaysUnblendedForTranslucentQuadsThatJoinIt) {
  ClearWindow(0, 0, 0);
  renderer->FillRect(0, 0, 10, 10, 0xFF0000FFu, true);  // opaque colour: the batch's flag (off) counts
  EXPECT_FALSE(renderer->Opaque());
  renderer->Flush();
  renderer->FillRectReplace(0, 0, 10, 10, 0x0000FF80u);  // starts nothing: joins the open quad mode
  renderer->Flush();
  // A fresh batch after a texture: the opaque flag of its first quad counts.
  GlTexture2D* a = MakeTexture(1, 1, {255, 255, 255, 255});
  renderer->DrawQuad(20, 0, 30, 10, 0xFFFFFFFFu, 0, 0, 1, 1, a, true);
  renderer->FillRectSimple(40, 0, 10, 10, 0x00FF0080u);
  renderer->Flush();
  EXPECT_EQ(At(45, 5), Rgba(0, 255, 0)) << "joined the unblended batch";
  // The flag survives the flush; a batch that starts with a blended quad mixes.
  EXPECT_TRUE(renderer->Opaque());
  renderer->DrawLine(0xFFFFFFFFu, false, true, 0, 0, 1, 1, 1.0f);
  renderer->FillRect(0, 20, 10, 10, 0x00FF0080u, false);
  EXPECT_FALSE(renderer->Opaque());
  renderer->Flush();
  EXPECT_NEAR(At(5, 25)[1], 128, 2);
}

TEST_F(Renderer2DTest, TheQuadAfterAFullBatchFlushesIt) {
  for (uint32_t i = 0; i < Renderer2D::kQuadCapacity; ++i) renderer->FillRectSimple(0, 0, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(renderer->PendingCount(), 4096u);
  EXPECT_EQ(renderer->DrawCount(), 0u);
  renderer->FillRectSimple(0, 0, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(renderer->DrawCount(), 1u);
  EXPECT_EQ(renderer->PendingCount(), 1u);
}

TEST_F(Renderer2DTest, LinesOfDifferentWidthsInTurnAreOneDrawEach) {
  ClearWindow(0, 0, 0);
  renderer->DrawLine(0xFFFFFFFFu, false, true, 0, 10.5f, 30, 10.5f, 1.0f);
  renderer->DrawLine(0xFFFFFFFFu, false, true, 0, 20.5f, 30, 20.5f, 2.0f);
  renderer->DrawLine(0xFFFFFFFFu, false, true, 0, 30.5f, 30, 30.5f, 1.0f);
  renderer->Flush();
  EXPECT_EQ(renderer->DrawCount(), 3u);
  EXPECT_EQ(renderer->Mode(), Renderer2D::BatchMode::Lines);
}

TEST_F(Renderer2DTest, ClippingInterpolatesTextureCoordinatesOnTheCpu) {
  SetClipRect(owner, 50, 0, 100, 100);
  renderer->DrawQuad(0, 0, 100, 10, 0xFFFFFFFFu, 0, 0, 1, 1, MakeTexture(1, 1, {1, 2, 3, 4}), false);
  const QuadVertex2D* v = renderer->QuadVertices();
  EXPECT_EQ(v[0].x, 50);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(v[1].u, 1.0f);
  // A reversed quad is not clipped horizontally.
  renderer->AddQuad(100, 0, 0, 10, 0xFFFFFFFFu, 0, 0, 1, 1, nullptr, false, 1, 1);
  EXPECT_EQ(renderer->QuadVertices()[4].x, 100);
  EXPECT_EQ(renderer->QuadVertices()[5].x, 0);
  // Repetition extends the far coordinate; the extent is positive when repeated.
  ClearClipRect(owner);
  renderer->AddQuad(0, 0, 10, 10, 0xFFFFFFFFu, 0.25f, 0, 0.5f, 1, renderer->BatchTexture(), false, 3, 1);
  const QuadVertex2D& repeated = renderer->QuadVertices()[9];
  EXPECT_FLOAT_EQ(repeated.u, 1.0f);
  EXPECT_EQ(repeated.atlasExtentU, 8191);
  EXPECT_EQ(repeated.atlasExtentV, -32767);
  // Untextured: the sentinel, drawn in the vertex colour.
  renderer->FillRectSimple(0, 0, 1, 1, 0x11223344u);
  const QuadVertex2D& plain = renderer->QuadVertices()[12];
  EXPECT_EQ(plain.u, kNoTextureCoordinate);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&plain.colour);
  EXPECT_EQ(bytes[0], 0x44) << "A, B, G, R";
  EXPECT_EQ(bytes[3], 0x11);
}

TEST_F(Renderer2DTest, AClippedTexturedRectangleShowsOnlyItsInside) {
  // Left half red, right half blue; the clip keeps x 16 .. 40 of a 0 .. 64 quad.
  const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 0, 255, 255};
  GlTexture2D* texture = MakeTexture(2, 1, texels);
  ClearWindow(0, 0, 0);
  SetClipRect(owner, 16, 8, 24, 16);
  renderer->DrawQuad(0, 0, 64, 64, 0xFFFFFFFFu, 0, 0, 1, 1, texture, false);
  renderer->Flush();
  ClearClipRect(owner);
  EXPECT_EQ(At(20, 10), Rgba(255, 0, 0));
  EXPECT_EQ(At(36, 10), Rgba(0, 0, 255)) << "u kept its place across the clip";
  EXPECT_EQ(At(10, 10), Rgba(0, 0, 0));
  EXPECT_EQ(At(45, 10), Rgba(0, 0, 0));
  EXPECT_EQ(At(20, 30), Rgba(0, 0, 0));
  EXPECT_EQ(At(20, 5), Rgba(0, 0, 0));
}

// Filled triangles wholly outside a set clip rectangle are skipped; with no
// clip rectangle set nothing is clipped, as for every other draw.
TEST_F(Renderer2DTest, FilledTrianglesAreSkippedOnlyOutsideASetClipRectangle) {
  static constexpr uint16_t kIndices[3] = {0, 1, 2};
  const Point2D triangle[3] = {{4, 4}, {30, 4}, {4, 30}};
  ClearWindow(0, 0, 0);
  renderer->FillTriangles(triangle, 3, kIndices, 3, 0xFF0000FFu);
  renderer->Flush();
  EXPECT_EQ(At(6, 6), Rgba(255, 0, 0)) << "no clip rectangle";

  ClearWindow(0, 0, 0);
  SetClipRect(owner, 40, 40, 20, 20);
  renderer->FillTriangles(triangle, 3, kIndices, 3, 0xFF0000FFu);
  renderer->Flush();
  ClearClipRect(owner);
  EXPECT_EQ(At(6, 6), Rgba(0, 0, 0)) << "every point outside the clip rectangle";
}

TEST_F(Renderer2DTest, PendingPrimitivesAreDroppedByTheFrameHookAndAnEmptyFlushRecordsNothing) {
  ClearWindow(0, 0, 0);
  renderer->FillRectSimple(0, 0, 64, 64, 0xFFFFFFFFu);
  renderer->OnFrame();
  GlCallCounter::Install();
  renderer->FlushIfPending();
  EXPECT_EQ(GlCallCounter::Total(), 0u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(At(10, 10), Rgba(0, 0, 0));
}

// The quad batches of a frame share page buffers: each batch is drawn from
// its own place in the page, and a batch that no longer fits starts a new
// page. Every batch must show its own quads.
TEST_F(Renderer2DTest, BatchesOfOneFrameAreDrawnFromTheirPlaceInThePage) {
  GlTexture2D* red = MakeTexture(1, 1, {255, 0, 0, 255});
  GlTexture2D* blue = MakeTexture(1, 1, {0, 0, 255, 255});
  ClearWindow(0, 0, 0);
  // 4000 quads stacked on one pixel, then batches that alternate textures:
  // the second one no longer fits in the first page.
  for (int i = 0; i < 4000; ++i) renderer->DrawQuad(0, 0, 10, 10, 0xFFFFFFFFu, 0, 0, 1, 1, red, false);
  for (int i = 0; i < 200; ++i) renderer->DrawQuad(12, 0, 22, 10, 0xFFFFFFFFu, 0, 0, 1, 1, blue, false);
  renderer->DrawQuad(24, 0, 34, 10, 0xFFFFFFFFu, 0, 0, 1, 1, red, false);
  renderer->FillRectSimple(36, 0, 10, 10, 0x00FF00FFu);
  renderer->DrawQuad(48, 0, 58, 10, 0xFFFFFFFFu, 0, 0, 1, 1, blue, false);
  renderer->Flush();
  EXPECT_EQ(renderer->DrawCount(), 4u);
  EXPECT_EQ(At(5, 5), Rgba(255, 0, 0));
  EXPECT_EQ(At(17, 5), Rgba(0, 0, 255));
  EXPECT_EQ(At(29, 5), Rgba(255, 0, 0));
  EXPECT_EQ(At(41, 5), Rgba(0, 255, 0)) << "the untextured quad joined the red batch";
  EXPECT_EQ(At(53, 5), Rgba(0, 0, 255));
  EXPECT_EQ(At(60, 5), Rgba(0, 0, 0));
  EXPECT_EQ(At(5, 20), Rgba(0, 0, 0));
  // The next frame starts a page of its own and draws the same.
  renderer->OnFrame();
  context->EndFrame();
  device->NotifyFrameListeners();
  ASSERT_TRUE(context->BeginFrame());
  ClearWindow(0, 0, 0);
  renderer->FillRectSimple(0, 0, 10, 10, 0xFFFF00FFu);
  renderer->DrawQuad(12, 0, 22, 10, 0xFFFFFFFFu, 0, 0, 1, 1, red, false);
  renderer->Flush();
  EXPECT_EQ(renderer->DrawCount(), 6u);
  EXPECT_EQ(At(5, 5), Rgba(255, 255, 0)) << "an untextured batch, drawn without sampling";
  EXPECT_EQ(At(17, 5), Rgba(255, 0, 0));
}

TEST_F(Renderer2DTest, NoBufferIsCreatedOnceTheStreamsAreWarm) {
  for (int frame = 0; frame < 40; ++frame) {
    renderer->FillRectSimple(0, 0, 10, 10, 0xFFFFFFFFu);
    renderer->Flush();
    renderer->DrawLine(0xFF0000FFu, false, true, 0, 0, 10, 10, 1.0f);
    renderer->Flush();
    renderer->DrawLine(0xFF0000FFu, false, false, 0, 0, 10, 10, 3.0f);
    renderer->Flush();
    if (frame == 20) GlCallCounter::Install();
    renderer->OnFrame();
    context->EndFrame();
    device->NotifyFrameListeners();
    ASSERT_TRUE(context->BeginFrame());
  }
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::GenBuffers), 0u);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::BufferData), 0u);
  EXPECT_EQ(renderer->DrawCount(), 120u);
  GlCallCounter::Uninstall();
}

}  // namespace
}  // namespace hlx::test
