// The 2-D primitives, the virtual screen and its projection, with the
// examples of the primitives' own description: outlines, lines in each batch
// mode, repeated and rotated quads, tiles turned by an angle, the 1.5 scale
// and the fit rectangle, sprites drawn over the window past the view's clip.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "Renderer2DFixture.h"
#include "text/SpriteBox.h"

namespace hlx::test {
namespace {

struct Quad {
  int x0, y0, x1, y1;
};

// The corners of quad q as given (y turned back from the stored form).
Quad QuadAt(const Renderer2D& r, uint32_t q) {
  const QuadVertex2D* v = r.QuadVertices() + q * 4;
  const int h = r.VirtualHeight();
  return Quad{v[0].x, h - v[0].y, v[2].x, h - v[2].y};
}

bool operator==(const Quad& a, const Quad& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

TEST_F(Renderer2DTest, OutlinesLinesAndTheirBatchModes) {
  renderer->DrawRectOutline(10, 10, 100, 50, 2, 0xFFFFFFFFu, false);
  ASSERT_EQ(renderer->PendingCount(), 4u);
  EXPECT_TRUE(QuadAt(*renderer, 0) == (Quad{10, 10, 110, 12}));
  EXPECT_TRUE(QuadAt(*renderer, 1) == (Quad{10, 58, 110, 60}));
  EXPECT_TRUE(QuadAt(*renderer, 2) == (Quad{10, 12, 12, 58}));
  EXPECT_TRUE(QuadAt(*renderer, 3) == (Quad{108, 12, 110, 58}));
  renderer->OnFrame();
  // In quad mode a straight line of width 1 is a rectangle, both ends included.
  renderer->DrawLine(0xFFFFFFFFu, false, false, 5, 5, 5, 20, 1.0f);
  EXPECT_TRUE(QuadAt(*renderer, 0) == (Quad{5, 5, 6, 21}));
  renderer->DrawLine(0xFFFFFFFFu, false, false, 5, 20, 5, 5, 1.0f);
  EXPECT_TRUE(QuadAt(*renderer, 1) == (Quad{5, 5, 6, 21})) << "the ends in either order";
  renderer->DrawLine(0xFFFFFFFFu, false, false, 7, 7, 7, 7, 1.0f);
  EXPECT_EQ(renderer->PendingCount(), 2u) << "equal ends draw nothing";
  renderer->OnFrame();
  // In triangle mode a line of width 1 is a band 2 pixels wide.
  renderer->DrawLine(0xFFFFFFFFu, false, false, 0, 10, 30, 10, 2.0f);
  ASSERT_EQ(renderer->Mode(), Renderer2D::BatchMode::Triangles);
  renderer->DrawLine(0xFFFFFFFFu, false, false, 0, 30, 30, 30, 1.0f);
  const auto& band = renderer->TriangleVertices();
  ASSERT_EQ(band.size(), 8u);
  const int h = renderer->VirtualHeight();
  EXPECT_EQ(h - band[4].y, 29);
  EXPECT_EQ(h - band[7].y, 31);
  EXPECT_EQ(renderer->TriangleIndices().size(), 12u);
  EXPECT_EQ(renderer->TriangleIndices()[6], 4);
  ClearWindow(0, 0, 0);
  renderer->Flush();
  EXPECT_EQ(At(15, 29), Rgba(255, 255, 255));
  EXPECT_EQ(At(15, 30), Rgba(255, 255, 255));
  EXPECT_EQ(At(15, 32), Rgba(0, 0, 0));
  EXPECT_EQ(At(15, 9), Rgba(255, 255, 255)) << "width 2 reaches 2 each side";
}

TEST_F(Renderer2DTest, RepeatedAndRotatedQuads) {
  GlTexture2D* texture = MakeTexture(32, 32, std::vector<uint8_t>(32 * 32 * 4, 255));
  // A 32-pixel region over 100 pixels: one quad 128 wide repeating 4 times.
  renderer->DrawTiledQuad(0, 0, 100, 32, 0xFFFFFFFFu, 0, 0, 1, 1, texture, 0, 0, 0, 0);
  ASSERT_EQ(renderer->PendingCount(), 1u);
  EXPECT_TRUE(QuadAt(*renderer, 0) == (Quad{0, 0, 128, 32}));
  EXPECT_FLOAT_EQ(renderer->QuadVertices()[1].u, 4.0f);
  EXPECT_GT(renderer->QuadVertices()[1].atlasExtentU, 0);
  // With margins every tile is its own quad.
  renderer->DrawTiledQuad(0, 0, 64, 32, 0xFFFFFFFFu, 0, 0, 1, 1, texture, 2, 2, 0, 0);
  EXPECT_EQ(renderer->PendingCount(), 3u);
  EXPECT_TRUE(QuadAt(*renderer, 2) == (Quad{38, 0, 70, 32}));
  renderer->OnFrame();
  // Angle 0 clips like any quad; another angle only drops wholly outside.
  SetClipRect(owner, 0, 0, 20, 20);
  renderer->DrawRotatedQuad(10, 10, 40, 40, 0xFFFFFFFFu, 0, 0, 1, 1, 0.0f, texture, false);
  EXPECT_TRUE(QuadAt(*renderer, 0) == (Quad{10, 10, 20, 20}));
  renderer->DrawRotatedQuad(10, 10, 40, 40, 0xFFFFFFFFu, 0, 0, 1, 1, 0.1f, texture, false);
  EXPECT_EQ(renderer->PendingCount(), 2u);
  const QuadVertex2D* v = renderer->QuadVertices() + 4;
  EXPECT_GT(v[2].x, 20) << "not clipped";
  renderer->DrawRotatedQuad(30, 30, 40, 40, 0xFFFFFFFFu, 0, 0, 1, 1, 0.1f, texture, false);
  EXPECT_EQ(renderer->PendingCount(), 2u) << "wholly beyond the right edge";
  ClearClipRect(owner);
  renderer->OnFrame();
  // Tiles turned by pi/2 swap the pitch.
  GlTexture2D* wide = MakeTexture(8, 4, std::vector<uint8_t>(8 * 4 * 4, 255));
  renderer->DrawTiledRotated(0, 0, 8, 16, wide, 0, 0, 1, 1, 1.5707964f);
  EXPECT_EQ(renderer->PendingCount(), 4u) << "2 columns of 4 wide, 2 rows of 8 high";
  renderer->OnFrame();
  renderer->DrawTiledRotated(0, 0, 0, 16, wide, 0, 0, 1, 1, 0.0f);
  EXPECT_EQ(renderer->PendingCount(), 0u);
  renderer->DrawTiledRotated(0, 0, 3, 3, wide, 0, 0, 1, 1, 0.0f);
  EXPECT_EQ(renderer->PendingCount(), 1u) << "a target narrower than a tile draws one";
}

TEST_F(Renderer2DTest, TheVirtualScreenAtScaleOneAndAHalf) {
  owner.viewport.scale = 1.5f;
  renderer->UpdateViewport(false);
  EXPECT_EQ(renderer->VirtualWidth(), 43);
  EXPECT_EQ(renderer->VirtualHeight(), 43);
  ClearWindow(0, 0, 0);
  renderer->FillRectSimple(0, 0, 20, 20, 0xFFFFFFFFu);
  renderer->Flush();
  // 20 virtual pixels are 29.8 target pixels.
  EXPECT_EQ(At(1, 1), Rgba(255, 255, 255));
  EXPECT_EQ(At(28, 28), Rgba(255, 255, 255));
  EXPECT_EQ(At(31, 31), Rgba(0, 0, 0));
  EXPECT_EQ(At(31, 5), Rgba(0, 0, 0));

  // A 1920 x 1080 target at 1.5 is 1280 x 720; a 4:3 fit rectangle widens.
  owner.targetWidth = 1920;
  owner.targetHeight = 1080;
  renderer->UpdateViewport(false);
  EXPECT_EQ(renderer->VirtualWidth(), 1280);
  EXPECT_EQ(renderer->VirtualHeight(), 720);
  renderer->SetFitRect(0, 0, 800, 600);
  int32_t x, y, w, h;
  renderer->GetFitRect(x, y, w, h);
  EXPECT_EQ(x, -133);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 1066);
  EXPECT_EQ(h, 600);
  EXPECT_TRUE(renderer->FitOutside());
  renderer->ClearFitRect();
  EXPECT_FALSE(renderer->FitOutside());
  // The projection maps the virtual screen onto -1 .. 1, y 0 at the top.
  const float* m = renderer->ProjectionMatrix();
  EXPECT_FLOAT_EQ(m[0], 2.0f / 1280.0f);
  EXPECT_FLOAT_EQ(m[12], -1.0f);
  EXPECT_FLOAT_EQ(m[13], -1.0f);

  // A fixed size equal to the current one leaves the projection alone.
  renderer->SetVirtualSize(640, 360);
  EXPECT_EQ(renderer->SizeMode(), Renderer2D::VirtualSizeMode::Fixed);
  const float before = renderer->ProjectionMatrix()[0];
  {
    VirtualSizeScope scope(*renderer);
    renderer->SetVirtualSize(100, 100);
    EXPECT_FLOAT_EQ(renderer->ProjectionMatrix()[0], 0.02f);
  }
  EXPECT_EQ(renderer->VirtualWidth(), 640);
  EXPECT_FLOAT_EQ(renderer->ProjectionMatrix()[0], before);
  ViewportRect rect;
  rect.scale = 1.5f;
  int32_t fx = 10, fy = 10, fw = 20, fh = 20;
  rect.FitRect(fx, fy, fw, fh, 1920, 1080);
  EXPECT_EQ(fx, 15);
  EXPECT_EQ(fw, 30);
}

TEST_F(Renderer2DTest, ASpriteOverTheWindowIsClippedAtTheWindowInInterfaceUnits) {
  GlTexture2D* white = MakeTexture(8, 8, std::vector<uint8_t>(8 * 8 * 4, 255));
  SpriteBoxImage image;
  image.texture = white;
  // At scale 2 the 64-pixel window is 32 interface units across. The game
  // view's clip is (4, 4) to (14, 14); a marker icon at (20, 20) reaches 20
  // units further, past the view and past the window's right and bottom.
  owner.viewport.scale = 2.0f;
  renderer->UpdateViewport(false);
  ASSERT_EQ(renderer->VirtualWidth(), 32);
  ClearWindow(0, 0, 0);
  SetClipRect(owner, 4, 4, 10, 10);
  DrawSpriteOverWindow(*renderer, image, 20, 20, 20, 20, 0xFFFFFFFFu);
  // The clip ran from the view's corner over the window's 32 units.
  ASSERT_EQ(renderer->PendingCount(), 1u);
  EXPECT_TRUE(QuadAt(*renderer, 0) == (Quad{20, 20, 36, 36}));
  EXPECT_EQ(owner.clip.left, 4);
  EXPECT_EQ(owner.clip.right, 14) << "the view's clip is back after the sprite";
  // One at the view's corner is cut at the clip's own left and top.
  DrawSpriteOverWindow(*renderer, image, 0, 0, 8, 8, 0xFFFFFFFFu);
  ASSERT_EQ(renderer->PendingCount(), 2u);
  EXPECT_TRUE(QuadAt(*renderer, 1) == (Quad{4, 4, 8, 8}));
  renderer->Flush();
  // Read back in window pixels (two per unit): the first icon shows outside
  // the view up to the window's edge, the second from the view's corner.
  glFinish();
  struct Probe {
    int x, y;
    bool white;
  };
  for (const Probe& p : {Probe{41, 41, true}, Probe{63, 63, true}, Probe{39, 39, false}, Probe{9, 9, true},
                         Probe{15, 15, true}, Probe{7, 7, false}, Probe{17, 17, false}}) {
    EXPECT_EQ(ReadPixel(p.x, 63 - p.y), p.white ? Rgba(255, 255, 255) : Rgba(0, 0, 0)) << p.x << "," << p.y;
  }
  // The width follows the scale, each quotient rounded half away from zero:
  // 63 pixels at 2 are 32 units, 64 at 1.5 are 43, 64 at 1 are 64.
  struct Case {
    float scale;
    int32_t targetWidth, right;
  };
  for (const Case& c : {Case{2.0f, 63, 36}, Case{1.5f, 64, 47}, Case{1.0f, 64, 68}}) {
    renderer->OnFrame();
    owner.viewport.scale = c.scale;
    owner.targetWidth = c.targetWidth;
    owner.targetHeight = 64;
    renderer->UpdateViewport(false);
    SetClipRect(owner, 4, 4, 10, 10);
    DrawSpriteOverWindow(*renderer, image, 20, 20, 60, 8, 0xFFFFFFFFu);
    ASSERT_EQ(renderer->PendingCount(), 1u) << c.scale;
    EXPECT_EQ(QuadAt(*renderer, 0).x1, c.right) << c.scale << " " << c.targetWidth;
  }
  ClearClipRect(owner);
}

TEST_F(Renderer2DTest, AScreenOfNoWidthKeepsAFiniteProjectionWithAFitRectangle) {
  // 64 target pixels at scale 200 round to a virtual width of 0.
  owner.viewport.scale = 200.0f;
  owner.targetHeight = 1080;
  renderer->UpdateViewport(false);
  ASSERT_EQ(renderer->VirtualWidth(), 0);
  ASSERT_GT(renderer->VirtualHeight(), 0);
  for (const int32_t fitWidth : {800, 0}) {
    renderer->SetFitRect(0, 0, fitWidth, 600);
    int32_t x, y, w, h;
    renderer->GetFitRect(x, y, w, h);
    EXPECT_EQ(w, fitWidth) << "no aspect to widen to";
    EXPECT_EQ(h, 600);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(renderer->ProjectionMatrix()[i])) << fitWidth << " " << i;
    renderer->ClearFitRect();
  }
}

TEST_F(Renderer2DTest, QuadsAtAWorldPointLandAtTheProjectedPosition) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float point[3] = {0.5f, 0.5f, 1.0f};
  renderer->DrawQuadAtWorldPoint(point, 4, 4, identity, identity, 0, 0, 1, 1, 0xFFFFFFFFu, nullptr, false, true, 2,
                                 2);
  ASSERT_EQ(renderer->PendingCount(), 1u);
  // 64 x 0.5 x 1.5 - 2 = 46, no y flip.
  EXPECT_TRUE(QuadAt(*renderer, 0) == (Quad{46, 46, 50, 50}));
}

}  // namespace
}  // namespace hlx::test

#include "text/SpriteBox.h"

namespace hlx::test {
namespace {

TEST_F(Renderer2DTest, SpritesInTheirBoxWithAndWithoutTrims) {
  GlTexture2D* atlas = MakeTexture(64, 64, std::vector<uint8_t>(64 * 64 * 4, 255));
  SpriteBoxImage image;
  image.texture = atlas;
  image.du = 28.0f / 64.0f;
  image.dv = 28.0f / 64.0f;
  // Neither trimmed, rotated nor tiled: it fills the box.
  DrawSpriteInBox(*renderer, image, 5, 6, 28, 28, 0xFFFFFFFFu, 0, false, false, false);
  ASSERT_EQ(renderer->PendingCount(), 1u);
  EXPECT_TRUE(QuadAt(*renderer, 0) == (Quad{5, 6, 33, 34}));
  // Trims (2, 2, 2, 2) around 28 x 28: placed in a 32 box, scaled in a 64 box.
  for (int& trim : image.trims) trim = 2;
  DrawSpriteInBox(*renderer, image, 0, 0, 32, 32, 0xFFFFFFFFu, 0, false, false, false);
  EXPECT_TRUE(QuadAt(*renderer, 1) == (Quad{2, 2, 30, 30}));
  DrawSpriteInBox(*renderer, image, 0, 0, 64, 64, 0xFFFFFFFFu, 0, false, false, false);
  EXPECT_TRUE(QuadAt(*renderer, 2) == (Quad{4, 4, 60, 60}));
  // A horizontal flip exchanges the left and right trims.
  image.trims[0] = 1;
  image.trims[2] = 3;
  DrawSpriteInBox(*renderer, image, 0, 0, 32, 32, 0xFFFFFFFFu, 0, false, true, false);
  EXPECT_EQ(QuadAt(*renderer, 3).x0, 3);
}

}  // namespace
}  // namespace hlx::test
