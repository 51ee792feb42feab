// The open menu drawn through the 2-D renderer on Mesa, read back: the
// simple style's frame, title bar and outline, and the full style's body
// and hovered row in the colours a script configured.
#include <gtest/gtest.h>

#include "tests/interface/MenuTestSupport.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx::test {
namespace {

class MenuDrawTest : public Renderer2DTest {
 protected:
  void OpenMenu(MiniMenu& menu) {
    // Glyphs 2 wide: "Choose Option" is 26, the menu 26 + 18 = 44 wide;
    // header 14, rows 10.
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
    ASSERT_EQ(menu.Rect().height, 34);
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
  EXPECT_EQ(At(30, 44), Rgba(255, 255, 255)) << "below the menu";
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

}  // namespace
}  // namespace hlx::test
