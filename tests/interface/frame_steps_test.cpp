// The interface frame's steps over the interfaces: the click marker drawn
// from its sprite sheet on Mesa and read back frame by frame until it ends,
// and the cursor the frame chooses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/InterfaceFrameSteps.h"
#include "tests/interface/MenuTestSupport.h"
#include "tests/text/Renderer2DFixture.h"
#include "text/DefaultGraphicsSet.h"

namespace hlx::test {
namespace {

class FrameStepsTest : public Renderer2DTest {
 protected:
  void TearDown() override {
    SetClickMarkerSettings(5, false);
    Renderer2DTest::TearDown();
  }
  // A sheet of eight 6 x 6 frames, frame i of red 30 * i and green 255 - 30 * i.
  std::shared_ptr<SpriteSheet> MarkerSheet() {
    auto sheet = std::make_shared<SpriteSheet>();
    for (int i = 0; i < 8; ++i) {
      std::vector<uint8_t> texels;
      for (int t = 0; t < 36; ++t) {
        texels.insert(texels.end(), {static_cast<uint8_t>(30 * i), static_cast<uint8_t>(255 - 30 * i), 0, 255});
      }
      GlTexture2D* texture = MakeTexture(6, 6, texels);
      auto frame = std::make_shared<TextureFrame>();
      frame->record = std::make_shared<TextureRecord>();
      frame->record->texture = std::shared_ptr<GlTexture>(texture, [](GlTexture*) {});  // the fixture owns it
      frame->record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, 6, 6, 0});
      sheet->images.push_back(InlineImage{6, 6, frame});
    }
    return sheet;
  }
  // Draws the marker over black; the pixel at its centre.
  std::vector<uint8_t> DrawAt(MiniMenu& menu, const SpriteSheet& sheet, int x, int y) {
    ClearWindow(0, 0, 0);
    DrawClickMarker(menu, &sheet, *renderer);
    renderer->Flush();
    return At(x, y);
  }
  MenuHost host;
};

TEST_F(FrameStepsTest, TheClickMarkerPlaysItsHalfOfTheSheetThenEnds) {
  host.UseFont(8, 2, 2);
  host.width = kWidth;
  host.height = kHeight;
  const std::shared_ptr<SpriteSheet> sheet = MarkerSheet();
  struct Case {
    int32_t code;  // a walk (first half) or a player option (second half)
    int32_t firstFrame;
  };
  for (const Case& c : {Case{23, 0}, Case{44, 4}}) {
    MiniMenu menu(host);
    menu.Clear(true);
    SharedRef<MiniMenuEntry> entry = NewMiniMenuEntry();
    entry->action = FindMiniMenuAction(c.code);
    menu.PerformEntry(entry, 20.0f, 15.0f);
    ASSERT_NE(menu.ClickMarkerKind(), 0);
    // Frame duration 5: four frames over 20 ticks, each centred on (20, 15).
    for (int32_t tick = 0; tick < 20; ++tick) {
      const int32_t frame = c.firstFrame + tick / 5;
      EXPECT_EQ(DrawAt(menu, *sheet, 20, 15), Rgba(static_cast<uint8_t>(30 * frame), static_cast<uint8_t>(255 - 30 * frame), 0))
          << "code " << c.code << " tick " << tick;
      if (tick == 0) {
        EXPECT_EQ(At(17, 12), Rgba(static_cast<uint8_t>(30 * frame), static_cast<uint8_t>(255 - 30 * frame), 0));
        EXPECT_EQ(At(16, 15), Rgba(0, 0, 0)) << "left of the 6-pixel frame";
      }
      menu.Update();
    }
    EXPECT_EQ(DrawAt(menu, *sheet, 20, 15), Rgba(0, 0, 0)) << "the marker has ended";
    EXPECT_EQ(menu.ClickMarkerKind(), 0);
  }
}

TEST_F(FrameStepsTest, AFadingMarkerLosesAlphaFrameByFrame) {
  host.UseFont(8, 2, 2);
  const std::shared_ptr<SpriteSheet> sheet = MarkerSheet();
  SetClickMarkerSettings(0, true);  // taken as 1 tick per frame
  EXPECT_EQ(GetClickMarkerSettings().frameDuration, 1);
  MiniMenu menu(host);
  SharedRef<MiniMenuEntry> entry = NewMiniMenuEntry();
  entry->action = FindMiniMenuAction(23);
  menu.PerformEntry(entry, 20.0f, 15.0f);
  EXPECT_EQ(DrawAt(menu, *sheet, 20, 15), Rgba(0, 255, 0)) << "frame 0 is opaque";
  menu.Update();
  menu.Update();
  // Frame 2 of 4: alpha 255 - 255 * 2 / 4 = 128 over black.
  const std::vector<uint8_t> faded = DrawAt(menu, *sheet, 20, 15);
  EXPECT_NEAR(faded[0], 60 * 128 / 255, 2);
  EXPECT_NEAR(faded[1], 195 * 128 / 255, 2);
}

TEST_F(FrameStepsTest, TheCursorComesFromTheMenuTheComponentOrTheDefault) {
  host.UseFont(8, 2, 2);
  host.width = kWidth;
  host.height = kHeight;
  MiniMenu menu(host);
  menu.Clear(true);
  menu.AddEntry("Walk here", "", 41, FindMiniMenuAction(23), {}, -1, 0, 1, 1, 0, false, false);
  menu.Update();
  ASSERT_TRUE(menu.TopEntry());
  CursorChoice choice;
  choice.hoveredComponentCursor = 7;
  choice.defaultCursor = 3;
  EXPECT_EQ(ChooseInterfaceCursor(menu, choice), 41) << "the closed menu's top entry";
  choice.dragging = true;
  EXPECT_EQ(ChooseInterfaceCursor(menu, choice), 7) << "a drag keeps the component's cursor";
  choice.hoveredComponentCursor = -1;
  EXPECT_EQ(ChooseInterfaceCursor(menu, choice), 3) << "then the default";
  choice.dragging = false;
  choice.consoleOpen = true;
  EXPECT_EQ(ChooseInterfaceCursor(menu, choice), 3) << "the console takes the default";

  // Open: the row under the pointer decides (rows of 10 under a 14 header,
  // inside the simple style's outline).
  choice.consoleOpen = false;
  choice.hoveredComponentCursor = 7;
  host.Press(32, 10, 2);
  menu.Update();
  ASSERT_TRUE(menu.IsOpen());
  choice.pointerX = static_cast<float>(menu.Rect().x + 5);
  choice.pointerY = static_cast<float>(menu.Rect().y + 14 + SimpleMiniMenuStyle::kRowsInset + 2);
  EXPECT_EQ(ChooseInterfaceCursor(menu, choice), 41) << "the walk row";
  choice.pointerY = static_cast<float>(menu.Rect().y + 14 + SimpleMiniMenuStyle::kRowsInset + 12);
  EXPECT_EQ(ChooseInterfaceCursor(menu, choice), 7) << "Cancel has no cursor: the component's";
  choice.pointerX = static_cast<float>(menu.Rect().x + menu.Rect().width + 20);
  EXPECT_EQ(ChooseInterfaceCursor(menu, choice), 7) << "outside every row";
}

}  // namespace
}  // namespace hlx::test
