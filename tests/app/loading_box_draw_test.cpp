// The loading box drawn through the 2-D renderer on Mesa: its frame where
// the layout puts it and the overlay's message as glyphs inside it, read
// back from the window.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tick/LoadingOverlay.h"
#include "tests/text/FontFixture.h"
#include "tests/text/Renderer2DFixture.h"
#include "text/Font.h"

namespace hlx::test {
namespace {

class SheetSource : public GlyphTextureSource {
 public:
  std::shared_ptr<TextureFrame> Find(int32_t) override { return frame; }
  std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
};

// Three loaded sprites whose frame is a plain green band around the box.
class BandSprites final : public LoadingBoxSprites {
 public:
  void Request(int32_t corner, int32_t edge, int32_t fill) override { requested = {corner, edge, fill}; }
  bool Ready() override { return true; }
  Frame Corner() override { return Loaded(); }
  Frame Edge() override { return Loaded(); }
  Frame Fill() override { return Loaded(); }
  void DrawFrame(Renderer2D& renderer, int32_t x, int32_t y, int32_t width, int32_t height) override {
    renderer.FillRectSimple(x, y, width, height, 0x00FF00FFu);
    renderer.FillRectSimple(x + 2, y + 2, width - 4, height - 4, 0x000000FFu);
    drawn = {x, y, width, height};
  }
  static Frame Loaded() {
    Frame f;
    f.loaded = true;
    f.inset = 1;
    f.size = 2;
    return f;
  }
  std::vector<int32_t> requested;
  std::vector<int32_t> drawn;
};

class LoadingBoxDrawTest : public Renderer2DTest {};

TEST_F(LoadingBoxDrawTest, TheBoxAndItsMessageLandOnTheWindow) {
  SharedRef<FontMetrics> metrics = MakeMetrics();
  SheetSource glyphs;
  auto record = std::make_shared<TextureRecord>();
  record->texture = WhiteGlyphSheet(*metrics);
  record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, 128, 160, 0});
  glyphs.frame->record = record;
  glyphs.frame->changed = true;
  text::Font font(&glyphs, metrics);
  BandSprites sprites;

  LoadingOverlay overlay(nullptr);
  ClearWindow(0, 0, 1);
  EXPECT_FALSE(overlay.DrawBox(*renderer, kWidth, kHeight)) << "not configured";
  // Centred both ways, at least 40 x 24, red text.
  const int32_t values[11] = {1, 1, 0, 0, 40, 24, 11, 12, 13, 0xFF0000, 7};
  overlay.ConfigureBox(values, &sprites, &font);
  EXPECT_EQ(sprites.requested, (std::vector<int32_t>{11, 12, 13}));
  EXPECT_FALSE(overlay.DrawBox(*renderer, kWidth, kHeight)) << "no message, no box";
  overlay.SetMessage(LoadingOverlay::kCodeEnterGame, "HI");
  ASSERT_TRUE(overlay.DrawBox(*renderer, kWidth, kHeight));
  renderer->Flush();
  // Text 12 wide, 10 high, pad 3: the minimum size wins, centred in 64 x 64.
  ASSERT_EQ(sprites.drawn, (std::vector<int32_t>{12, 20, 40, 24}));
  EXPECT_EQ(At(12, 20), Rgba(0, 255, 0)) << "the band's corner";
  EXPECT_EQ(At(51, 43), Rgba(0, 255, 0)) << "its opposite corner";
  EXPECT_EQ(At(5, 5), Rgba(0, 0, 255)) << "outside the box the window stays";
  // The message's glyphs, centred in the box: some red inside, none outside it.
  int red = 0;
  for (int y = 20; y < 44; ++y) {
    for (int x = 12; x < 52; ++x) {
      if (At(x, y) == Rgba(255, 0, 0)) ++red;
    }
  }
  EXPECT_GT(red, 40) << "two 6 x 8 glyphs";
}

}  // namespace
}  // namespace hlx::test
