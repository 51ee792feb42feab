// The open menu drawn through the 2-D renderer on Mesa, read back: the
// simple style's frame, title bar and outline, every row's text inside the
// outline, and the full style's body and hovered row in the colours a
// script configured.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/interface/MenuTestSupport.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx::test {
namespace {

class MenuDrawTest : public Renderer2DTest {
 protected:
  void OpenMenu(MiniMenu& menu) {
    // Glyphs 2 wide: "Choose Option" is 26, the menu 26 + 18 = 44 wide;
    // header 14, rows 10, and the simple style's frame round its rows 6.
    host.width = kWidth;
    host.height = kHeight;
    menu.Clear(true);
    menu.AddEntry("Walk here", "", -1, FindMiniMenuAction(23), {}, -1, 0, 1, 1, 0, false, false);
    host.Press(32, 10, 2);
    menu.Update();
    ASSERT_TRUE(menu.IsOpen());
    ASSERT_EQ(menu.Rect().x, 10);
    ASSERT_EQ(menu.Rect().y, 10);
    ASSERT_EQ(menu.Rect().width, 44);
    ASSERT_EQ(menu.Rect().height, 2 * 10 + 14 + menu.CurrentStyle().FrameExtra());
    host.press.reset();
  }
  MenuHost host;
};

TEST_F(MenuDrawTest, SimpleStyleFrameTitleBarAndOutline) {
  host.UseFont(8, 2, 2);
  MiniMenu menu(host);
  OpenMenu(menu);
  ClearWindow(1, 1, 1);
  menu.Draw(*renderer);
  renderer->Flush();
  EXPECT_EQ(At(10, 10), Rgba(0x5D, 0x54, 0x47)) << "frame";
  EXPECT_EQ(At(20, 12), Rgba(0, 0, 0)) << "title bar";
  EXPECT_EQ(At(11, 30), Rgba(0, 0, 0)) << "outline's left edge";
  EXPECT_EQ(At(30, 33), Rgba(0x5D, 0x54, 0x47)) << "body";
  EXPECT_EQ(At(9, 20), Rgba(255, 255, 255)) << "left of the menu";
  EXPECT_EQ(At(30, menu.Rect().y + menu.Rect().height + 2), Rgba(255, 255, 255)) << "below the menu";
}

TEST_F(MenuDrawTest, FullStyleBodyAndHoveredRow) {
  host.UseFont(8, 2, 2);
  MiniMenu menu(host);
  const int32_t style[12] = {0x102030, 0, 0x808000, 0, -1, -1, -1, -1, -1, 0xFFFFFF, 0xFFFF00, 7};
  menu.SetStyle(style);
  EXPECT_EQ(menu.FullStyle().bodyColour, 0x102030FFu) << "transparency 0 gives alpha 255";
  OpenMenu(menu);
  // The pointer on the top row (y 24 to 33): Walk here.
  host.px = 30;
  host.py = 27;
  ClearWindow(1, 1, 1);
  menu.Draw(*renderer);
  renderer->Flush();
  EXPECT_EQ(At(20, 15), Rgba(0x10, 0x20, 0x30)) << "title bar in the body colour without title sprites";
  EXPECT_EQ(At(20, 28), Rgba(0x80, 0x80, 0x00)) << "hovered row";
  EXPECT_EQ(At(20, 38), Rgba(0x10, 0x20, 0x30)) << "the Cancel row";
  EXPECT_EQ(At(9, 28), Rgba(255, 255, 255));
}

// A glyph sheet whose cells are opaque white over each glyph's rectangle,
// so every drawn glyph leaves a solid block of ink.
class InkGlyphs final : public GlyphTextureSource {
 public:
  explicit InkGlyphs(const FontMetrics& m) {
    auto record = std::make_shared<TextureRecord>();
    record->texture = WhiteGlyphSheet(m);
    record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, 128, 160, 0});
    frame_->record = record;
    frame_->changed = true;
  }
  std::shared_ptr<TextureFrame> Find(int32_t) override { return frame_; }

 private:
  std::shared_ptr<TextureFrame> frame_ = std::make_shared<TextureFrame>();
};

// Every row's text of the simple style stands inside the outline round the
// rows: its ink is all between the outline's top and bottom edges, both
// edges stay unbroken, and nothing of a row lands on or below the frame's
// last line. The last row (Cancel) is the one a frame of the rows' own
// height cut.
TEST_F(MenuDrawTest, SimpleStyleRowsStandInsideTheirOutline) {
  SharedRef<FontMetrics> metrics = MakeMetrics(2);
  InkGlyphs glyphs(*metrics);
  host.font = std::make_unique<text::Font>(&glyphs, metrics);
  MiniMenu menu(host);
  OpenMenu(menu);
  const MenuRect r = menu.Rect();
  ClearWindow(0, 0, 1);
  menu.Draw(*renderer);
  renderer->Flush();
  const int32_t header = 14;
  const int32_t outlineTop = r.y + header + 2, outlineBottom = r.y + r.height - 2;
  const std::vector<uint8_t> white = Rgba(255, 255, 255), black = Rgba(0, 0, 0);
  int32_t ink = 0;
  std::vector<int32_t> inkRows;
  for (int32_t y = r.y + header; y < r.y + r.height + 4; ++y) {
    for (int32_t x = r.x + 2; x < r.x + r.width - 2; ++x) {
      if (At(x, y) != white) continue;
      ++ink;
      EXPECT_GT(y, outlineTop) << x << "," << y << ": ink on or above the outline's top edge";
      EXPECT_LT(y, outlineBottom) << x << "," << y << ": ink on or below the outline's bottom edge";
      if (inkRows.empty() || inkRows.back() != y) inkRows.push_back(y);
    }
  }
  EXPECT_GT(ink, 0) << "the rows were drawn";
  // Two labels: two runs of ink rows with a gap between them.
  int32_t runs = 0;
  for (size_t i = 0; i < inkRows.size(); ++i) runs += (i == 0 || inkRows[i] != inkRows[i - 1] + 1) ? 1 : 0;
  EXPECT_EQ(runs, 2);
  for (int32_t x = r.x + 2; x < r.x + r.width - 2; ++x) {
    EXPECT_EQ(At(x, outlineTop), black) << x << ": the outline's top edge";
    EXPECT_EQ(At(x, outlineBottom), black) << x << ": the outline's bottom edge";
    EXPECT_EQ(At(x, r.y + r.height - 1), Rgba(0x5D, 0x54, 0x47)) << x << ": the frame's last line";
  }
  // The hit test finds each label's row where it is drawn.
  ASSERT_EQ(menu.MainList().size(), 2u);
  EXPECT_EQ(menu.HitTestEntry(2, r.y, 0, static_cast<float>(inkRows.front() + 1)), 1) << "Walk here, the top row";
  EXPECT_EQ(menu.HitTestEntry(2, r.y, 0, static_cast<float>(inkRows.back() - 1)), 0) << "Cancel, the bottom row";
}

}  // namespace
}  // namespace hlx::test
