// The open console drawn through the 2-D batcher on a real GL context: its
// background over the top of the window, the separator above the input line,
// nothing below it, and nothing at all while closed or without a font.
#include <gtest/gtest.h>

#include "console/GameDeveloperConsole.h"
#include "console/TextDrawSurface.h"
#include "tests/console/ConsoleTestHost.h"
#include "tests/text/FontFixture.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

class NoGlyphs final : public GlyphTextureSource {
 public:
  std::shared_ptr<TextureFrame> Find(int32_t) override { return nullptr; }
};

class ConsoleDrawTest : public test::Renderer2DTest {
 protected:
  void Draw() {
    ClearWindow(0, 0, 0);
    console.Draw();
    renderer->Flush();
  }
  static bool Near(const std::vector<uint8_t>& pixel, int r, int g, int b) {
    return std::abs(pixel[0] - r) <= 3 && std::abs(pixel[1] - g) <= 3 && std::abs(pixel[2] - b) <= 3;
  }
  test::ConsoleTestHost host;
  GameDeveloperConsole console{host};
  NoGlyphs glyphs;
};

TEST_F(ConsoleDrawTest, BackgroundSeparatorAndNothingBelow) {
  TextDrawSurface surface(*renderer, owner);
  text::Font font(&glyphs, test::MakeMetrics());
  console.snowEnabled = false;
  console.height = 40;  // ascent 8 + descent 2: the input area starts at 40 - 12 = 28
  console.SetSurface(&surface);
  Draw();  // closed: nothing
  EXPECT_TRUE(Near(At(10, 5), 0, 0, 0));

  console.open = true;
  Draw();  // no font: nothing
  EXPECT_TRUE(Near(At(10, 5), 0, 0, 0));

  surface.SetFont(&font);
  console.SetSurface(&surface);
  host.deployment = 0;
  Draw();
  // 0x332277 at alpha 196 over black.
  const int r = 0x33 * 196 / 255, g = 0x22 * 196 / 255, b = 0x77 * 196 / 255;
  EXPECT_TRUE(Near(At(10, 5), r, g, b)) << int(At(10, 5)[0]) << "," << int(At(10, 5)[1]) << "," << int(At(10, 5)[2]);
  EXPECT_TRUE(Near(At(10, 28), 255, 255, 255));
  EXPECT_TRUE(Near(At(10, 50), 0, 0, 0));
  EXPECT_FALSE(console.redraw);
  EXPECT_EQ(console.lineHeight, 10);
  // Off production the input area is opaque.
  host.deployment = 1;
  Draw();
  EXPECT_TRUE(Near(At(40, 35), 0x33, 0x22, 0x77));
  // The input box was recorded for the pointer.
  EXPECT_EQ(console.boxTop, 30);
  EXPECT_EQ(console.boxBottom, 39);
}

}  // namespace
}  // namespace hlx
